# Fails unless every file under ENGINE_DIR includes only the engine itself,
# the standard library short of its stream, console and file headers, and the
# numeric libraries the engine is built on.
#   cmake -DENGINE_DIR=<dir> -DFRONTEND_DIRS=<dir;dir> -P engine_includes.cmake
# A quoted include must name a file inside ENGINE_DIR once symlinks and ".."
# are resolved: "../console/x.hpp" exists on disk, yet is a front-end file.
# An angle include is refused when it names a stream, stdio or filesystem
# header, a binding header, or a file of one of FRONTEND_DIRS.
cmake_minimum_required(VERSION 3.20)
if(NOT IS_DIRECTORY "${ENGINE_DIR}")
  message(FATAL_ERROR "ENGINE_DIR '${ENGINE_DIR}' is not a directory")
endif()
file(REAL_PATH "${ENGINE_DIR}" engine_root)

set(io_headers
  iostream istream ostream fstream sstream spanstream strstream syncstream
  iomanip ios iosfwd streambuf print cstdio stdio.h filesystem
  fcntl.h unistd.h)
set(binding_prefixes pybind11/ Python.h jjsim/ console/ python/)

# Every file counts, whatever its extension (.inc kernels included).
file(GLOB_RECURSE sources LIST_DIRECTORIES false "${engine_root}/*")
list(FILTER sources EXCLUDE REGEX "/CMakeLists\\.txt$|\\.md$")

set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" directives REGEX "^[ \t]*#[ \t]*include")
  file(RELATIVE_PATH where "${engine_root}" "${source}")
  get_filename_component(source_dir "${source}" DIRECTORY)
  foreach(line IN LISTS directives)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      set(found "")
      foreach(base IN ITEMS "${source_dir}" "${engine_root}")
        if(NOT found AND EXISTS "${base}/${name}" AND NOT IS_DIRECTORY "${base}/${name}")
          file(REAL_PATH "${base}/${name}" found)
        endif()
      endforeach()
      if(NOT found)
        list(APPEND faults "${where} includes \"${name}\", not a file of the engine")
      else()
        string(FIND "${found}" "${engine_root}/" at)
        if(NOT at EQUAL 0)
          list(APPEND faults "${where} includes \"${name}\", which is ${found}, outside the engine")
        endif()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(name "${CMAKE_MATCH_1}")
      if(name IN_LIST io_headers)
        list(APPEND faults "${where} includes <${name}>, an input/output header")
      endif()
      foreach(prefix IN LISTS binding_prefixes)
        string(FIND "${name}" "${prefix}" at)
        if(at EQUAL 0)
          list(APPEND faults "${where} includes <${name}>, a front-end header")
        endif()
      endforeach()
      foreach(frontend IN LISTS FRONTEND_DIRS)
        if(EXISTS "${frontend}/${name}")
          list(APPEND faults "${where} includes <${name}>, a file of ${frontend}")
        endif()
      endforeach()
    else()
      # A computed include (#include MACRO) cannot be checked, so it is refused.
      list(APPEND faults "${where}: '${line}' names no header this check can follow")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no file found under ${engine_root}")
endif()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "${checked} engine files include only the engine")
