/*
 * Turns a SweepPlan into the current range of each sweep, walks a range one current at a time,
 * counts a plan's points for progress, and holds the refusal rules for currents, steps and sweep
 * counts. sweep_count gives the number of sweeps, sweep_span gives sweep k's shifted range, and a
 * CurrentWalk built on that range yields its currents in the chosen direction and bookkeeping. A
 * listed plan makes all three a single sweep over the list. The walk keeps a pointer to the plan's
 * list, so the plan must outlive it.
 */
#include "sweeps.hpp"

#include "time_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jj {

int sweep_count(const SweepPlan& plan) {
  if (!plan.listed.empty()) return 1;
  int count = 0;
  // Example: 2.5 sweeps give 3. NaN fails the > 0 test and gives 0.
  if (plan.sweeps > 0) count = int(std::ceil(plan.sweeps));
  return count;
}

SweepSpan sweep_span(const SweepPlan& plan, int k) {
  if (!plan.listed.empty()) return {0, 0.0, 0.0, 0.0, &plan.listed};
  // The shift divides by plan.sweeps itself, not by the rounded count: DeltaI0 = 0.1 and 2 sweeps
  // put sweep 1 at I_min + 0.05 to I_max + 0.05.
  const double shift_per_sweep = plan.DeltaI0 / plan.sweeps;
  const double shift = double(k) * shift_per_sweep;
  return {k, plan.I_min + shift, plan.I_max + shift, plan.DeltaI0};
}

CurrentWalk::CurrentWalk(const SweepSpan& span, SweepDirection direction,
                         Bookkeeping bookkeeping)
    : span_(span),
      direction_(direction),
      bookkeeping_(bookkeeping),
      current_(direction == SweepDirection::up ? span.I_start : span.I_end) {
  if (span.listed) {
    last_j_ = (long long)span.listed->size() - 1;
  } else if (bookkeeping == Bookkeeping::accurate) {
    // A relative tolerance of 1e-9 of a step keeps an end that the division
    // puts a rounding below a whole number of steps.
    const double steps = (span.I_end - span.I_start) / span.DeltaI0;
    // Example: 0 to 0.3 by 0.1 divides to 2.9999999999999996, and the tolerance floors it to 3,
    // giving four points. A NaN quotient fails steps >= 0 and yields none.
    last_j_ = steps >= 0 ? (long long)(std::floor(steps + 1e-9)) : -1;
  }
}

bool CurrentWalk::next(double& I0) {
  const bool up = direction_ == SweepDirection::up;
  if (span_.listed) {
    if (j_ > last_j_) return false;
    // A downward pass reads the list from its back.
    I0 = (*span_.listed)[std::size_t(up ? j_ : last_j_ - j_)];
    ++j_;
    return true;
  }
  if (bookkeeping_ == Bookkeeping::accurate) {
    if (j_ > last_j_) return false;
    const long long j = up ? j_ : last_j_ - j_;
    // Each current is formed by one multiplication, so rounding does not accumulate along the
    // pass.
    I0 = span_.I_start + double(j) * span_.DeltaI0;
    ++j_;
    return true;
  }
  // The first call returns the start itself; only later calls step.
  if (begun_) current_ = up ? current_ + span_.DeltaI0 : current_ - span_.DeltaI0;
  begun_ = true;
  // The negated comparison also ends the pass on NaN, and it leaves current_ at the first value
  // past the range.
  if (up ? !(current_ <= span_.I_end) : !(current_ >= span_.I_start)) return false;
  I0 = current_;
  return true;
}

double expected_points(const SweepPlan& plan, int passes) {
  if (!plan.listed.empty()) return double(plan.listed.size()) * passes;
  if (plan.I_max < plan.I_min) return 0;
  // Every sweep is counted on the unshifted range. Example: 0 to 1 by 0.25, 2 sweeps, 2 passes
  // give 2 × 2 × 5 = 20.
  return sweep_count(plan) * passes * (std::floor((plan.I_max - plan.I_min) / plan.DeltaI0) + 1);
}

Verdict check_current(double I) {
  if (std::isfinite(I)) return {};
  return Refusal{Quantity::current, Rule::finite};
}

Verdict check_highest_current(double I_min, double I_max) {
  if (I_max >= I_min) return {};
  return Refusal{Quantity::current, Rule::not_below, {I_min, 0}};
}

Verdict check_current_step(double I_min, double I_max, double DeltaI0) {
  if (!std::isfinite(DeltaI0)) return Refusal{Quantity::current_step, Rule::finite};
  // Rounding of the shifted ends can reorder them, so both orders are tested before a plan is
  // taken as empty.
  const bool has_points = !(I_max < I_min) || !(I_max + DeltaI0 < I_min + DeltaI0);
  if (!has_points) return {};
  // The largest magnitude a current reaches is the farther end plus one whole step, which covers
  // every shift k D below DeltaI0.
  const double reach = std::max(std::fabs(I_min), std::fabs(I_max)) + std::fabs(DeltaI0);
  if (addition_advances(reach, DeltaI0)) return {};
  // The refusal carries the gap from reach to the next double above it, the least step that still
  // moves a current there.
  return Refusal{Quantity::current_step, Rule::advances_every_sum,
                 {std::nextafter(reach, INFINITY) - reach, 0}};
}

Verdict check_sweep_count(double sweeps) {
  // INT_MAX is exact as a double, so the bound is exact, and NaN fails both comparisons.
  constexpr double most = std::numeric_limits<int>::max();
  // Zero or fewer sweeps compute no point: the run would end as a success
  // with a file of header only.
  if (sweeps > 0 && sweeps <= most) return {};
  return Refusal{Quantity::sweep_count, Rule::positive_count};
}

}  // namespace jj
