// Sweeps sampled per rf period: for every bias current of one or more
// interleaved upward sweeps the junction starts from rest with a fresh
// multistep history, runs through a transient of whole rf cycles and is
// recorded over whole rf cycles. The bifurcation diagram keeps the voltage
// once per rf period, the Lyapunov spectrum the two exponents of the flow.
#pragma once

#include "bookkeeping.hpp"
#include "integrators.hpp"
#include "normalized_model.hpp"
#include "rf_sampling.hpp"
#include "sweep_sink.hpp"
#include "sweeps.hpp"

namespace jj {

struct SampledSweepSettings {
  double h = 0;
  IntegrationMethod method = IntegrationMethod::runge_kutta4;
  int start_depth = adams3_start_depth;
  RfRecording rf;
  SweepPlan plan;
  Bookkeeping bookkeeping = Bookkeeping::faithful;
  int threads = 1;
  // The programs start every point from rest. With `carry`, each sweep starts
  // from rest and every point goes on from the state the one before left
  // (with a fresh history), in `direction`: a continuation that follows one
  // attractor across the currents.
  bool carry = false;
  SweepDirection direction = SweepDirection::up;
};

struct BifurcationSample {
  int sweep = 0;
  double I0 = 0;
  double v = 0;
};

// The voltage once every M mesh steps of the recording. Faithful: after
// recording steps 0, M, 2M, ... of the loop from T_tr while
// tau <= T_tr + T_rec. Accurate: at tau = T_tr + j M h, j = 0, 1, ...,
// within the recording.
void bifurcation(const NormalizedParams& junction, const SampledSweepSettings& run,
                 SweepSink<BifurcationSample>& sink);

struct LyapunovPoint {
  int sweep = 0;
  double I0 = 0;
  double lyap_phi = 0, lyap_v = 0;  // 1/rad
  double v_end = 0;  // the voltage the point ended at: a diverged run's is far beyond its bound
};

// Benettin's method: the tangent vectors along phi and v are integrated with
// the linearized equations and re-orthonormalized after every mesh step; the
// logarithms of their stretch factors over the recording, divided by T_rec,
// are the exponents. A transient of at least one mesh step aligns the
// vectors without counting. Faithful: the recording loop runs N_rec + 1
// steps (or N_rec) and is divided by N_rec h; accurate: N_rec steps.
void lyapunov(const NormalizedParams& junction, const SampledSweepSettings& run,
              SweepSink<LyapunovPoint>& sink);

}  // namespace jj
