#include "thermal_noise.hpp"

#include "vector_sine.hpp"

#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstring>

extern "C" {
struct NoisePair4 {
  __m256d x, y;
};
struct NoisePair8 {
  __m512d x, y;
};
__m256d Sleef_cinz_logd4_u35avx(__m256d);
__m512d Sleef_cinz_logd8_u35avx512fnofma(__m512d);
NoisePair4 Sleef_cinz_sincospid4_u35avx(__m256d);
NoisePair8 Sleef_cinz_sincospid8_u35avx512fnofma(__m512d);
}

namespace jj {
namespace {

// Box and Muller's transform of uniforms u (radius) and w (angle), in place
// of u: radius = sqrt(-2 ln u), and s, c = sin, cos(2 pi w) as sin, cos(pi 2w)
// (2w exact). SLEEF's deterministic 3.5-ulp functions on the path of
// vector_width(): the same bits on every path.
void transform_one(double* u, const double* w, double* s, double* c, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    u[i] = Sleef_cinz_logd1_u35purec(u[i]);
    const Sleef_double_2 r = Sleef_cinz_sincospid1_u35purec(2.0 * w[i]);
    s[i] = r.x;
    c[i] = r.y;
  }
}

void transform_sse2(double* u, const double* w, double* s, double* c, std::size_t n) {
  std::size_t i = 0;
  const __m128d two = _mm_set1_pd(2.0);
  for (; i + 2 <= n; i += 2) {
    _mm_storeu_pd(u + i, Sleef_cinz_logd2_u35sse2(_mm_loadu_pd(u + i)));
    const Sleef___m128d_2 r = Sleef_cinz_sincospid2_u35sse2(_mm_mul_pd(two, _mm_loadu_pd(w + i)));
    _mm_storeu_pd(s + i, r.x);
    _mm_storeu_pd(c + i, r.y);
  }
  transform_one(u + i, w + i, s + i, c + i, n - i);
}

__attribute__((target("avx"))) void transform_avx(double* u, const double* w, double* s,
                                                  double* c, std::size_t n) {
  std::size_t i = 0;
  const __m256d two = _mm256_set1_pd(2.0);
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(u + i, Sleef_cinz_logd4_u35avx(_mm256_loadu_pd(u + i)));
    const NoisePair4 r = Sleef_cinz_sincospid4_u35avx(_mm256_mul_pd(two, _mm256_loadu_pd(w + i)));
    _mm256_storeu_pd(s + i, r.x);
    _mm256_storeu_pd(c + i, r.y);
  }
  transform_sse2(u + i, w + i, s + i, c + i, n - i);
}

__attribute__((target("avx512f"))) void transform_avx512(double* u, const double* w, double* s,
                                                         double* c, std::size_t n) {
  std::size_t i = 0;
  const __m512d two = _mm512_set1_pd(2.0);
  for (; i + 8 <= n; i += 8) {
    _mm512_storeu_pd(u + i, Sleef_cinz_logd8_u35avx512fnofma(_mm512_loadu_pd(u + i)));
    const NoisePair8 r =
        Sleef_cinz_sincospid8_u35avx512fnofma(_mm512_mul_pd(two, _mm512_loadu_pd(w + i)));
    _mm512_storeu_pd(s + i, r.x);
    _mm512_storeu_pd(c + i, r.y);
  }
  transform_avx(u + i, w + i, s + i, c + i, n - i);
}

void transform(double* u, const double* w, double* s, double* c, std::size_t n) {
  switch (vector_width()) {
    case VectorWidth::avx512: transform_avx512(u, w, s, c, n); break;
    case VectorWidth::avx: transform_avx(u, w, s, c, n); break;
    case VectorWidth::sse2: transform_sse2(u, w, s, c, n); break;
    case VectorWidth::one: transform_one(u, w, s, c, n); break;
  }
}

// Philox4x32-10 of the counters (m, trajectories[i]) for i < n, written
// lane by lane in the rounds of r123::Philox4x32 (the tests compare the two)
// so that the compiler runs the lanes on vector units: integer arithmetic,
// the same bits at every width. The uniforms of words (0, 1) and (2, 3).
constexpr std::size_t chunk = 64;

__attribute__((target_clones("avx512f", "avx2", "default"))) void philox_uniforms(
    NoiseKey key, const std::uint64_t* trajectories, std::uint64_t m, double* u1, double* u2,
    std::size_t n) {
  std::uint32_t c0[chunk], c1[chunk], c2[chunk], c3[chunk];
  for (std::size_t i = 0; i < n; ++i) {
    c0[i] = std::uint32_t(m);
    c1[i] = std::uint32_t(m >> 32);
    c2[i] = std::uint32_t(trajectories[i]);
    c3[i] = std::uint32_t(trajectories[i] >> 32);
  }
  std::uint32_t k0 = key.seed, k1 = std::uint32_t(key.stream);
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      k0 += 0x9E3779B9u;
      k1 += 0xBB67AE85u;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t p0 = std::uint64_t(0xD2511F53u) * c0[i];
      const std::uint64_t p1 = std::uint64_t(0xCD9E8D57u) * c2[i];
      const std::uint32_t next0 = std::uint32_t(p1 >> 32) ^ c1[i] ^ k0;
      const std::uint32_t next2 = std::uint32_t(p0 >> 32) ^ c3[i] ^ k1;
      c1[i] = std::uint32_t(p1);
      c3[i] = std::uint32_t(p0);
      c0[i] = next0;
      c2[i] = next2;
    }
  }
  // r123::u01<double> of the 64-bit words, w 2^-64 + 2^-65: the word w as a
  // double is hi 2^32 + lo rounded once, as the conversion of w rounds it,
  // and the halves convert exactly on the vector units, where a 64-bit
  // conversion has no instruction before AVX-512DQ.
  constexpr double factor = 1.0 / 18446744073709551616.0, half_factor = 0.5 * factor;
  for (std::size_t i = 0; i < n; ++i) {
    u1[i] = (double(c1[i]) * 4294967296.0 + double(c0[i])) * factor + half_factor;
    u2[i] = (double(c3[i]) * 4294967296.0 + double(c2[i])) * factor + half_factor;
  }
}

}  // namespace

void normal_pairs(NoiseKey key, const std::uint64_t* trajectories, std::uint64_t m, double* even,
                  double* odd, std::size_t n) {
  double radius[chunk], angle[chunk], s[chunk], c[chunk];
  for (std::size_t at = 0; at < n; at += chunk) {
    const std::size_t count = n - at < chunk ? n - at : chunk;
    philox_uniforms(key, trajectories + at, m, radius, angle, count);
    transform(radius, angle, s, c, count);
    for (std::size_t i = 0; i < count; ++i) {
      const double r = std::sqrt(-2.0 * radius[i]);  // correctly rounded everywhere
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
