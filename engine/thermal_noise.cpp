#include "thermal_noise.hpp"

#include "vector_sine.hpp"

#include <Random123/philox.h>
#include <Random123/uniform.hpp>
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstring>

extern "C" {
__m256d Sleef_cinz_logd4_u10avx(__m256d);
__m512d Sleef_cinz_logd8_u10avx512fnofma(__m512d);
}

namespace jj {
namespace {

constexpr double two_pi = 6.283185307179586;

// -2 ln(u) on the path of vector_width(), the same bits on every path.
void minus_two_log(double* u, std::size_t n);

void log_one(double* u, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) u[i] = Sleef_cinz_logd1_u10purec(u[i]);
}

void log_sse2(double* u, std::size_t n) {
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(u + i, Sleef_cinz_logd2_u10sse2(_mm_loadu_pd(u + i)));
  log_one(u + i, n - i);
}

__attribute__((target("avx"))) void log_avx(double* u, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(u + i, Sleef_cinz_logd4_u10avx(_mm256_loadu_pd(u + i)));
  log_sse2(u + i, n - i);
}

__attribute__((target("avx512f"))) void log_avx512(double* u, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm512_storeu_pd(u + i, Sleef_cinz_logd8_u10avx512fnofma(_mm512_loadu_pd(u + i)));
  log_avx(u + i, n - i);
}

void minus_two_log(double* u, std::size_t n) {
  switch (vector_width()) {
    case VectorWidth::avx512: log_avx512(u, n); break;
    case VectorWidth::avx: log_avx(u, n); break;
    case VectorWidth::sse2: log_sse2(u, n); break;
    case VectorWidth::one: log_one(u, n); break;
  }
  for (std::size_t i = 0; i < n; ++i) u[i] = -2.0 * u[i];
}

// The two uniforms of counter (m, trajectory), each from 64 bits.
void uniforms(NoiseKey key, std::uint64_t trajectory, std::uint64_t m, double& u1, double& u2) {
  using Philox = r123::Philox4x32;
  const Philox::key_type k = {{key.seed, std::uint32_t(key.stream)}};
  const Philox::ctr_type c = {{std::uint32_t(m), std::uint32_t(m >> 32),
                               std::uint32_t(trajectory), std::uint32_t(trajectory >> 32)}};
  const Philox::ctr_type r = Philox()(c, k);
  u1 = r123::u01<double>((std::uint64_t(r[1]) << 32) | r[0]);
  u2 = r123::u01<double>((std::uint64_t(r[3]) << 32) | r[2]);
}

}  // namespace

void normal_pairs(NoiseKey key, const std::uint64_t* trajectories, std::uint64_t m, double* even,
                  double* odd, std::size_t n) {
  constexpr std::size_t chunk = 64;
  double radius[chunk], angle[chunk], s[chunk], c[chunk];
  for (std::size_t at = 0; at < n; at += chunk) {
    const std::size_t count = n - at < chunk ? n - at : chunk;
    for (std::size_t i = 0; i < count; ++i) {
      uniforms(key, trajectories[at + i], m, radius[i], angle[i]);
      angle[i] = two_pi * angle[i];
    }
    minus_two_log(radius, count);
    sincos_lanes(angle, s, c, count);
    for (std::size_t i = 0; i < count; ++i) {
      const double r = std::sqrt(radius[i]);  // correctly rounded everywhere
      even[at + i] = r * c[i];
      odd[at + i] = r * s[i];
    }
  }
}

double normal_at(NoiseKey key, std::uint64_t trajectory, std::uint64_t n) {
  double even = 0, odd = 0;
  normal_pairs(key, &trajectory, n / 2, &even, &odd, 1);
  return n % 2 == 0 ? even : odd;
}

}  // namespace jj
