// Runs of the junction with thermal noise (langevin.hpp), accurate
// bookkeeping: whole steps, tau = n h from each point's or ramp's start.
// Every trajectory has its own number, and its noise depends on the seed,
// that number and the step alone, so the results are the same bits on any
// number of threads.
#pragma once

#include "iv_sweeps.hpp"
#include "langevin.hpp"
#include "parallel.hpp"
#include "trajectories.hpp"

#include <cstdint>
#include <vector>

namespace jj {

// The IV characteristic with noise of strength gamma, the noise of `seed`
// (run.seed keeps seeding the random starts). Trajectory numbers: point j of
// sweep k (its pass up, then down) is k * 2^32 + j. The method of `run` is
// not used: the integrator is BAOAB.
void noisy_normalized_iv(const NormalizedParams& junction, double gamma, std::uint32_t seed,
                         const IvRunSettings& run, SweepSink<IvPoint>& sink);

// One noisy trajectory (number 0) from `start`: the start, then a sample
// after every `every`-th step and after the recording's last, with the tau
// after the step; returns the mean voltage
// (phi(T_end) - phi(T_tr)) / T_avg when run.averaging, else 0.
double noisy_normalized_trace(const NormalizedParams& junction, double gamma, std::uint32_t seed,
                              JunctionState start, const TraceSettings& run,
                              TrajectorySink<TraceSample>& sink);

// The noisy trajectory number `trajectory` from `start`, sampled at
// tau = T_tr + j M h for j = 0 .. while within the recording (the accurate
// stroboscopic samples). A section is trajectory 0; point k of a bifurcation
// diagram is trajectory k, so each point has its own noise.
void noisy_normalized_stroboscopic(const NormalizedParams& junction, double gamma,
                                   std::uint32_t seed, std::uint64_t trajectory,
                                   JunctionState start, double h,
                                   const RfRecording& rf, TrajectorySink<StrobeSample>& sink);

// Switching currents: ramps of the bias I0 = i_start + ramp tau from the
// bottom of the well (phi = asin(i_start), v = 0), ramp k the trajectory k.
//
// The criterion is a voltmeter: the mean voltage vbar, relaxing to v with
// the time constant t_meter (vbar' = (v - vbar) / t_meter), and the junction
// has switched when vbar exceeds v_switch. The switching current is the bias
// when the phase last crossed a barrier top upward (the force
// I0 - sin(phi) turning from negative to positive in a step ending where
// cos(phi) < 0, which says the phase moved past the top, whatever the
// sign of v after the step's noise kick) while
// vbar was below v_switch / 2: the escape that led to the running state,
// not the moment the meter saw it; a junction still trapped when the bias
// reaches Ic (where the well vanishes), with no top crossed in the last
// 5 t_meter, escapes there. A ramp reaching i_stop
// unswitched gives NaN, and so would one switching with no such crossing
// seen (a meter already above v_switch / 2 before any escape). The junction is driven by the dc ramp alone.
struct SwitchingSettings {
  double gamma = 0;
  double h = 0;
  std::uint32_t seed = 0;
  double ramp = 0;  // dI0 / dtau
  double i_start = 0, i_stop = 0;
  double v_switch = 0, t_meter = 0;
  std::uint64_t count = 0;  // ramps
  int threads = 1;
};

struct SwitchingEvent {
  std::uint64_t ramp = 0;
  double i_sw = 0;
};

// Receives every ramp's result in the order of the ramps, on the calling
// thread; an exception from it abandons the run.
class SwitchingSink {
 public:
  virtual ~SwitchingSink() = default;
  virtual void event(const SwitchingEvent& e) = 0;
};

void switching_ramps(const NormalizedParams& junction, const SwitchingSettings& run,
                     SwitchingSink& sink);

}  // namespace jj
