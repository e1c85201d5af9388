// The noisy runs, added to jjsim._engine by its module definition.
#pragma once

#include <pybind11/pybind11.h>

namespace jj {
void add_noise_runs(pybind11::module_& m);
}
