#include "rf_sweeps.hpp"

#include "integrators/lanes.hpp"
#include "point_runs.hpp"
#include "run_control.hpp"
#include "tangent_equations.hpp"

#include <algorithm>
#include <vector>

namespace jj {
namespace {

// The first point of a batch hands on its samples as they come; the others
// are held until the batch ends. A point with more samples than this runs
// alone on one thread, streaming, so that the memory held stays bounded
// however long the recording.
constexpr std::size_t most_held_samples = std::size_t(1) << 20;

// Batches in flight at most, so that their held samples stay within 256 MB.
std::size_t held_batch_window(std::size_t samples_per_point, int threads) {
  const std::size_t per_batch = samples_per_point * max_lanes * sizeof(BifurcationSample);
  const std::size_t budget = std::size_t(256) << 20;
  return std::clamp<std::size_t>(budget / std::max<std::size_t>(per_batch, 1), 1,
                                 std::size_t(4 * threads));
}

struct BifurcationPoints {
  const NormalizedParams& junction;
  const SampledSweepSettings& run;
  std::size_t samples_per_point;

  template <std::size_t B>
  void operator()(const PointBatch& batch, Emitter<BifurcationSample>& emit) const {
    Lanes<2, B> y{};
    points(batch, y, emit);
  }

  // The points of the batch from the states y, left at their ends.
  template <std::size_t B>
  void points(const PointBatch& batch, Lanes<2, B>& y, Emitter<BifurcationSample>& emit) const {
    NormalizedLanes<B> model{junction};
    for (std::size_t l = 0; l < B; ++l) model.I0[l] = batch.points[l].I0;
    std::array<std::vector<double>, B> held;
    for (std::size_t l = 1; l < B; ++l) held[l].reserve(samples_per_point);
    const PointSpec& first = batch.points[0];
    auto sample = [&](const Lanes<2, B>& state) {
      emit(BifurcationSample{first.sweep, first.I0, state[0][1]});
      for (std::size_t l = 1; l < B; ++l) held[l].push_back(state[l][1]);
    };
    LaneHistory<2, B> history;
    const RfRecording& r = run.rf;
    with_lane_stepper(run.method, model, history, [&](const auto& step) {
      step.start(0.0, y, run.h, run.start_depth);
      if (run.bookkeeping == Bookkeeping::faithful) {
        sample_every_rf_period(step, y, r, run.h,
                               [&](double, const Lanes<2, B>& after) { sample(after); });
        return;
      }
      StepMeter meter;
      for (int k = 0; k < r.N_tr; ++k) {
        step(double(k) * run.h, y, run.h);
        meter.tick();
      }
      sample(y);
      for (int n = 0; n < r.N_rec; ++n) {
        step(double(r.N_tr + n) * run.h, y, run.h);
        meter.tick();
        if ((n + 1) % r.M == 0) sample(y);
      }
    });
    for (std::size_t l = 1; l < B; ++l)
      for (double v : held[l]) emit(BifurcationSample{batch.points[l].sweep, batch.points[l].I0, v});
  }
};

// The exponents of B independent points side by side.
struct LyapunovPoints {
  const NormalizedParams& junction;
  const SampledSweepSettings& run;

  template <std::size_t B>
  void operator()(const PointBatch& batch, Emitter<LyapunovPoint>& emit) const {
    Lanes<6, B> y;
    y.fill(rest_with_unit_tangents);
    points(batch, y, emit);
  }

  // The points of the batch from the states y, left at their ends.
  template <std::size_t B>
  void points(const PointBatch& batch, Lanes<6, B>& y, Emitter<LyapunovPoint>& emit) const {
    LyapunovLanes<B> model{junction};
    for (std::size_t l = 0; l < B; ++l) model.I0[l] = batch.points[l].I0;
    LaneHistory<6, B> history;
    const RfRecording& r = run.rf;
    const double h = run.h;
    LaneValues<B> S_a{}, S_b{};
    auto align = [&](Lanes<6, B>& after) {
      LaneValues<B> discarded_a{}, discarded_b{};
      for (std::size_t l = 0; l < B; ++l)
        orthonormalize_tangents(after[l], discarded_a[l], discarded_b[l]);
    };
    auto count = [&](Lanes<6, B>& after) {
      for (std::size_t l = 0; l < B; ++l) orthonormalize_tangents(after[l], S_a[l], S_b[l]);
    };
    with_lane_stepper(run.method, model, history, [&](const auto& step) {
      step.start(0.0, y, h, run.start_depth);
      if (run.bookkeeping == Bookkeeping::faithful) {
        if (r.N_tr > 0) integrate_span(step, y, 0.0, r.T_tr, h, [&](double, Lanes<6, B>& after) { align(after); });
        integrate_span(step, y, r.T_tr, r.T_tr + r.T_rec, h,
                       [&](double, Lanes<6, B>& after) { count(after); });
        return;
      }
      // Accurate: the multistep memory follows the vectors through every
      // Gram-Schmidt, else the next steps mix slopes of the old vectors with
      // the new ones and the exponents converge at first order.
      LaneValues<B> discarded_a{}, discarded_b{};
      auto renormalize = [&](LaneValues<B>& into_a, LaneValues<B>& into_b) {
        for (std::size_t l = 0; l < B; ++l) {
          const TangentBasisChange c = orthonormalize_tangents(y[l], into_a[l], into_b[l]);
          if (run.method == IntegrationMethod::runge_kutta4) continue;
          for (std::size_t j = 1; j < history.derivative_rows.size(); ++j)
            apply_basis_change(c, history.derivative_rows[j][l]);
          apply_basis_change(c, history.previous_state[l]);
        }
      };
      StepMeter meter;
      for (int k = 0; k < r.N_tr; ++k) {
        step(double(k) * h, y, h);
        renormalize(discarded_a, discarded_b);
        meter.tick();
      }
      for (int n = 0; n < r.N_rec; ++n) {
        step(double(r.N_tr + n) * h, y, h);
        renormalize(S_a, S_b);
        meter.tick();
      }
    });
    // Faithful: divided by the span T_rec, not by the time integrated.
    const double span = run.bookkeeping == Bookkeeping::faithful ? r.T_rec : double(r.N_rec) * h;
    for (std::size_t l = 0; l < B; ++l)
      emit(LyapunovPoint{batch.points[l].sweep, batch.points[l].I0, S_a[l] / span, S_b[l] / span,
                         y[l][1]});
  }
};

// Continuation: sweep k from rest, each point from where the one before
// ended, one lane.
template <class Points, std::size_t N, class Result>
void carried_sweep(const Points& compute, const SampledSweepSettings& run, int k,
                   const State<N>& rest, Emitter<Result>& emit) {
  Lanes<N, 1> y{rest};
  CurrentWalk walk(sweep_span(run.plan, k), run.direction, run.bookkeeping);
  PointBatch batch;
  batch.count = 1;
  batch.points[0].sweep = k;
  while (!emit.stopped() && walk.next(batch.points[0].I0)) compute.points(batch, y, emit);
}

}  // namespace

void bifurcation(const NormalizedParams& junction, const SampledSweepSettings& run,
                 SweepSink<BifurcationSample>& sink) {
  const std::size_t samples_per_point = std::size_t(run.rf.N_rec / run.rf.M) + 2;
  const bool streaming = samples_per_point > most_held_samples;
  SweepSequence<BifurcationSample> sequence(sink, sweep_count(run.plan));
  BifurcationPoints compute{junction, run, samples_per_point};
  if (run.carry) {
    run_sweep_jobs<BifurcationSample>(
        sweep_count(run.plan), streaming ? 1 : run.threads,
        [&](int k, Emitter<BifurcationSample>& emit) {
          carried_sweep(compute, run, k, JunctionState{0.0, 0.0}, emit);
        },
        [&](const BifurcationSample& s) { sequence.point(s); });
    sequence.finish();
    return;
  }
  BatchMaker batches(PlanWalk(run.plan, run.bookkeeping, run.direction),
                     streaming ? 1 : max_lanes, nullptr);
  run_in_order<PointBatch, BifurcationSample>(
      streaming ? 1 : run.threads, held_batch_window(samples_per_point, run.threads),
      [&] { return batches.next(); },
      [&](const PointBatch& batch, Emitter<BifurcationSample>& emit) {
        compute_batch<BifurcationSample>(compute, batch, emit);
      },
      [&](const BifurcationSample& s) { sequence.point(s); });
  sequence.finish();
}

void lyapunov(const NormalizedParams& junction, const SampledSweepSettings& run,
              SweepSink<LyapunovPoint>& sink) {
  SweepSequence<LyapunovPoint> sequence(sink, sweep_count(run.plan));
  const LyapunovPoints compute{junction, run};
  auto deliver = [&](const LyapunovPoint& p) { sequence.point(p); };
  if (run.carry) {
    run_sweep_jobs<LyapunovPoint>(
        sweep_count(run.plan), run.threads,
        [&](int k, Emitter<LyapunovPoint>& emit) {
          carried_sweep(compute, run, k, rest_with_unit_tangents, emit);
        },
        deliver);
  } else {
    run_point_batches<LyapunovPoint>(PlanWalk(run.plan, run.bookkeeping, run.direction), max_lanes,
                                     nullptr, run.threads, compute, deliver);
  }
  sequence.finish();
}

}  // namespace jj
