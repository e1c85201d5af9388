// Compiled with the loop vectorizer on (engine/CMakeLists.txt): every loop
// over the lanes is whole vectors of independent lanes, which changes no bit
// (no reassociation, no contraction).
#include "accurate_lanes.hpp"

#include <cmath>
#include <numbers>

namespace jj {

namespace {

constexpr std::size_t B = accurate_lane_count;
using L = AccurateLanes;

// The double nearest pi and exactly twice it: a phase in [pi, 4 pi) minus
// two_pi (or in (-4 pi, -pi] plus it) is exact (Sterbenz), so the reduction
// adds no rounding; the reduced phase differs from the true one by the
// winding count times 2.4e-16, the gap between two_pi and 2 pi.
constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * std::numbers::pi;

// dv/dtau = (I1 sin(Omega1 t) - sin(phi) - v + I0) / BetaC at the half-step
// time j h / 2, summed in the order of normalized_voltage_slope.
struct LaneModel {
  double BetaC;
  L I0;
  HalfStepDrive& drive;

  void voltage_slope(long long j, const L& phi, const L& v, L& out) const {
    L s;
    sin_lanes(phi.data(), s.data(), B);
    const double rf = drive(j);
    for (std::size_t l = 0; l < B; ++l) out[l] = (((rf - s[l]) - v[l]) + I0[l]) / BetaC;
  }
};

struct LaneState {
  L phi, v;
};

// Runge-Kutta from the half-step index j, forward (dj = 1, hh = h) or
// backward (dj = -1, hh = -h), as integrators/rk4.hpp: the phase slopes of
// the stages are the stage voltages.
void rk4(const LaneModel& m, long long j, int dj, LaneState& y, double hh) {
  const double h2 = hh * 0.5;
  const double h6 = hh * (1.0 / 6.0);
  L a1, a2, a3, a4, p1, v1, p2, v2, p3, v3;
  m.voltage_slope(j, y.phi, y.v, a1);
  for (std::size_t l = 0; l < B; ++l) {
    p1[l] = y.phi[l] + h2 * y.v[l];
    v1[l] = y.v[l] + h2 * a1[l];
  }
  m.voltage_slope(j + dj, p1, v1, a2);
  for (std::size_t l = 0; l < B; ++l) {
    p2[l] = y.phi[l] + h2 * v1[l];
    v2[l] = y.v[l] + h2 * a2[l];
  }
  m.voltage_slope(j + dj, p2, v2, a3);
  for (std::size_t l = 0; l < B; ++l) {
    p3[l] = y.phi[l] + hh * v2[l];
    v3[l] = y.v[l] + hh * a3[l];
  }
  m.voltage_slope(j + 2 * dj, p3, v3, a4);
  for (std::size_t l = 0; l < B; ++l) {
    y.phi[l] = y.phi[l] + h6 * (((2.0 * (v1[l] + v2[l])) + y.v[l]) + v3[l]);
    y.v[l] = y.v[l] + h6 * (((2.0 * (a2[l] + a3[l])) + a1[l]) + a4[l]);
  }
}

// The multistep memory of MultistepHistory, component by component.
struct LaneHistory {
  std::array<L, 6> Dphi{}, Dv{};
  LaneState previous{};
  ScaledSteps scaled{};
};

// multistep_start at step k0 (tau = k0 h): rows 1 .. depth from Runge-Kutta
// steps taken backward, y restored.
void start_history(const LaneModel& m, LaneHistory& hist, long long k0, LaneState& y, double h,
                   int depth) {
  hist.scaled = {h * (1.0 / 12.0), h * (1.0 / 24.0), h * (1.0 / 90.0), h * (1.0 / 720.0),
                 h * (1.0 / 1440.0)};
  const LaneState initial = y;
  for (int r = 1; r <= depth; ++r) {
    rk4(m, 2 * (k0 - (r - 1)), -1, y, -h);
    hist.Dphi[std::size_t(r)] = y.v;
    m.voltage_slope(2 * (k0 - r), y.phi, y.v, hist.Dv[std::size_t(r)]);
    if (r == 1 && depth == 5) hist.previous = y;
  }
  y = initial;
}

template <class W>
double row_sum(W weights, const std::array<L, 6>& D, std::size_t l) {
  return weighted_sum(weights, [&](std::size_t r) { return D[r][l]; });
}

template <class W>
double row_sum(W weights, double first, const std::array<L, 6>& D, std::size_t l) {
  return weighted_sum(weights, first, [&](std::size_t r) { return D[r][l]; });
}

void shift_rows(LaneHistory& hist, std::size_t depth) {
  for (std::size_t r = depth; r >= 1; --r) {
    hist.Dphi[r] = hist.Dphi[r - 1];
    hist.Dv[r] = hist.Dv[r - 1];
  }
}

template <class Method>
void adams_bashforth(const LaneModel& m, LaneHistory& hist, long long k, LaneState& y,
                     double scaled) {
  using W = typename Method::weights;
  hist.Dphi[0] = y.v;
  m.voltage_slope(2 * k, y.phi, y.v, hist.Dv[0]);
  for (std::size_t l = 0; l < B; ++l) {
    y.phi[l] = y.phi[l] + scaled * row_sum(W{}, hist.Dphi, l);
    y.v[l] = y.v[l] + scaled * row_sum(W{}, hist.Dv, l);
  }
  shift_rows(hist, W::size - 1);
}

template <class Method>
void adams_moulton(const LaneModel& m, LaneHistory& hist, long long k, LaneState& y,
                   double predictor_step, double corrector_step) {
  using P = typename Method::predictor;
  using C = typename Method::corrector;
  hist.Dphi[0] = y.v;
  m.voltage_slope(2 * k, y.phi, y.v, hist.Dv[0]);
  const LaneState start = y;
  for (std::size_t l = 0; l < B; ++l) {
    y.phi[l] = hist.previous.phi[l] + predictor_step * row_sum(P{}, hist.Dphi, l);
    y.v[l] = hist.previous.v[l] + predictor_step * row_sum(P{}, hist.Dv, l);
  }
  hist.previous = start;
  shift_rows(hist, P::size - 1);
  L slope_phi = y.v, slope_v;
  m.voltage_slope(2 * k + 2, y.phi, y.v, slope_v);
  for (std::size_t l = 0; l < B; ++l) {
    y.phi[l] = start.phi[l] + corrector_step * row_sum(C{}, slope_phi[l], hist.Dphi, l);
    y.v[l] = start.v[l] + corrector_step * row_sum(C{}, slope_v[l], hist.Dv, l);
  }
}

// The step from tau = k h of method M.
template <IntegrationMethod M>
void step(const LaneModel& m, LaneHistory& hist, long long k, LaneState& y, double h) {
  using enum IntegrationMethod;
  const ScaledSteps& s = hist.scaled;
  if constexpr (M == runge_kutta4) rk4(m, 2 * k, 1, y, h);
  if constexpr (M == adams3) adams_bashforth<AdamsBashforth3>(m, hist, k, y, s.h12);
  if constexpr (M == adams4) adams_bashforth<AdamsBashforth4>(m, hist, k, y, s.h24);
  if constexpr (M == adams_moulton5) adams_moulton<AdamsMoulton5>(m, hist, k, y, s.h90, s.h720);
  if constexpr (M == adams_moulton6) adams_moulton<AdamsMoulton6>(m, hist, k, y, s.h90, s.h1440);
}

// The phase back into [-pi, pi) after a step, the winding count keeping
// what was taken off; the predictor's previous state moves with it.
template <IntegrationMethod M>
void reduce_phase(LaneState& y, LaneHistory& hist, L& winding) {
  constexpr bool keeps_previous =
      M == IntegrationMethod::adams_moulton5 || M == IntegrationMethod::adams_moulton6;
  for (std::size_t l = 0; l < B; ++l) {
    const double turns = double(y.phi[l] >= pi) - double(y.phi[l] < -pi);
    y.phi[l] = y.phi[l] - turns * two_pi;
    if constexpr (keeps_previous) hist.previous.phi[l] = hist.previous.phi[l] - turns * two_pi;
    winding[l] = winding[l] + turns;
  }
}

template <IntegrationMethod M>
L window_means(const LaneModel& m, double h, int start_depth, const AveragingSpans& spans,
               LaneState y) {
  LaneHistory hist;
  if constexpr (M != IntegrationMethod::runge_kutta4) start_history(m, hist, 0, y, h, start_depth);
  L winding{};
  long long k = 0;
  for (; k < spans.N_tr; ++k) {
    step<M>(m, hist, k, y, h);
    reduce_phase<M>(y, hist, winding);
  }
  const LaneState start = y;
  const L start_winding = winding;
  for (; k < (long long)spans.N_tr + spans.N_avg; ++k) {
    step<M>(m, hist, k, y, h);
    reduce_phase<M>(y, hist, winding);
  }
  L mean;
  for (std::size_t l = 0; l < B; ++l)
    mean[l] = ((winding[l] - start_winding[l]) * two_pi + (y.phi[l] - start.phi[l]))
              / (double(spans.N_avg) * h);
  return mean;
}

}  // namespace

long long rf_period_steps(double Omega1, double h) {
  if (!(Omega1 > 0) || !(h > 0)) return 0;
  const double period = 2.0 * std::numbers::pi / Omega1;
  const double steps = std::round(period / h);
  if (!(steps >= 1 && steps <= 1e6)) return 0;
  return std::fabs(steps * h - period) <= 1e-13 * period ? (long long)steps : 0;
}

HalfStepDrive::HalfStepDrive(double I1, double Omega1, double h)
    : I1_(I1), Omega1_(Omega1), half_h_(0.5 * h), period_(2 * rf_period_steps(Omega1, h)) {
  if (period_ > 0) {
    table_.resize(std::size_t(period_));
    for (long long j = 0; j < period_; ++j) table_[std::size_t(j)] = Omega1_ * (double(j) * half_h_);
    sin_lanes(table_.data(), table_.data(), table_.size());
    for (double& value : table_) value = I1_ * value;
  } else {
    table_.resize(std::size_t(block));
    fill(0);
  }
}

void HalfStepDrive::fill(long long j) {
  first_ = (j >= 0) ? (j / block) * block : -((-j + block - 1) / block) * block;
  for (long long i = 0; i < block; ++i)
    table_[std::size_t(i)] = Omega1_ * (double(first_ + i) * half_h_);
  sin_lanes(table_.data(), table_.data(), std::size_t(block));
  for (double& value : table_) value = I1_ * value;
}

AccurateLanes accurate_lane_means(const NormalizedParams& junction, double h,
                                  IntegrationMethod method, int start_depth,
                                  const AveragingSpans& spans, const AccurateLaneBatch& batch) {
  HalfStepDrive drive(junction.I1, junction.Omega1, h);
  LaneModel model{junction.BetaC, batch.I0, drive};
  LaneState y{batch.phi0, batch.v0};
  // Lanes nobody asked for repeat the last point: they cost nothing on a
  // vector and stay as tame as it.
  for (std::size_t l = batch.count; l < B && batch.count > 0; ++l) {
    model.I0[l] = batch.I0[batch.count - 1];
    y.phi[l] = batch.phi0[batch.count - 1];
    y.v[l] = batch.v0[batch.count - 1];
  }
  using enum IntegrationMethod;
  switch (method) {
    case adams3: return window_means<adams3>(model, h, start_depth, spans, y);
    case adams4: return window_means<adams4>(model, h, start_depth, spans, y);
    case adams_moulton5: return window_means<adams_moulton5>(model, h, start_depth, spans, y);
    case adams_moulton6: return window_means<adams_moulton6>(model, h, start_depth, spans, y);
    case runge_kutta4: break;
  }
  return window_means<runge_kutta4>(model, h, start_depth, spans, y);
}

}  // namespace jj
