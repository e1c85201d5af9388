# Run by `cmake --install`: the installed Python tools import jjsim from the
# installed package instead of ../python, their folder in the source tree.
# Set by the caller: jj_bin_dir and jj_python_dir, relative to the prefix.
foreach(tool jj_plot jj_analyze)
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${jj_bin_dir}/${tool}")
  file(READ "${path}" text)
  set(source_tree "\"python\")")
  string(FIND "${text}" "${source_tree}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${path}: no ${source_tree} to point at the installed package")
  endif()
  string(REPLACE "${source_tree}" "\"${jj_python_dir}\")" text "${text}")
  file(WRITE "${path}" "${text}")
endforeach()
