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

void transform(VectorWidth width, double* u, const double* w, double* s, double* c,
               std::size_t n) {
  switch (width) {
    case VectorWidth::avx512: transform_avx512(u, w, s, c, n); break;
    case VectorWidth::avx: transform_avx(u, w, s, c, n); break;
    case VectorWidth::sse2: transform_sse2(u, w, s, c, n); break;
    case VectorWidth::one: transform_one(u, w, s, c, n); break;
  }
}

// Philox4x32-10 of the counters (m, trajectories[i]) for i < n: the rounds of
// r123::Philox4x32 (the tests compare the two), on 32-bit words. Integer
// arithmetic: every path gives the same bits. Each round of each lane:
//   p0 = M0 c0, p1 = M1 c2 (32 x 32 -> 64 bits)
//   c0, c1, c2, c3 <- hi(p1) ^ c1 ^ k0, lo(p1), hi(p0) ^ c3 ^ k1, lo(p0)
// then the key (k0, k1) grows by the Weyl constants (W0, W1).
constexpr std::size_t chunk = 64;  // a multiple of 16
constexpr std::uint32_t philox_m0 = 0xD2511F53u, philox_m1 = 0xCD9E8D57u;
constexpr std::uint32_t philox_w0 = 0x9E3779B9u, philox_w1 = 0xBB67AE85u;

struct PhiloxWords {
  std::uint32_t c0[chunk], c1[chunk], c2[chunk], c3[chunk];
};

void philox_one(PhiloxWords& w, std::size_t from, std::size_t n, std::uint32_t k0,
                std::uint32_t k1) {
  for (std::size_t i = from; i < n; ++i) {
    std::uint32_t c0 = w.c0[i], c1 = w.c1[i], c2 = w.c2[i], c3 = w.c3[i];
    std::uint32_t key0 = k0, key1 = k1;
    for (int round = 0; round < 10; ++round) {
      if (round > 0) {
        key0 += philox_w0;
        key1 += philox_w1;
      }
      const std::uint64_t p0 = std::uint64_t(philox_m0) * c0;
      const std::uint64_t p1 = std::uint64_t(philox_m1) * c2;
      const std::uint32_t next0 = std::uint32_t(p1 >> 32) ^ c1 ^ key0;
      const std::uint32_t next2 = std::uint32_t(p0 >> 32) ^ c3 ^ key1;
      c1 = std::uint32_t(p1);
      c3 = std::uint32_t(p0);
      c0 = next0;
      c2 = next2;
    }
    w.c0[i] = c0, w.c1[i] = c1, w.c2[i] = c2, w.c3[i] = c3;
  }
}

// Four lanes a register. The vector multiply takes the even 32-bit words of
// its operands, so the odd ones are shifted down and multiplied apart; the
// halves of the eight products are then put back in their lanes' places.
void philox_sse2(PhiloxWords& w, std::size_t from, std::size_t n, std::uint32_t k0,
                 std::uint32_t k1) {
  const __m128i m0 = _mm_set1_epi32(int(philox_m0)), m1 = _mm_set1_epi32(int(philox_m1));
  const __m128i even = _mm_set1_epi64x(0xFFFFFFFF), odd = _mm_slli_epi64(even, 32);
  auto multiply = [&](__m128i x, __m128i m, __m128i& lo) {
    const __m128i pe = _mm_mul_epu32(x, m), po = _mm_mul_epu32(_mm_srli_epi64(x, 32), m);
    lo = _mm_or_si128(_mm_and_si128(pe, even), _mm_slli_epi64(po, 32));
    return _mm_or_si128(_mm_srli_epi64(pe, 32), _mm_and_si128(po, odd));  // hi
  };
  std::size_t i = from;
  for (; i + 4 <= n; i += 4) {
    auto at = [&](std::uint32_t* c) { return reinterpret_cast<__m128i*>(c + i); };
    __m128i c0 = _mm_loadu_si128(at(w.c0)), c1 = _mm_loadu_si128(at(w.c1)),
            c2 = _mm_loadu_si128(at(w.c2)), c3 = _mm_loadu_si128(at(w.c3));
    std::uint32_t key0 = k0, key1 = k1;
    for (int round = 0; round < 10; ++round) {
      if (round > 0) {
        key0 += philox_w0;
        key1 += philox_w1;
      }
      __m128i lo0, lo1;
      const __m128i hi0 = multiply(c0, m0, lo0), hi1 = multiply(c2, m1, lo1);
      c0 = _mm_xor_si128(_mm_xor_si128(hi1, c1), _mm_set1_epi32(int(key0)));
      c2 = _mm_xor_si128(_mm_xor_si128(hi0, c3), _mm_set1_epi32(int(key1)));
      c1 = lo1;
      c3 = lo0;
    }
    _mm_storeu_si128(at(w.c0), c0), _mm_storeu_si128(at(w.c1), c1);
    _mm_storeu_si128(at(w.c2), c2), _mm_storeu_si128(at(w.c3), c3);
  }
  philox_one(w, i, n, k0, k1);
}

// Sixteen lanes a register, the words put back by masked blends. GCC 12's
// AVX-512 shifts and multiplies start from _mm512_undefined_epi32(), which
// its own uninitialized-use check flags inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) inline __m512i multiply_avx512(__m512i x, __m512i m,
                                                                  __m512i& lo) {
  constexpr __mmask16 odd = 0xAAAA;
  const __m512i pe = _mm512_mul_epu32(x, m), po = _mm512_mul_epu32(_mm512_srli_epi64(x, 32), m);
  lo = _mm512_mask_blend_epi32(odd, pe, _mm512_slli_epi64(po, 32));
  return _mm512_mask_blend_epi32(odd, _mm512_srli_epi64(pe, 32), po);  // hi
}

// The lanes past the last whole register go to the narrower path.
__attribute__((target("avx512f"))) void philox_avx512(PhiloxWords& w, std::size_t n,
                                                      std::uint32_t k0, std::uint32_t k1) {
  const __m512i m0 = _mm512_set1_epi32(int(philox_m0)), m1 = _mm512_set1_epi32(int(philox_m1));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i c0 = _mm512_loadu_si512(w.c0 + i), c1 = _mm512_loadu_si512(w.c1 + i),
            c2 = _mm512_loadu_si512(w.c2 + i), c3 = _mm512_loadu_si512(w.c3 + i);
    std::uint32_t key0 = k0, key1 = k1;
    for (int round = 0; round < 10; ++round) {
      if (round > 0) {
        key0 += philox_w0;
        key1 += philox_w1;
      }
      __m512i lo0, lo1;
      const __m512i hi0 = multiply_avx512(c0, m0, lo0), hi1 = multiply_avx512(c2, m1, lo1);
      c0 = _mm512_xor_si512(_mm512_xor_si512(hi1, c1), _mm512_set1_epi32(int(key0)));
      c2 = _mm512_xor_si512(_mm512_xor_si512(hi0, c3), _mm512_set1_epi32(int(key1)));
      c1 = lo1;
      c3 = lo0;
    }
    _mm512_storeu_si512(w.c0 + i, c0), _mm512_storeu_si512(w.c1 + i, c1);
    _mm512_storeu_si512(w.c2 + i, c2), _mm512_storeu_si512(w.c3 + i, c3);
  }
  philox_sse2(w, i, n, k0, k1);
}

#pragma GCC diagnostic pop

void philox(VectorWidth width, PhiloxWords& w, std::size_t n, std::uint32_t k0, std::uint32_t k1) {
  switch (width) {
    case VectorWidth::avx512: philox_avx512(w, n, k0, k1); break;
    case VectorWidth::avx:  // AVX has no 256-bit integer arithmetic
    case VectorWidth::sse2: philox_sse2(w, 0, n, k0, k1); break;
    case VectorWidth::one: philox_one(w, 0, n, k0, k1); break;
  }
}

// r123::u01<double> of the 64-bit words (c1, c0) and (c3, c2), w 2^-64 +
// 2^-65: the word w as a double is hi 2^32 + lo rounded once, as the
// conversion of w rounds it, and the halves convert exactly on the vector
// units, where a 64-bit conversion has no instruction before AVX-512DQ.
__attribute__((target_clones("avx512f", "avx2", "default"))) void uniforms_of(
    const PhiloxWords& w, double* u1, double* u2, std::size_t n) {
  constexpr double factor = 1.0 / 18446744073709551616.0, half_factor = 0.5 * factor;
  for (std::size_t i = 0; i < n; ++i) {
    u1[i] = (double(w.c1[i]) * 4294967296.0 + double(w.c0[i])) * factor + half_factor;
    u2[i] = (double(w.c3[i]) * 4294967296.0 + double(w.c2[i])) * factor + half_factor;
  }
}

void philox_uniforms(VectorWidth width, NoiseKey key, const std::uint64_t* trajectories,
                     std::uint64_t m, double* u1, double* u2, std::size_t n) {
  // Whole registers of 16 lanes: the lanes past n (trajectory 0) are
  // computed and not read, cheaper than a narrower path for the rest.
  const std::size_t padded = (n + 15) / 16 * 16;
  PhiloxWords w;
  for (std::size_t i = 0; i < padded; ++i) {
    const std::uint64_t k = i < n ? trajectories[i] : 0;
    w.c0[i] = std::uint32_t(m);
    w.c1[i] = std::uint32_t(m >> 32);
    w.c2[i] = std::uint32_t(k);
    w.c3[i] = std::uint32_t(k >> 32);
  }
  philox(width, w, padded, key.seed, std::uint32_t(key.stream));
  uniforms_of(w, u1, u2, n);
}

}  // namespace

void normal_pairs(VectorWidth width, NoiseKey key, const std::uint64_t* trajectories,
                  std::uint64_t m, double* even, double* odd, std::size_t n) {
  double radius[chunk], angle[chunk], s[chunk], c[chunk];
  for (std::size_t at = 0; at < n; at += chunk) {
    const std::size_t count = n - at < chunk ? n - at : chunk;
    philox_uniforms(width, key, trajectories + at, m, radius, angle, count);
    transform(width, radius, angle, s, c, count);
    for (std::size_t i = 0; i < count; ++i) {
      const double r = std::sqrt(-2.0 * radius[i]);  // correctly rounded everywhere
      even[at + i] = r * c[i];
      odd[at + i] = r * s[i];
    }
  }
}

void normal_pairs(NoiseKey key, const std::uint64_t* trajectories, std::uint64_t m, double* even,
                  double* odd, std::size_t n) {
  normal_pairs(vector_width(), key, trajectories, m, even, odd, n);
}

double normal_at(NoiseKey key, std::uint64_t trajectory, std::uint64_t n) {
  double even = 0, odd = 0;
  normal_pairs(key, &trajectory, n / 2, &even, &odd, 1);
  return n % 2 == 0 ? even : odd;
}

}  // namespace jj
