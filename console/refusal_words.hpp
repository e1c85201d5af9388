// The engine's refusals in the dialogues' words: what the answer should have
// been, in Italian, as the programs have always said it.
#pragma once

#include "refusal.hpp"

#include <string>

namespace jj {

// Empty for an accepted value. `critical_current`: Ic in the units the
// current was asked in, which scale the least current step named.
std::string in_words(const Verdict& verdict, double critical_current = 1.0);

}  // namespace jj
