// Single trajectories: the stroboscopic samples of one junction and the
// time traces, normalized and physical, written step by step.
#pragma once

#include "bookkeeping.hpp"
#include "integrators.hpp"
#include "normalized_model.hpp"
#include "physical_model.hpp"
#include "rf_sampling.hpp"

namespace jj {

// Receives the samples of a trajectory in time order; reached(tau) follows
// every mesh step, for a progress display.
template <class Sample>
class TrajectorySink {
 public:
  virtual ~TrajectorySink() = default;
  virtual void sample(const Sample& s) = 0;
  virtual void reached(double /*tau*/) {}
};

struct StroboscopicSettings {
  double h = 0;
  IntegrationMethod method = IntegrationMethod::runge_kutta4;
  int start_depth = adams3_start_depth;
  RfRecording rf;
  Bookkeeping bookkeeping = Bookkeeping::faithful;
};

struct StrobeSample {
  double tau = 0;
  JunctionState y{};
};

// BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau) from `start`, the
// state once every M mesh steps after the transient. Faithful: after
// recording steps 0, M, 2M, ..., with the tau the step began at. Accurate:
// at tau = T_tr + j M h, j = 0, 1, ... within the recording.
void stroboscopic(const NormalizedParams& junction, JunctionState start,
                  const StroboscopicSettings& run, TrajectorySink<StrobeSample>& sink);

struct TraceSettings {
  double h = 0;
  IntegrationMethod method = IntegrationMethod::runge_kutta4;
  int start_depth = deepest_start_depth;
  int N_rec = 0;  // recorded mesh steps; T_rec = N_rec h
  double T_rec = 0;
  // With averaging the run goes on to the end of the window, N_tr + N_avg
  // steps, and returns the mean voltage over the window.
  bool averaging = false;
  int N_avg = 0, N_tr = 0;
  double T_avg = 0, T_tr = 0, T_end = 0;
  int every = 1;  // one sample in `every` steps is handed on
  Bookkeeping bookkeeping = Bookkeeping::faithful;
};

// A trace sample. Faithful: the tau the step began at with the state after
// it, and the currents of the stepper's last voltage evaluation, as the
// program writes them. Accurate: the state at its own tau, the first sample
// the start (tau = 0) and the last the end of the recording whatever
// `every`, with the currents of that state (physical trace only).
struct TraceSample {
  double tau = 0;
  JunctionState y{};
  InstantCurrents currents;
};

// The samples a trace hands on, known before it runs so that they can be
// written in place. Faithful: one in `every` of the steps the program's loop
// makes before T_rec (counted with its own additions of h). Accurate: the
// start, every `every`-th step and the last step.
long long trace_sample_count(const TraceSettings& run);

// The normalized junction; returns the mean voltage (0 without averaging).
double normalized_trace(const NormalizedParams& junction, JunctionState start,
                        const TraceSettings& run, TrajectorySink<TraceSample>& sink);

// phi'' + phi' / sqrt(BetaC(phi')) + sin(phi) = I0 + I1 sin(Omega1 tau),
// with the currents through the branches; returns the mean voltage
// (normalized, 0 without averaging). Faithful: samples while tau < T_rec,
// the sum over tau > T_tr divided by N_avg.
double physical_trace(const PhysicalParams& junction, JunctionState start,
                      const TraceSettings& run, TrajectorySink<TraceSample>& sink);

}  // namespace jj
