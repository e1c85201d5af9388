// The two bookkeepings of time, currents and means.
//
// faithful: the programs' own. tau advances by repeated addition of h and a
// loop runs while tau <= its end, so a span of N steps takes N + 1 steps, or
// N when the rounding of tau cuts the last; the recording clock restarts at
// T_tr one step behind the state; a window sums its N + 1 right-end voltages;
// currents advance by repeated addition. Every result keeps the programs' bits.
//
// accurate: whole step counts, tau = k h; a span of N steps takes N steps;
// the current grid is I_min + k DeltaI0 with both ends; the mean voltage is
// (phi_end - phi_start) / (N h); exponents are divided by the steps recorded
// times h. Its error is that of the integrator alone.
#pragma once

namespace jj {

enum class Bookkeeping { faithful, accurate };

}  // namespace jj
