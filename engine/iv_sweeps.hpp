// IV characteristics: for every bias current of one or more interleaved
// sweeps, the junction integrated through a transient and its voltage
// averaged over a window, in normalized or physical units.
#pragma once

#include "bookkeeping.hpp"
#include "integrators.hpp"
#include "normalized_model.hpp"
#include "physical_model.hpp"
#include "sweep_sink.hpp"
#include "sweeps.hpp"
#include "voltage_average.hpp"

namespace jj {

enum class IvStart {
  random,      // every point from a random state, drawn in the order of the points
  continuous,  // every sweep from rest, each point from where the one before ended
  rest,        // every point from phi = v = 0
};
enum class IvSweepMode { up, up_and_down };

// What every IV run shares. The multistep start-up rebuilds the backward
// rows start_depth deep (5 for every method, 2 when only Runge-Kutta and
// Adams III are offered). `seed` seeds the random starts.
struct IvRunSettings {
  double h = 0;
  IntegrationMethod method = IntegrationMethod::runge_kutta4;
  int start_depth = deepest_start_depth;
  AveragingSpans spans;
  SweepPlan plan;
  IvStart start = IvStart::continuous;
  IvSweepMode sweep_mode = IvSweepMode::up;
  unsigned seed = 0;
  Bookkeeping bookkeeping = Bookkeeping::faithful;
  int threads = 1;
};

// One point of the characteristic: the mean voltage in units of the model
// (v = dphi/dtau) and the state the point started from when it was drawn or
// set (rest otherwise).
struct IvPoint {
  int sweep = 0;
  SweepDirection direction = SweepDirection::up;
  double I0 = 0;
  double v_mean = 0;
  double phi_start = 0, v_start = 0;
};

// BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau); junction.I0 is
// the bias the first multistep start-up sees. Faithful mean: the window's
// N_avg + 1 voltages times h / T_avg.
void normalized_iv(const NormalizedParams& junction, const IvRunSettings& run,
                   SweepSink<IvPoint>& sink);

// phi'' + phi' / sqrt(BetaC(phi')) + sin(phi) = I0 + I1 sin(Omega1 tau).
// Faithful mean: the window sum over N_avg going up, over T_avg times h going
// down.
void physical_iv(const PhysicalParams& junction, const IvRunSettings& run,
                 SweepSink<IvPoint>& sink);

}  // namespace jj
