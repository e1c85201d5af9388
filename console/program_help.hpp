// What `<program> --help` and `--version` print.
#pragma once

#include <string>

namespace jj {

// The suite's version, as `--version` prints it.
extern const char* const suite_version;

// What the program computes, its answers in order with their units, and an
// example answers file; empty for a name that is not one of the programs.
std::string program_help(const std::string& program);

}  // namespace jj
