#include "iv_sweeps.hpp"

#include "accurate_lanes.hpp"
#include "integrators/lanes.hpp"
#include "point_runs.hpp"

#include <functional>
#include <type_traits>

namespace jj {
namespace {

struct NormalizedIv {
  using Params = NormalizedParams;
  template <std::size_t B>
  using LaneModel = NormalizedLanes<B>;
  // The parameters held by value, so that the integration loop keeps them
  // in registers: a reference would be read again after every store.
  struct Model {
    Params params;
    double operator()(double tau, const JunctionState& y, int k) const {
      return normalized_derivative(params, tau, y, k);
    }
  };
  // <v> = h / T_avg times the window's sum, either way.
  static double up_mean(double sum, const IvRunSettings& r) { return (r.h / r.spans.T_avg) * sum; }
  static double down_mean(double sum, const IvRunSettings& r) { return up_mean(sum, r); }
};

struct PhysicalIv {
  using Params = PhysicalParams;
  template <std::size_t B>
  using LaneModel = PhysicalIvLanes<B>;
  struct Model {
    Params params;
    mutable InstantCurrents currents{};
    double operator()(double tau, const JunctionState& y, int k) const {
      return physical_iv_derivative(params, currents, tau, y, k);
    }
  };
  // The two branches divide the same sum in two ways, equal up to the last bit.
  static double up_mean(double sum, const IvRunSettings& r) { return sum / double(r.spans.N_avg); }
  static double down_mean(double sum, const IvRunSettings& r) { return (sum / r.spans.T_avg) * r.h; }
};

// The bias the faithful start-up of sweep k sees: the junction's own for
// the first sweep, else where the loop variable of the sweep before stopped
// (one step past the end of its last pass).
double startup_bias(double initial, const IvRunSettings& run, int k) {
  if (k == 0) return initial;
  const SweepSpan before = sweep_span(run.plan, k - 1);
  CurrentWalk up(before, SweepDirection::up, Bookkeeping::faithful);
  double I0 = 0;
  while (up.next(I0)) {}
  if (run.sweep_mode == IvSweepMode::up) return up.after_end();
  CurrentWalk down(before, SweepDirection::down, Bookkeeping::faithful);
  while (down.next(I0)) {}
  return down.after_end();
}

// Continuous starts, faithful: the sweep starts from rest with a fresh
// history and each point goes on from the state and history the one before
// left; only Adams III rebuilds its history, at every downward point.
// Accurate: the history is rebuilt at every point, since tau restarts there.
template <class Kind>
void continuous_sweep(const typename Kind::Params& junction, const IvRunSettings& run, int k,
                      Emitter<IvPoint>& emit) {
  typename Kind::Model model{junction};
  typename Kind::Params& p = model.params;
  const bool faithful = run.bookkeeping == Bookkeeping::faithful;
  const SweepSpan span = sweep_span(run.plan, k);
  JunctionState y{0.0, 0.0};
  MultistepHistory<2> history;
  with_stepper(run.method, model, history, [&](const auto& step) {
    auto point = [&](SweepDirection direction, double I0, bool restart) {
      p.I0 = I0;
      double mean;
      if (faithful) {
        if (restart) step.start(0.0, y, run.h, run.start_depth);
        const double sum = window_voltage_sum(step, y, run.spans, run.h);
        mean = direction == SweepDirection::up ? Kind::up_mean(sum, run) : Kind::down_mean(sum, run);
      } else {
        step.start(0.0, y, run.h, run.start_depth);
        mean = window_mean_by_phase(step, y, run.spans, run.h);
      }
      emit(IvPoint{k, direction, I0, mean, 0.0, 0.0});
    };
    if (faithful) {
      p.I0 = startup_bias(junction.I0, run, k);
      step.start(0.0, y, run.h, run.start_depth);
    }
    double I0 = 0;
    CurrentWalk up(span, SweepDirection::up, run.bookkeeping);
    while (!emit.stopped() && up.next(I0)) point(SweepDirection::up, I0, false);
    if (run.sweep_mode != IvSweepMode::up_and_down) return;
    const bool restarts_downward = run.method == IntegrationMethod::adams3;
    CurrentWalk down(span, SweepDirection::down, run.bookkeeping);
    while (!emit.stopped() && down.next(I0)) point(SweepDirection::down, I0, restarts_downward);
  });
}

// The normalized junction's continuous sweeps in the accurate mode: one
// trajectory on the sines, drive table and reduced phase of the vector lanes.
void accurate_continuous_sweep(const NormalizedParams& junction, const IvRunSettings& run, int k,
                               Emitter<IvPoint>& emit) {
  AccurateContinuousSweep sweep(junction, run.h, run.method, run.start_depth, run.spans);
  const SweepSpan span = sweep_span(run.plan, k);
  double I0 = 0;
  CurrentWalk up(span, SweepDirection::up, run.bookkeeping);
  while (!emit.stopped() && up.next(I0))
    emit(IvPoint{k, SweepDirection::up, I0, sweep.point(I0), 0.0, 0.0});
  if (run.sweep_mode != IvSweepMode::up_and_down) return;
  CurrentWalk down(span, SweepDirection::down, run.bookkeeping);
  while (!emit.stopped() && down.next(I0))
    emit(IvPoint{k, SweepDirection::down, I0, sweep.point(I0), 0.0, 0.0});
}

template <class Kind>
void sweep_job(const typename Kind::Params& junction, const IvRunSettings& run, int k,
               Emitter<IvPoint>& emit) {
  if constexpr (std::is_same_v<Kind, NormalizedIv>) {
    if (run.bookkeeping == Bookkeeping::accurate) return accurate_continuous_sweep(junction, run, k, emit);
  }
  continuous_sweep<Kind>(junction, run, k, emit);
}

// Independent points, B side by side, each with the bits it would have alone.
template <class Kind>
struct IndependentPoints {
  const typename Kind::Params& junction;
  const IvRunSettings& run;

  template <std::size_t B>
  void operator()(const PointBatch& batch, Emitter<IvPoint>& emit) const {
    typename Kind::template LaneModel<B> model{junction};
    Lanes<2, B> y;
    for (std::size_t l = 0; l < B; ++l) {
      model.I0[l] = batch.points[l].I0;
      y[l] = {batch.points[l].start.phase, batch.points[l].start.value};
    }
    LaneHistory<2, B> history;
    with_lane_stepper(run.method, model, history, [&](const auto& step) {
      step.start(0.0, y, run.h, run.start_depth);
      LaneValues<B> mean;
      if (run.bookkeeping == Bookkeeping::faithful) {
        const LaneValues<B> sums = window_voltage_sum(step, y, run.spans, run.h);
        for (std::size_t l = 0; l < B; ++l) mean[l] = Kind::up_mean(sums[l], run);
      } else {
        mean = window_mean_by_phase(step, y, run.spans, run.h);
      }
      for (std::size_t l = 0; l < B; ++l) {
        const PointSpec& point = batch.points[l];
        emit(IvPoint{point.sweep, SweepDirection::up, point.I0, mean[l], point.start.phase,
                     point.start.value});
      }
    });
  }
};

// Independent normalized points of the accurate mode, up to 16 at a time
// on the vector lanes of accurate_lanes.hpp.
struct VectorLanePoints {
  const NormalizedParams& junction;
  const IvRunSettings& run;

  void operator()(const PointBatch& batch, Emitter<IvPoint>& emit) const {
    AccurateLaneBatch lanes;
    lanes.count = batch.count;
    for (std::size_t l = 0; l < batch.count; ++l) {
      lanes.I0[l] = batch.points[l].I0;
      lanes.phi0[l] = batch.points[l].start.phase;
      lanes.v0[l] = batch.points[l].start.value;
    }
    const AccurateLanes mean =
        accurate_lane_means(junction, run.h, run.method, run.start_depth, run.spans, lanes);
    for (std::size_t l = 0; l < batch.count; ++l) {
      const PointSpec& point = batch.points[l];
      emit(IvPoint{point.sweep, SweepDirection::up, point.I0, mean[l], point.start.phase,
                   point.start.value});
    }
  }
};

// Independent points: four at a time on scalar lanes; the normalized
// junction's accurate mode 16 at a time on vector lanes.
template <class Kind>
void independent_points(const typename Kind::Params& junction, const IvRunSettings& run,
                        StartDraws* draws, const std::function<void(const IvPoint&)>& deliver) {
  if constexpr (std::is_same_v<Kind, NormalizedIv>) {
    if (run.bookkeeping == Bookkeeping::accurate) {
      BatchMaker batches(PlanWalk(run.plan, run.bookkeeping), accurate_lane_count, draws,
                         BatchTail::whole);
      run_in_order<PointBatch, IvPoint>(
          run.threads, std::size_t(4 * run.threads), [&] { return batches.next(); },
          VectorLanePoints{junction, run}, deliver);
      return;
    }
  }
  run_point_batches<IvPoint>(PlanWalk(run.plan, run.bookkeeping), max_lanes, draws, run.threads,
                             IndependentPoints<Kind>{junction, run}, deliver);
}

template <class Kind>
void iv_sweeps(const typename Kind::Params& junction, const IvRunSettings& run,
               SweepSink<IvPoint>& sink) {
  const int sweeps = sweep_count(run.plan);
  SweepSequence<IvPoint> sequence(sink, sweeps);
  auto deliver = [&](const IvPoint& point) { sequence.point(point); };
  if (run.start == IvStart::continuous) {
    run_sweep_jobs<IvPoint>(
        sweeps, run.threads,
        [&](int k, Emitter<IvPoint>& emit) { sweep_job<Kind>(junction, run, k, emit); },
        deliver);
  } else {
    StartDraws draws(run.seed);
    independent_points<Kind>(junction, run, run.start == IvStart::random ? &draws : nullptr,
                             deliver);
  }
  sequence.finish();
}

}  // namespace

void normalized_iv(const NormalizedParams& junction, const IvRunSettings& run,
                   SweepSink<IvPoint>& sink) {
  iv_sweeps<NormalizedIv>(junction, run, sink);
}

void physical_iv(const PhysicalParams& junction, const IvRunSettings& run,
                 SweepSink<IvPoint>& sink) {
  iv_sweeps<PhysicalIv>(junction, run, sink);
}

}  // namespace jj
