#include "noisy_runs.hpp"

#include "point_runs.hpp"
#include "random_start.hpp"
#include "run_control.hpp"

#include <cmath>
#include <limits>
#include <optional>

namespace jj {
namespace {

std::uint64_t point_number(int sweep, std::uint64_t j) {
  return (std::uint64_t(std::uint32_t(sweep)) << 32) | j;
}

// N_tr steps, then N_avg: (phi after - phi before the window) / T_avg of every lane.
void window_means(LangevinEnsemble& lanes, const AveragingSpans& a, double h,
                  std::vector<double>& mean) {
  lanes.prime(0);
  std::uint64_t n = 0;
  StepMeter meter;
  for (int k = 0; k < a.N_tr; ++k) {
    lanes.step(n++);
    meter.tick();
  }
  const std::vector<double> phi_start = lanes.phi;
  for (int k = 0; k < a.N_avg; ++k) {
    lanes.step(n++);
    meter.tick();
  }
  mean.resize(lanes.size());
  for (std::size_t l = 0; l < lanes.size(); ++l)
    mean[l] = (lanes.phi[l] - phi_start[l]) / (double(a.N_avg) * h);
}

struct NoisyPoint {
  int sweep = 0;
  std::uint64_t number = 0;
  double I0 = 0;
  RandomStart start{0.0, 0.0};
};

// Independent points a block at a time: the block only groups the work.
constexpr std::size_t points_per_job = 16;

}  // namespace

void noisy_normalized_iv(const NormalizedParams& junction, double gamma, std::uint32_t seed,
                         const IvRunSettings& run, SweepSink<IvPoint>& sink) {
  const LangevinSettings noise{gamma, run.h, NoiseKey{seed, NoiseStream::iv_points}};
  const int sweeps = sweep_count(run.plan);
  SweepSequence<IvPoint> sequence(sink, sweeps);
  auto deliver = [&](const IvPoint& point) { sequence.point(point); };
  if (run.start == IvStart::continuous) {
    run_sweep_jobs<IvPoint>(sweeps, run.threads, [&](int k, Emitter<IvPoint>& emit) {
      LangevinEnsemble lane(junction, noise);
      lane.add(0, 0.0, 0.0, 0.0);
      std::vector<double> mean;
      std::uint64_t j = 0;
      auto pass = [&](SweepDirection direction) {
        CurrentWalk walk(sweep_span(run.plan, k), direction, Bookkeeping::accurate);
        double I0 = 0;
        while (!emit.stopped() && walk.next(I0)) {
          lane.trajectory[0] = point_number(k, j++);
          lane.I0[0] = I0;
          window_means(lane, run.spans, run.h, mean);
          emit(IvPoint{k, direction, I0, mean[0], 0.0, 0.0});
        }
      };
      pass(SweepDirection::up);
      if (run.sweep_mode == IvSweepMode::up_and_down) pass(SweepDirection::down);
    }, deliver);
  } else {
    PlanWalk walk(run.plan, Bookkeeping::accurate);
    StartDraws draws(run.seed);
    std::vector<std::uint64_t> next_number(std::size_t(sweeps), 0);
    run_in_order<std::vector<NoisyPoint>, IvPoint>(
        run.threads, std::size_t(4 * run.threads),
        [&]() -> std::optional<std::vector<NoisyPoint>> {
          std::vector<NoisyPoint> job;
          NoisyPoint p;
          while (job.size() < points_per_job && walk.next(p.sweep, p.I0)) {
            p.number = point_number(p.sweep, next_number[std::size_t(p.sweep)]++);
            if (run.start == IvStart::random) p.start = draws.start();
            job.push_back(p);
          }
          if (job.empty()) return std::nullopt;
          return job;
        },
        [&](const std::vector<NoisyPoint>& job, Emitter<IvPoint>& emit) {
          LangevinEnsemble lanes(junction, noise);
          for (const NoisyPoint& p : job) lanes.add(p.number, p.I0, p.start.phase, p.start.value);
          std::vector<double> mean;
          window_means(lanes, run.spans, run.h, mean);
          for (std::size_t l = 0; l < job.size(); ++l) {
            const NoisyPoint& p = job[l];
            emit(IvPoint{p.sweep, SweepDirection::up, p.I0, mean[l], p.start.phase,
                         p.start.value});
          }
        },
        deliver);
  }
  sequence.finish();
}

double noisy_normalized_trace(const NormalizedParams& junction, double gamma, std::uint32_t seed,
                              JunctionState start, const TraceSettings& run,
                              TrajectorySink<TraceSample>& sink) {
  LangevinEnsemble lane(junction, LangevinSettings{gamma, run.h, NoiseKey{seed, NoiseStream::traces}},
                        0.0);
  lane.add(0, junction.I0, start[0], start[1]);
  const std::uint64_t steps =
      run.averaging ? std::uint64_t(run.N_tr) + std::uint64_t(run.N_avg) : std::uint64_t(run.N_rec);
  lane.prime(0);
  auto sample = [&](double tau) {
    TraceSample s;
    s.tau = tau;
    s.y = {lane.phi[0], lane.v[0]};
    sink.sample(s);
  };
  sample(0.0);
  const std::uint64_t recorded = std::uint64_t(run.N_rec);
  double phi_window = lane.phi[0];
  StepMeter meter;
  for (std::uint64_t n = 0; n < steps; ++n) {
    if (run.averaging && n == std::uint64_t(run.N_tr)) phi_window = lane.phi[0];
    lane.step(n);
    const double tau = double(n + 1) * run.h;
    if (n < recorded && ((n + 1) % std::uint64_t(run.every) == 0 || n + 1 == recorded))
      sample(tau);
    sink.reached(tau);
    meter.tick();
  }
  if (!run.averaging) return 0.0;
  return (lane.phi[0] - phi_window) / (double(run.N_avg) * run.h);
}

void noisy_normalized_stroboscopic(const NormalizedParams& junction, double gamma,
                                   std::uint32_t seed, std::uint64_t trajectory,
                                   JunctionState start, double h,
                                   const RfRecording& rf, TrajectorySink<StrobeSample>& sink) {
  LangevinEnsemble lane(junction, LangevinSettings{gamma, h, NoiseKey{seed, NoiseStream::traces}});
  lane.add(trajectory, junction.I0, start[0], start[1]);
  lane.prime(0);
  const std::uint64_t n_tr = std::uint64_t(rf.N_tr), n_rec = std::uint64_t(rf.N_rec);
  const std::uint64_t every = rf.M > 0 ? std::uint64_t(rf.M) : 1;
  StepMeter meter;
  for (std::uint64_t n = 0; n <= n_tr + n_rec; ++n) {
    if (n >= n_tr && (n - n_tr) % every == 0) {
      StrobeSample s;
      s.tau = double(n) * h;
      s.y = {lane.phi[0], lane.v[0]};
      sink.sample(s);
    }
    if (n == n_tr + n_rec) break;
    lane.step(n);
    sink.reached(double(n + 1) * h);
    meter.tick();
  }
}

namespace {

// A block of ramps, lanes leaving as they switch.
struct RampBlock {
  std::uint64_t first = 0, count = 0;
};

constexpr std::uint64_t ramps_per_job = 32;

// phi modulo 2 pi between pi/2 and 3 pi/2, where the tops of the tilted
// washboard lie for biases from 0 to Ic (pi - asin(I0)) and no bottom does.
inline bool at_a_top(double phi) {
  constexpr double two_pi = 6.283185307179586;
  const double r = phi - two_pi * std::floor(phi / two_pi);
  return r > 0.25 * two_pi && r < 0.75 * two_pi;
}

// at_a_top for the vector units: a product for the quotient, and the turn
// rounded by adding and taking off 1.5 2^52 (exact for |t| < 2^51; GCC keeps
// std::floor off the vector units unless traps are ignored). The turn is the
// floor but next to a whole turn, where r is near 0 or 2 pi either way and
// no top lies; the margin covers the product's rounding elsewhere, and a
// phase beyond 2^49 turns is flagged. Never false where at_a_top is true:
// the checks that follow decide with at_a_top.
inline int maybe_at_a_top(double phi) {
  constexpr double two_pi = 6.283185307179586, per_turn = 1.0 / two_pi, margin = 1e-9;
  constexpr double shifter = 6755399441055744.0, far = 562949953421312.0;  // 1.5 2^52, 2^49
  const double t = phi * per_turn;
  const double nearest = (t + shifter) - shifter;
  const double turn = nearest - double(nearest > t);
  const double r = phi - two_pi * turn;
  return (int(r > 0.25 * two_pi - margin) & int(r < 0.75 * two_pi + margin)) |
         int(!(std::fabs(t) < far));  // no branch
}

// The voltmeters of n lanes after a step, vbar += (h / t_meter)(v - vbar),
// and whether any lane has something to look at: a force that turned
// positive at a top (a top crossed) or a meter past the switch. Plain
// arithmetic lane by lane, the same bits on every instruction set. The top
// is tested here too: at the bottom of the well the force changes sign with
// the thermal motion at a quarter of the steps, and a test of the force
// alone flagged almost every step of a block.
__attribute__((target_clones("avx512f", "avx2", "default"))) bool update_meters(
    double* __restrict meter, const double* __restrict v, const double* __restrict force,
    const double* __restrict before, const double* __restrict phi, std::size_t n,
    double meter_rate, double v_switch) {
  int flagged = 0;
  for (std::size_t l = 0; l < n; ++l) {
    meter[l] = meter[l] + meter_rate * (v[l] - meter[l]);
    flagged |= (int(before[l] < 0.0) & int(force[l] > 0.0) & maybe_at_a_top(phi[l])) |
               int(meter[l] > v_switch);
  }
  return flagged != 0;
}

void ramp_block(const NormalizedParams& junction, const SwitchingSettings& run, RampBlock block,
                Emitter<SwitchingEvent>& emit) {
  LangevinEnsemble lanes(junction,
                         LangevinSettings{run.gamma, run.h, NoiseKey{run.seed, NoiseStream::switching_ramps}},
                         run.ramp);
  const double phi0 = std::asin(run.i_start);
  for (std::uint64_t k = block.first; k < block.first + block.count; ++k)
    lanes.add(k, run.i_start, phi0, 0.0);
  // Per lane, moved with the lanes: the meter, the last escape, when a top was last crossed.
  const std::size_t n_lanes = lanes.size();
  // The escape starts unknown: a ramp that switched with no crossing seen
  // reports NaN, never a bias it did not escape at.
  std::vector<double> meter(n_lanes, 0.0), escape(n_lanes, std::numeric_limits<double>::quiet_NaN()),
      crossed_at(n_lanes, -std::numeric_limits<double>::infinity());
  std::vector<SwitchingEvent> done;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double meter_rate = run.h / run.t_meter;
  lanes.prime(0);
  StepMeter steps;
  for (std::uint64_t n = 0; lanes.size() > 0; ++n) {
    if (n % 4096 == 0 && emit.stopped()) return;
    steps.tick();
    lanes.step(n);
    const std::vector<double>& before = lanes.force_before;
    const double tau = double(n + 1) * run.h;
    const double bias = run.i_start + run.ramp * tau;
    const bool above_ic = run.i_start + run.ramp * (double(n) * run.h) >= 1.0;
    // The meters first. Most steps below Ic have no lane to look at and
    // skip the lane-by-lane checks, which took a fifth of a ramp's time.
    const bool flagged = update_meters(meter.data(), lanes.v.data(), lanes.force.data(),
                                       before.data(), lanes.phi.data(), lanes.size(), meter_rate,
                                       run.v_switch);
    if (!flagged && bias < 1.0 && bias < run.i_stop) continue;
    for (std::size_t l = lanes.size(); l-- > 0;) {
      // A top (cos(phi) < 0), not a bottom the noise pushed the phase back
      // through, where the force turns the same way. At a top dF/dphi =
      // -cos(phi) > 0, so F turning positive there says the phase is past
      // the top (or the rising bias moved the top below it): no test of v.
      // The velocity at the step's end is no guide: a phase creeping over
      // the top often ends the step with v just below 0 after the noise
      // kick, and such a crossing, missed, left the escape unrecorded.
      const bool top_crossed = before[l] < 0.0 && lanes.force[l] > 0.0 && at_a_top(lanes.phi[l]);
      if (top_crossed && meter[l] < 0.5 * run.v_switch) {
        escape[l] = bias;
        crossed_at[l] = tau;
      }
      // Above Ic the well is gone: a junction still trapped escapes there.
      // One that crossed a top within 5 t_meter is on its way to the meter.
      if (bias >= 1.0 && !above_ic && meter[l] < 0.5 * run.v_switch &&
          !(tau - crossed_at[l] < 5.0 * run.t_meter))
        escape[l] = bias;
      const bool switched = meter[l] > run.v_switch;
      if (!switched && bias < run.i_stop) continue;
      done.push_back({lanes.trajectory[l], switched ? escape[l] : nan});
      const std::size_t last = lanes.size() - 1;
      meter[l] = meter[last];
      escape[l] = escape[last];
      crossed_at[l] = crossed_at[last];
      meter.pop_back();
      escape.pop_back();
      crossed_at.pop_back();
      lanes.remove(l);
    }
  }
  // In the order of the ramps.
  std::vector<double> by_ramp(block.count);
  for (const SwitchingEvent& e : done) by_ramp[e.ramp - block.first] = e.i_sw;
  for (std::uint64_t j = 0; j < block.count; ++j) emit({block.first + j, by_ramp[j]});
}

}  // namespace

void switching_ramps(const NormalizedParams& junction, const SwitchingSettings& run,
                     SwitchingSink& sink) {
  std::uint64_t next = 0;
  run_in_order<RampBlock, SwitchingEvent>(
      run.threads, std::size_t(4 * run.threads),
      [&]() -> std::optional<RampBlock> {
        if (next >= run.count) return std::nullopt;
        RampBlock block{next, std::min(ramps_per_job, run.count - next)};
        next += block.count;
        return block;
      },
      [&](const RampBlock& block, Emitter<SwitchingEvent>& emit) {
        ramp_block(junction, run, block, emit);
      },
      [&](const SwitchingEvent& e) { sink.event(e); });
}

}  // namespace jj
