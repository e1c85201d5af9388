# Shows engine_includes.cmake can fail: a small engine that passes it, then,
# one row at a time, the same engine with one leaking probe, which must fail
# for the reason the row names.
#   cmake -DCHECK=<engine_includes.cmake> -DWORK_DIR=<scratch> -P engine_includes_probes.cmake
cmake_minimum_required(VERSION 3.20)
set(root "${WORK_DIR}/engine_include_probes")

function(run_check expect_failure want label)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DENGINE_DIR=${root}/engine
            -DFRONTEND_DIRS=${root}/console -P "${CHECK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_failure AND rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check passed a leaking engine\n${out}${err}")
  endif()
  if(NOT expect_failure AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check refused a clean engine\n${out}${err}")
  endif()
  # CMake wraps long messages: compare with the line breaks undone.
  string(REGEX REPLACE "[ \t\n]+" " " said "${err}")
  if(want AND NOT "${said}" MATCHES "${want}")
    message(FATAL_ERROR "${label}: failed without saying '${want}'\n${err}")
  endif()
endfunction()

# probe file | its text | what the refusal must say
set(rows
  "probe.hpp|#include <iostream>|<iostream>, an input/output header"
  "probe.hpp|#include <cstdio>|<cstdio>, an input/output header"
  "probe.hpp|#  include <fstream>|<fstream>, an input/output header"
  "probe.hpp|#include <print>|<print>, an input/output header"
  "integrators/probe.inc|#include <iostream>|integrators/probe.inc includes <iostream>"
  "probe.hpp|#include \"../console/menu.hpp\"|outside the engine"
  "probe.hpp|#include \"menu.hpp\"|not a file of the engine"
  "probe.hpp|#include <console/menu.hpp>|a front-end header"
  "probe.hpp|#include <menu.hpp>|a file of"
  "probe.hpp|#include <pybind11/pybind11.h>|a front-end header"
)

foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 probe)
  list(GET fields 1 text)
  list(GET fields 2 want)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/console/menu.hpp" "#pragma once\n")
  file(WRITE "${root}/engine/integrators/state.hpp" "#pragma once\n#include <array>\n")
  file(WRITE "${root}/engine/model.hpp"
    "#pragma once\n#include <cmath>\n#include \"integrators/state.hpp\"\n")
  file(WRITE "${root}/engine/integrators/step.hpp"
    "#pragma once\n# include \"state.hpp\"\n#include \"../model.hpp\"\n")
  run_check(FALSE "" "clean engine before '${text}'")
  file(WRITE "${root}/engine/${probe}" "#pragma once\n${text}\n")
  run_check(TRUE "${want}" "${probe} with '${text}'")
endforeach()
file(REMOVE_RECURSE "${root}")
list(LENGTH rows count)
message(STATUS "the include check refused all ${count} leaking probes")
