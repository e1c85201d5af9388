/*
 * Checks and converts three kinds of run request: IV characteristics, time traces, and runs
 * sampled once per rf period. Each check chains single-rule checks and returns the first Refusal
 * it meets, or an empty Verdict when every rule holds. The order of the steps therefore decides
 * which refusal a caller sees, and it lets a later rule use values that an earlier one has vetted.
 * The settings functions work out the same rounded spans that the checks tested, turning each span
 * into whole mesh steps times h, so a settings record matches what its check accepted.
 */
#include "run_requests.hpp"

#include "rf_sampling.hpp"
#include "time_loop.hpp"
#include "voltage_average.hpp"

#include <climits>
#include <cmath>

namespace jj {

Verdict check_beta_c(double BetaC) {
  // BetaC > 0 is false for NaN, so the isfinite test only has to rule out +infinity.
  if (BetaC > 0 && std::isfinite(BetaC)) return {};
  return Refusal{Quantity::beta_c, Rule::positive_finite};
}

Verdict check_junction(const NormalizedParams& junction) {
  // The entries are tested in the order BetaC, Omega1, I1, I0, so a junction with several bad
  // entries reports the first of them.
  if (Verdict v = check_beta_c(junction.BetaC)) return v;
  if (!std::isfinite(junction.Omega1)) return Refusal{Quantity::rf_frequency, Rule::finite};
  if (!std::isfinite(junction.I1)) return Refusal{Quantity::rf_amplitude, Rule::finite};
  return check_current(junction.I0);
}

// ---- IV characteristics ---------------------------------------------------------

namespace {

Verdict check_plan(const SweepPlan& plan) {
  // A non-empty list replaces the range, so I_min, I_max, DeltaI0 and sweeps go unchecked, just as
  // sweep_count and sweep_span ignore them for a listed plan.
  if (!plan.listed.empty()) {
    for (double I : plan.listed)
      if (Verdict v = check_current(I)) return v;
    return {};
  }
  if (Verdict v = check_current(plan.I_min)) return v;
  if (Verdict v = check_current(plan.I_max)) return v;
  // The step rule builds its reach from both bounds, so it comes after they are known to be
  // finite.
  if (Verdict v = check_current_step(plan.I_min, plan.I_max, plan.DeltaI0)) return v;
  return check_sweep_count(plan.sweeps);
}

}  // namespace

Verdict check(const IvRequest& request) {
  const double h = request.integration.h;
  if (Verdict v = check_mesh_length(h)) return v;
  if (Verdict v = check_averaging_span(request.T_avg, h)) return v;
  // The transient is judged against the window rounded to whole steps, not the raw T_avg, and only
  // once h and T_avg have passed.
  const double T_avg = averaging_spans(request.T_avg, 0.0, h).T_avg;
  if (Verdict v = check_transient_span(request.T_tr, T_avg, h)) return v;
  return check_plan(request.plan);
}

IvRunSettings settings_of(const IvRequest& request) {
  IvRunSettings run;
  run.h = request.integration.h;
  run.method = request.integration.method;
  run.start_depth = request.integration.start_depth;
  run.bookkeeping = request.integration.bookkeeping;
  // Both spans are rounded here from the raw request, not from the T_avg that check() rounded.
  run.spans = averaging_spans(request.T_avg, request.T_tr, run.h);
  run.plan = request.plan;
  run.start = request.start;
  run.sweep_mode = request.sweep_mode;
  run.seed = request.seed;
  run.threads = request.threads;
  return run;
}

// ---- Traces -----------------------------------------------------------------------

Verdict check_recording_span(double T_rec, double h) {
  // The end tested is the rounded N_rec h, the T_rec that settings_of stores.
  if (span_fits_int(T_rec, h) && addition_advances(span_to_steps(T_rec, h) * h, h)) return {};
  return Refusal{Quantity::recording_span, Rule::tau_advances};
}

Verdict check_trace_window(double T_avg, double h) {
  if (span_fits_int(T_avg, h)) return {};
  return Refusal{Quantity::averaging_span, Rule::fits_int};
}

namespace {

double stretched_window(double T_tr, double T_avg, double T_rec) {
  // Example: T_tr = 10, T_avg = 5, T_rec = 30 gives 15 < 30, so the window becomes 20 and ends at
  // 30. With T_avg = 25 it stays 25.
  return window_stretched(T_tr, T_avg, T_rec) ? T_rec - T_tr : T_avg;
}

}  // namespace

Verdict check_trace_transient(double T_tr, double T_avg, double T_rec, double h) {
  if (!span_fits_int(T_tr, h)) return Refusal{Quantity::transient_span, Rule::fits_int};
  // The stretched window is the one the run uses, so the step rules apply to it and not to the
  // window as asked.
  T_avg = stretched_window(T_tr, T_avg, T_rec);
  if (!span_fits_int(T_avg, h) || span_to_steps(T_avg, h) < 1)
    return Refusal{Quantity::transient_span, Rule::stretched_window_steps};
  // The sum is taken in long long so that two counts that each fit an int cannot overflow before
  // the INT_MAX test.
  const long long steps = static_cast<long long>(span_to_steps(T_tr, h)) + span_to_steps(T_avg, h);
  if (steps > INT_MAX || steps < INT_MIN || !addition_advances(double(steps) * h, h))
    return Refusal{Quantity::transient_span, Rule::run_fits};
  return {};
}

Verdict check(const TraceRequest& request) {
  const double h = request.integration.h;
  if (Verdict v = check_mesh_length(h)) return v;
  if (Verdict v = check_recording_span(request.T_rec, h)) return v;
  // Without averaging only the recording matters: T_avg and T_tr go unchecked, and settings_of
  // treats them as zero.
  if (!request.averaging) return {};
  if (Verdict v = check_trace_window(request.T_avg, h)) return v;
  return check_trace_transient(request.T_tr, request.T_avg, request.T_rec, h);
}

TraceSettings settings_of(const TraceRequest& request) {
  TraceSettings run;
  const double h = request.integration.h;
  run.h = h;
  run.method = request.integration.method;
  run.start_depth = request.integration.start_depth;
  run.bookkeeping = request.integration.bookkeeping;
  run.N_rec = span_to_steps(request.T_rec, h);
  run.T_rec = run.N_rec * h;
  run.averaging = request.averaging;
  const double T_tr = request.averaging ? request.T_tr : 0.0;
  // Without averaging, 0 + 0 < T_rec for any positive T_rec, so the window becomes the raw T_rec
  // and N_avg matches N_rec.
  const double T_avg = stretched_window(T_tr, request.averaging ? request.T_avg : 0.0, request.T_rec);
  run.N_avg = span_to_steps(T_avg, h);
  run.T_avg = run.N_avg * h;
  run.N_tr = span_to_steps(T_tr, h);
  run.T_tr = run.N_tr * h;
  // The end comes from whole step counts, not from T_tr + T_avg, so the run stops on a mesh point.
  run.T_end = (run.N_tr + run.N_avg) * h;
  run.every = request.every;
  return run;
}

// ---- Sampled once per rf period ---------------------------------------------------

Verdict check(const RfRequest& request, double Omega1) {
  const double h = request.integration.h;
  // The frequency is vetted before rf_period uses it, and h before the steps-per-period rule
  // divides by it.
  if (Verdict v = check_rf_frequency(Omega1)) return v;
  if (Verdict v = check_mesh_length(h)) return v;
  const double T_rf = rf_period(Omega1);
  if (Verdict v = check_steps_per_rf_period(T_rf, h)) return v;
  if (Verdict v = check_rf_cycles(Quantity::cycles_tr, request.cycles_tr, T_rf, h, 0.0)) return v;
  // The recording is judged from the rounded end of the transient, where it actually starts.
  const double T_tr = rf_recording(request.cycles_tr, 0, T_rf, h).T_tr;
  return check_rf_cycles(Quantity::cycles_rec, request.cycles_rec, T_rf, h, T_tr);
}

Verdict check_sweep(const RfRequest& request, double Omega1) {
  if (Verdict v = check(request, Omega1)) return v;
  return check_plan(request.plan);
}

Verdict check_recording_holds_a_step(int cycles_rec, double T_rf, double h) {
  // The recording span N T_rf must round to at least one step.
  if (span_to_steps(double(cycles_rec) * T_rf, h) >= 1) return {};
  return Refusal{Quantity::cycles_rec, Rule::holds_a_step};
}

Verdict check_lyapunov(const RfRequest& request, double Omega1) {
  if (Verdict v = check_sweep(request, Omega1)) return v;
  return check_recording_holds_a_step(request.cycles_rec, rf_period(Omega1), request.integration.h);
}

StroboscopicSettings stroboscopic_settings_of(const RfRequest& request, double Omega1) {
  StroboscopicSettings run;
  run.h = request.integration.h;
  run.method = request.integration.method;
  run.start_depth = request.integration.start_depth;
  run.bookkeeping = request.integration.bookkeeping;
  // The raw period goes to rf_recording, which rounds both cycle counts the same way it did for
  // check().
  run.rf = rf_recording(request.cycles_tr, request.cycles_rec, rf_period(Omega1), run.h);
  return run;
}

SampledSweepSettings sweep_settings_of(const RfRequest& request, double Omega1) {
  SampledSweepSettings run;
  run.h = request.integration.h;
  run.method = request.integration.method;
  run.start_depth = request.integration.start_depth;
  run.bookkeeping = request.integration.bookkeeping;
  run.rf = rf_recording(request.cycles_tr, request.cycles_rec, rf_period(Omega1), run.h);
  run.plan = request.plan;
  run.threads = request.threads;
  // carry and direction are copied here for sweeps only; stroboscopic runs ignore them.
  run.carry = request.carry;
  run.direction = request.direction;
  return run;
}

}  // namespace jj
