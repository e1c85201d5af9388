// Stroboscopic sampling of the rf-driven junction: a transient and a
// recording span of whole rf cycles, and one sample every M mesh steps, M the
// whole number of steps nearest to one rf period. The mesh length is not
// adjusted to divide the period, so the sampled rf phase drifts by
// M h - T_rf per sample unless h divides T_rf.
#pragma once

#include "integrators/state.hpp"
#include "time_loop.hpp"

#include <cstdint>

namespace jj {

// The suite's 2 pi, to twelve significant digits: the rf period and the
// phase modulo 2 pi use this value, not the double nearest to 2 pi.
inline constexpr double two_pi = 6.28318530718;

// One rf cycle in rad: T_rf = 2 pi / Omega1.
inline double rf_period(double Omega1) { return two_pi / Omega1; }

// The spans are whole rf cycles and the samples are one period apart, so the
// period must be a positive, finite time: a negative Omega1 would make every
// span of positive cycles negative and leave no step per period.
Verdict check_rf_frequency(double Omega1);

// The sampling interval M = span_to_steps(T_rf, h) must be a whole number of
// mesh steps from 1 (h at most 2 T_rf) to the largest int.
Verdict check_steps_per_rf_period(double T_rf, double h);

struct RfRecording {
  int N_tr = 0, N_rec = 0;     // transient and recording spans in mesh steps
  double T_tr = 0, T_rec = 0;  // the same, in rad (whole mesh steps)
  int M = 0;                   // mesh steps between two samples
};

// A number of rf cycles (`which`: cycles_tr or cycles_rec) is refused when
// negative, when its span overflows an int of mesh steps, or when tau,
// having already covered `before` rad, could no longer advance by h up to
// its end; the refusal holds the largest count accepted.
Verdict check_rf_cycles(Quantity which, int cycles, double T_rf, double h, double before);

// The spans of C_tr and C_rec rf cycles in whole mesh steps, and M (0 when
// the period does not fit an int of mesh steps).
RfRecording rf_recording(int C_tr, int C_rec, double T_rf, double h);

// Transient from tau = 0 while tau <= T_tr; recording from tau = T_tr (not
// where the transient ended) while tau <= T_tr + T_rec. After recording steps
// n = 0, M, 2M, ... calls sample(tau, y) with the tau the step began at and
// the state after it, so the first sample follows the first recording step.
// step_done(tau) follows every step of both phases.
// y is one state or lanes (integrators/lanes.hpp) that share tau.
template <class Step, class Y, class Sample, class StepDone>
void sample_every_rf_period(Step& step, Y& y, const RfRecording& r, double h, Sample&& sample,
                            StepDone&& step_done) {
  integrate_span(step, y, 0.0, r.T_tr, h, [&](double tau, const Y&) { step_done(tau); });
  std::int64_t n = 0;  // the rounding of tau may allow a step or two beyond N_rec
  integrate_span(step, y, r.T_tr, r.T_tr + r.T_rec, h,
                 [&](double tau, const Y& after) {
                   if (n % r.M == 0) sample(tau, after);
                   n = n + 1;
                   step_done(tau);
                 });
}

template <class Step, class Y, class Sample>
void sample_every_rf_period(Step& step, Y& y, const RfRecording& r, double h, Sample&& sample) {
  sample_every_rf_period(step, y, r, h, sample, [](double) {});
}

}  // namespace jj
