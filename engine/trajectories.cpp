/*
 * Runs one junction's trajectory from a start state and hands its samples to a TrajectorySink,
 * through with_stepper, which supplies a stepper for the chosen method that is started once and
 * then called once per mesh step. Faithful bookkeeping lets tau grow by repeated addition of h,
 * through integrate_span or sample_every_rf_period. Accurate bookkeeping counts whole steps and
 * sets tau = k h. trace() serves both models and returns the mean voltage. trace_sample_count
 * replays trace()'s loops without stepping, so its count matches the samples trace() hands on.
 */
#include "trajectories.hpp"

#include "time_loop.hpp"

namespace jj {

void stroboscopic(const NormalizedParams& junction, JunctionState y,
                  const StroboscopicSettings& run, TrajectorySink<StrobeSample>& sink) {
  const NormalizedModel model{junction};
  MultistepHistory<2> history;
  const RfRecording& r = run.rf;
  const double h = run.h;
  with_stepper(run.method, model, history, [&](const auto& step) {
    step.start(0.0, y, h, run.start_depth);
    if (run.bookkeeping == Bookkeeping::faithful) {
      sample_every_rf_period(
          step, y, r, h,
          [&](double tau, const JunctionState& after) { sink.sample(StrobeSample{tau, after}); },
          [&](double tau) { sink.reached(tau); });
      return;
    }
    StepMeter meter;
    // Accurate bookkeeping: tau comes from the step count, not from summed h. The transient
    // reports progress but hands on no sample.
    for (int k = 0; k < r.N_tr; ++k) {
      step(double(k) * h, y, h);
      sink.reached(double(k + 1) * h);
      meter.tick();
    }
    // One sample at the transient's end, tau = N_tr h, before recording begins.
    sink.sample(StrobeSample{double(r.N_tr) * h, y});
    for (int n = 0; n < r.N_rec; ++n) {
      const double tau = double(r.N_tr + n + 1) * h;
      step(double(r.N_tr + n) * h, y, h);
      // With M = 4, samples follow recording steps 4, 8, 12, ..., each stamped with the tau its
      // step ended at.
      if ((n + 1) % r.M == 0) sink.sample(StrobeSample{tau, y});
      sink.reached(tau);
      meter.tick();
    }
  });
}

namespace {

// The trace loop of either model; `currents` are the model's records.
template <class Model>
double trace(const Model& model, const InstantCurrents& currents, JunctionState y,
             const TraceSettings& run, TrajectorySink<TraceSample>& sink) {
  MultistepHistory<2> history;
  const double h = run.h;
  // A non-positive `every` counts as 1, the same clamp trace_sample_count uses, so the two counts
  // agree.
  const int every = run.every > 0 ? run.every : 1;
  long long n = 0;
  // n counts calls to record, not steps: the first recorded step is always handed on, then one in
  // every `every`.
  auto record = [&](double tau, const JunctionState& after) {
    if (n++ % every == 0) sink.sample(TraceSample{tau, after, currents});
  };
  return with_stepper(run.method, model, history, [&](const auto& step) -> double {
    step.start(0.0, y, h, run.start_depth);
    if (run.bookkeeping == Bookkeeping::faithful) {
      if (!run.averaging) {
        integrate_span(step, y, 0.0, run.T_rec, h, [&](double tau, const JunctionState& after) {
          record(tau, after);
          sink.reached(tau);
        });
        return 0.0;
      }
      double sum = 0;
      integrate_span(step, y, 0.0, run.T_end, h, [&](double tau, const JunctionState& after) {
        if (tau < run.T_rec) record(tau, after);
        if (tau > run.T_tr) sum = sum + after[1];
        sink.reached(tau);
      });
      return sum / double(run.N_avg);
    }
    const long long steps = run.averaging ? (long long)run.N_tr + run.N_avg : run.N_rec;
    // The currents of a sample are those of its own state, not of the
    // stepper's last stage: evaluated again, for samples only.
    auto sample_at = [&](double tau, const JunctionState& state) {
      model(tau, state, 1);
      sink.sample(TraceSample{tau, state, currents});
    };
    sample_at(0.0, y);
    double phi_start = y[0];
    StepMeter meter;
    for (long long k = 0; k < steps; ++k) {
      // phi_start is the phase just before step N_tr, the start of the window; with N_tr = 0 it
      // keeps the value from before the loop.
      if (k == run.N_tr) phi_start = y[0];
      step(double(k) * h, y, h);
      const double tau = double(k + 1) * h;
      // Samples stop after N_rec steps even while averaging goes on, and the last recorded step is
      // always sampled: N_rec = 10, every = 3 samples after steps 3, 6, 9 and 10.
      if (k < run.N_rec && ((k + 1) % every == 0 || k + 1 == run.N_rec)) sample_at(tau, y);
      sink.reached(tau);
      meter.tick();
    }
    return run.averaging ? (y[0] - phi_start) / (double(run.N_avg) * h) : 0.0;
  });
}

}  // namespace

long long trace_sample_count(const TraceSettings& run) {
  const long long every = run.every > 0 ? run.every : 1;
  if (run.bookkeeping == Bookkeeping::accurate) {
    const long long n = run.N_rec;
    // The start, each multiple of `every`, and one more when N_rec is not a multiple: N_rec = 10,
    // every = 3 gives 1 + 3 + 1 = 5.
    return 1 + n / every + (n % every != 0 ? 1 : 0);
  }
  // The loops of trace() without their steps: tau runs as it does there.
  long long steps = 0;
  const double end = run.averaging ? run.T_end : run.T_rec;
  for (double tau = 0.0; tau <= end; tau = tau + run.h) {
    if (run.averaging && !(tau < run.T_rec)) break;
    ++steps;
  }
  // record hands on calls 0, every, 2 every, ...: ceil(steps / every) of them.
  return (steps + every - 1) / every;
}

double normalized_trace(const NormalizedParams& junction, JunctionState start,
                        const TraceSettings& run, TrajectorySink<TraceSample>& sink) {
  const NormalizedModel model{junction};
  // The normalized model is never given these currents, so its samples carry default-constructed
  // ones.
  const InstantCurrents none;
  return trace(model, none, start, run, sink);
}

double physical_trace(const PhysicalParams& junction, JunctionState start,
                      const TraceSettings& run, TrajectorySink<TraceSample>& sink) {
  // The model is built around `currents`, and trace() puts that same object into every sample.
  InstantCurrents currents;
  const PhysicalModel model{junction, currents};
  return trace(model, currents, start, run, sink);
}

}  // namespace jj
