// Interleaved bias sweeps: sweep k (k = 0, 1, ... while k < sweeps) runs I0
// from I_min + k D up to I_max + k D in steps of DeltaI0, with
// D = DeltaI0 / sweeps, so that the sweeps together sample the current axis
// on a grid of spacing D. A fractional number of sweeps rounds up; zero or
// less runs none. Currents are in units of Ic.
#pragma once

#include "bookkeeping.hpp"
#include "refusal.hpp"

#include <vector>

namespace jj {

struct SweepPlan {
  double I_min = 0;
  double I_max = 0;
  double DeltaI0 = 0;
  double sweeps = 0;  // read as a double, compared with the integer count
  // When not empty, the one sweep of the plan visits these currents in this
  // order (and back, going down), whatever the range above.
  std::vector<double> listed{};
};

enum class SweepDirection { up, down };

// The number of sweeps: k = 0, 1, ... while k < sweeps.
int sweep_count(const SweepPlan& plan);

// The current range of sweep k (counted from 0).
struct SweepSpan {
  int index;
  double I_start;
  double I_end;
  double DeltaI0;
  const std::vector<double>* listed = nullptr;
};
SweepSpan sweep_span(const SweepPlan& plan, int k);

// The currents of one pass over a span. Faithful: from the start by repeated
// addition (subtraction going down) while the current is within the span, so
// the rounding of the sums may drop the far end. Accurate: I_start + j DeltaI0
// for every whole j that stays within the span up to a rounding, both ends
// included, in the direction of the pass.
class CurrentWalk {
 public:
  CurrentWalk(const SweepSpan& span, SweepDirection direction, Bookkeeping bookkeeping);
  // The next current, or false after the last.
  bool next(double& I0);
  // Faithful: the value the loop variable holds after the pass, the first
  // current beyond the span (a start-up taken between passes evaluates the
  // model there).
  double after_end() const { return current_; }

 private:
  SweepSpan span_;
  SweepDirection direction_;
  Bookkeeping bookkeeping_;
  double current_;
  long long j_ = 0, last_j_ = -1;  // accurate grid and listed currents
  bool begun_ = false;
};

// Points a plan computes: every pass of every sweep, for the progress line.
double expected_points(const SweepPlan& plan, int passes);

// Refusals shared by the sweep programs and the library.

// A bias current must be a finite number.
Verdict check_current(double I);

// A highest current below the lowest leaves every sweep without a point:
// the run would end as a success with a file of header only.
Verdict check_highest_current(double I_min, double I_max);

// The step must carry I0 from I_min past I_max + DeltaI0 (the farthest
// shifted end) in finite time whenever a sweep can have points. All three
// in units of Ic, and so is the least step the refusal holds.
Verdict check_current_step(double I_min, double I_max, double DeltaI0);

// The number of sweeps counts an int; its integer part is written to headers.
// It must be positive: no sweep computes no point.
Verdict check_sweep_count(double sweeps);

}  // namespace jj
