// Compiled with the loop vectorizer on (engine/CMakeLists.txt): every loop
// over the lanes is whole vectors of independent lanes, which changes no bit
// (no reassociation, no contraction).
#include "accurate_lanes.hpp"
#include "phase_sine.hpp"
#include "run_control.hpp"

#include "vector_sine.hpp"

#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

namespace jj {

namespace {

// The double nearest pi and exactly twice it: a phase in [pi, 4 pi) minus
// two_pi (or in (-4 pi, -pi] plus it) is exact (Sterbenz), so the reduction
// adds no rounding; the reduced phase differs from the true one by the
// winding count times 2.4e-16, the gap between two_pi and 2 pi.
constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * std::numbers::pi;

// The kernel once for every instruction set, each in its own namespace: its
// loops over lanes compile to that set's vectors. The phase's sine is
// phase_sine.hpp's, one value behind a branch for a single trajectory (the
// shortest latency), selected lane by lane for lanes: the same bits.
template <std::size_t B>
inline void phase_sines(const double* x, double* out) {
  if constexpr (B == 1) {
    out[0] = phase_sin(x[0]);
  } else {
    phase_sin_lanes(x, out, B);
  }
}

namespace plain {
template <std::size_t B>
inline void sines(const double* x, double* out) {
  phase_sines<B>(x, out);
}
#include "accurate_lanes_kernel.inc"
}  // namespace plain

namespace sse2 {
template <std::size_t B>
inline void sines(const double* x, double* out) {
  phase_sines<B>(x, out);
}
#include "accurate_lanes_kernel.inc"
}  // namespace sse2

#pragma GCC push_options
#pragma GCC target("avx")
namespace avx {
template <std::size_t B>
inline void sines(const double* x, double* out) {
  phase_sines<B>(x, out);
}
#include "accurate_lanes_kernel.inc"
}  // namespace avx
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
template <std::size_t B>
inline void sines(const double* x, double* out) {
  phase_sines<B>(x, out);
}
#include "accurate_lanes_kernel.inc"
}  // namespace avx512
#pragma GCC pop_options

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
    sin_lanes_u35(table_.data(), table_.data(), table_.size());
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
  sin_lanes_u35(table_.data(), table_.data(), std::size_t(block));
  for (double& value : table_) value = I1_ * value;
}

AccurateLanes accurate_lane_means(const NormalizedParams& junction, double h,
                                  IntegrationMethod method, int start_depth,
                                  const AveragingSpans& spans, const AccurateLaneBatch& batch) {
  if (batch.count == 0) return {};
  switch (vector_width()) {
    case VectorWidth::avx512: return avx512::means(junction, h, method, start_depth, spans, batch);
    case VectorWidth::avx: return avx::means(junction, h, method, start_depth, spans, batch);
    case VectorWidth::sse2: return sse2::means(junction, h, method, start_depth, spans, batch);
    case VectorWidth::one: break;
  }
  return plain::means(junction, h, method, start_depth, spans, batch);
}

AccurateContinuousSweep::AccurateContinuousSweep(const NormalizedParams& junction, double h,
                                                 IntegrationMethod method, int start_depth,
                                                 const AveragingSpans& spans)
    : BetaC_(junction.BetaC), h_(h), method_(method), start_depth_(start_depth), spans_(spans),
      drive_(junction.I1, junction.Omega1, h) {}

double AccurateContinuousSweep::point(double I0) {
  const auto args = std::tie(BetaC_, I0, drive_, h_, method_, start_depth_, spans_, phi_, v_);
  switch (vector_width()) {
    case VectorWidth::avx512: return std::apply(avx512::continuous_point, args);
    case VectorWidth::avx: return std::apply(avx::continuous_point, args);
    case VectorWidth::sse2: return std::apply(sse2::continuous_point, args);
    case VectorWidth::one: break;
  }
  return std::apply(plain::continuous_point, args);
}

}  // namespace jj
