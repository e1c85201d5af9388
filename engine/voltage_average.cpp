/*
 * Rounds the averaging window and the transient to whole mesh steps and refuses spans the time
 * loops cannot run.
 */
#include "voltage_average.hpp"

#include "time_loop.hpp"

#include <algorithm>
#include <cmath>

namespace jj {

AveragingSpans averaging_spans(double T_avg, double T_tr, double h) {
  AveragingSpans a;
  a.N_avg = span_to_steps(T_avg, h);
  a.T_avg = a.N_avg * h;
  a.N_tr = span_to_steps(T_tr, h);
  a.T_tr = a.N_tr * h;
  return a;
}

Verdict check_averaging_span(double T, double h) {
  // T = 0.1, h = 0.3 gives int(0.83) = 0 steps: refused.
  if (span_fits_int(T, h) && span_to_steps(T, h) >= 1) return {};
  return Refusal{Quantity::averaging_span, Rule::whole_steps};
}

Verdict check_transient_span(double T, double T_avg, double h) {
  const bool fits = span_fits_int(T, h);
  const double T_tr = fits ? span_to_steps(T, h) * h : 0;
  if (fits && addition_advances(std::max(std::fabs(T_tr), std::fabs(T_tr + T_avg)), h)) return {};
  return Refusal{Quantity::transient_span, Rule::tau_advances};
}

}  // namespace jj
