// A run as asked: mesh length, method and spans in the model's time unit,
// before the spans become whole mesh steps. Each kind of run has one request
// record, one check holding every rule that ties its entries together (each
// rule itself written once, in the function the dialogues call answer by
// answer), and the run's settings made from the request alone. The Python
// package fills these records by field name and words what check() returns.
#pragma once

#include "integrators.hpp"
#include "iv_sweeps.hpp"
#include "normalized_model.hpp"
#include "refusal.hpp"
#include "rf_sweeps.hpp"
#include "sweeps.hpp"
#include "trajectories.hpp"

namespace jj {

// The junction of the normalized runs: BetaC positive and finite (the
// voltage equation divides by it, and a negative one turns the damping into
// a drive), Omega1, I1 and I0 finite.
Verdict check_beta_c(double BetaC);
Verdict check_junction(const NormalizedParams& junction);

// How every run integrates. The start-up rebuilds every history row any
// method reads, whatever the method chosen.
struct Integration {
  double h = 0;
  IntegrationMethod method = IntegrationMethod::runge_kutta4;
  int start_depth = deepest_start_depth;
  Bookkeeping bookkeeping = Bookkeeping::accurate;
};

// IV characteristics: a window T_avg after a transient T_tr at every current.
struct IvRequest {
  Integration integration;
  double T_avg = 0, T_tr = 0;
  SweepPlan plan;
  IvStart start = IvStart::continuous;
  IvSweepMode sweep_mode = IvSweepMode::up;
  unsigned seed = 0;
  int threads = 1;
};
Verdict check(const IvRequest& request);
IvRunSettings settings_of(const IvRequest& request);

// Time traces: a recording T_rec; with averaging the run goes on to the end
// of a window T_avg after T_tr, stretched to the end of the recording when
// it would end before it.
struct TraceRequest {
  Integration integration;
  double T_rec = 0;
  bool averaging = false;
  double T_avg = 0, T_tr = 0;
  int every = 1;
};
Verdict check(const TraceRequest& request);
TraceSettings settings_of(const TraceRequest& request);

// The recording of a trace: counted by an int, tau advancing by h to its end.
Verdict check_recording_span(double T_rec, double h);
// The window of an averaged trace as asked: counted by an int.
Verdict check_trace_window(double T_avg, double h);
// The run ends with the window: a window ending before the recording would
// cut the trace, so it is stretched to the recording's end.
inline bool window_stretched(double T_tr, double T_avg, double T_rec) { return T_tr + T_avg < T_rec; }
// The transient of an averaged trace, given the window and the recording
// as asked: the stretched window holds 1 to INT_MAX steps and the whole run
// N_tr + N_avg is counted by an int with tau advancing to its end.
Verdict check_trace_transient(double T_tr, double T_avg, double T_rec, double h);

// Runs sampled once per rf period of the junction's Omega1: C_tr cycles of
// transient, C_rec recorded.
struct RfRequest {
  Integration integration;
  int cycles_tr = 0, cycles_rec = 0;
  SweepPlan plan;  // the sweeps' currents (not read by a single trajectory)
  int threads = 1;
  bool carry = false;
  SweepDirection direction = SweepDirection::up;
};
// The rf frequency, the mesh length against its period and both cycle counts.
Verdict check(const RfRequest& request, double Omega1);
// The same and the sweep's currents.
Verdict check_sweep(const RfRequest& request, double Omega1);
// The Lyapunov exponents are divided by the recording, which must hold a step.
Verdict check_recording_holds_a_step(int cycles_rec, double T_rf, double h);
// A sweep whose recording holds a step.
Verdict check_lyapunov(const RfRequest& request, double Omega1);
StroboscopicSettings stroboscopic_settings_of(const RfRequest& request, double Omega1);
SampledSweepSettings sweep_settings_of(const RfRequest& request, double Omega1);

}  // namespace jj
