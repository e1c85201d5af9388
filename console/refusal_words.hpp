// The engine's refusals in the dialogues' words: what the answer should have
// been, in Italian, as the programs have always said it.
#pragma once

#include "refusal.hpp"

#include <string>

namespace jj {

// Empty for an accepted value. `critical_current`: Ic in the units the
// current was asked in, which scale the least current step named.
std::string in_words(const Verdict& verdict, double critical_current = 1.0);

// Stops the run (RunStopped) on a refused voltage (check_bounded_voltage):
// the integration has diverged, and no line of it may reach the data file.
void stop_if_diverged(const Verdict& divergence);

}  // namespace jj
