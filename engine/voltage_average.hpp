// The averaging window of the IV characteristics: the voltage is averaged
// over T_avg after a discarded transient T_tr, both whole numbers of mesh
// steps.
#pragma once

#include "integrators/state.hpp"
#include "time_loop.hpp"

namespace jj {

struct AveragingSpans {
  int N_avg = 0, N_tr = 0;     // mesh steps
  double T_avg = 0, T_tr = 0;  // N h, in rad
};

// The spans T_avg and T_tr rounded to whole mesh steps.
AveragingSpans averaging_spans(double T_avg, double T_tr, double h);

// The window must hold at least one mesh step, since the mean divides by it.
Verdict check_averaging_span(double T_avg, double h);
// tau must advance by h up to the window's end.
Verdict check_transient_span(double T_tr, double T_avg_rounded, double h);

// The voltage v = y[1] added to a running sum: one trajectory's, or every
// lane's to its own.
inline void add_voltage(double& sum, const JunctionState& y) { sum = sum + y[1]; }

template <std::size_t B>
void add_voltage(LaneValues<B>& sums, const Lanes<2, B>& y) {
  for (std::size_t l = 0; l < B; ++l) sums[l] = sums[l] + y[l][1];
}

template <class Y>
struct VoltageSum {
  using type = double;
};
template <std::size_t B>
struct VoltageSum<Lanes<2, B>> {
  using type = LaneValues<B>;
};

// Transient from tau = 0 to T_tr, then the window from T_tr (not where the
// transient ended) to T_tr + T_avg: the sum of its N_avg + 1 voltages, for
// one state or for lanes.
template <class Step, class Y>
typename VoltageSum<Y>::type window_voltage_sum(Step& step, Y& y, const AveragingSpans& a,
                                                double h) {
  integrate_span(step, y, 0.0, a.T_tr, h);
  typename VoltageSum<Y>::type sum{};
  integrate_span(step, y, a.T_tr, a.T_tr + a.T_avg, h,
                 [&sum](double, const Y& after) { add_voltage(sum, after); });
  return sum;
}

// Accurate bookkeeping: N_tr steps, then N_avg steps, tau = k h throughout;
// the mean voltage is the phase advance over the window divided by its
// length, (phi(T_tr + T_avg) - phi(T_tr)) / (N_avg h), for one state or lanes.
template <class Step>
double window_mean_by_phase(Step& step, JunctionState& y, const AveragingSpans& a, double h) {
  StepMeter meter;
  for (int k = 0; k < a.N_tr; ++k) {
    step(double(k) * h, y, h);
    meter.tick();
  }
  const double phi_start = y[0];
  for (int k = 0; k < a.N_avg; ++k) {
    step(double(a.N_tr + k) * h, y, h);
    meter.tick();
  }
  return (y[0] - phi_start) / (double(a.N_avg) * h);
}

template <class Step, std::size_t B>
LaneValues<B> window_mean_by_phase(Step& step, Lanes<2, B>& y, const AveragingSpans& a, double h) {
  StepMeter meter;
  for (int k = 0; k < a.N_tr; ++k) {
    step(double(k) * h, y, h);
    meter.tick();
  }
  LaneValues<B> phi_start;
  for (std::size_t l = 0; l < B; ++l) phi_start[l] = y[l][0];
  for (int k = 0; k < a.N_avg; ++k) {
    step(double(a.N_tr + k) * h, y, h);
    meter.tick();
  }
  LaneValues<B> mean;
  for (std::size_t l = 0; l < B; ++l) mean[l] = (y[l][0] - phi_start[l]) / (double(a.N_avg) * h);
  return mean;
}

}  // namespace jj
