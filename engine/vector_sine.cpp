// Each path is compiled for its instruction set alone (a target attribute),
// so the rest of the engine keeps the baseline x86-64 code, and the function
// pointers are chosen once from what the processor reports.
#include "vector_sine.hpp"

#include <immintrin.h>
#include <sleef.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

// sleef.h declares its AVX and AVX-512 functions only where the whole file is
// compiled for them; here only their callers are. The same declarations:
extern "C" {
// The pair SLEEF's vector sincos returns: x holds the sines and y the cosines, which is how the
// sincos paths below read them.
struct SleefPair4 {
  __m256d x, y;
};
struct SleefPair8 {
  __m512d x, y;
};
__m256d Sleef_cinz_sind4_u10avx(__m256d);
__m256d Sleef_cinz_sind4_u35avx(__m256d);
__m512d Sleef_cinz_sind8_u35avx512fnofma(__m512d);
SleefPair4 Sleef_cinz_sincosd4_u10avx(__m256d);
__m512d Sleef_cinz_sind8_u10avx512fnofma(__m512d);
SleefPair8 Sleef_cinz_sincosd8_u10avx512fnofma(__m512d);
}

namespace jj {

namespace {

using SinFn = void (*)(const double*, double*, std::size_t);
using SinCosFn = void (*)(const double*, double*, double*, std::size_t);

// Whole vectors of W values, then the tail through one zero-padded vector:
// each lane's result depends on its own argument alone.
template <std::size_t W, class Vector>
void by_vectors(const double* x, std::size_t n, Vector&& vector) {
  std::size_t i = 0;
  // i + W <= n keeps every whole vector inside x. For n = 11 and W = 4 the vectors start at 0 and
  // 4, and the tail holds x[8..10]. With n = 0 nothing is called.
  for (; i + W <= n; i += W) vector(x + i, i, W);
  if (i < n) {
    // Zeros fill the unused lanes so that the full-width load reads defined values. count = n - i
    // tells the callback to keep only the real lanes.
    double tail[W] = {};
    std::memcpy(tail, x + i, (n - i) * sizeof(double));
    vector(tail, i, n - i);
  }
}

// The first `count` results of a vector of W into `to`: a copy of constant
// size for a whole vector, which the compiler turns into a store, and a call
// only for the tail (a call for every vector took a twentieth of a noisy step).
template <std::size_t W>
inline void copy_lanes(double* to, const double* from, std::size_t count) {
  if (count == W) {
    std::memcpy(to, from, W * sizeof(double));
  } else {
    std::memcpy(to, from, count * sizeof(double));
  }
}

// The width-one path, taken when no vector width qualifies or the cap is 1: one scalar call per
// element.
void sin_one(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Sleef_cinz_sind1_u10purec(x[i]);
}

void sincos_one(const double* x, double* s, double* c, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Sleef_double_2 r = Sleef_cinz_sincosd1_u10purec(x[i]);
    s[i] = r.x;
    c[i] = r.y;
  }
}

void sin35_one(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Sleef_cinz_sind1_u35purec(x[i]);
}

void sin35_sse2(const double* x, double* out, std::size_t n) {
  by_vectors<2>(x, n, [&](const double* v, std::size_t at, std::size_t count) {
    double r[2];
    // Loads and stores are unaligned, so x and out need no alignment. Each whole vector is read
    // before any of its lanes is written, which is what lets x and out be one array.
    _mm_storeu_pd(r, Sleef_cinz_sind2_u35sse2(_mm_loadu_pd(v)));
    // Results pass through the local r, so a tail writes only its `count` lanes and never past
    // out[n - 1].
    copy_lanes<2>(out + at, r, count);
  });
}

__attribute__((target("avx"))) void sin35_avx(const double* x, double* out, std::size_t n) {
  // The lambda is a function of its own, so it carries the target attribute too. Without it, the
  // AVX intrinsics inside could not be compiled in baseline code.
  by_vectors<4>(x, n, [&](const double* v, std::size_t at, std::size_t count)
                          __attribute__((target("avx"))) {
    double r[4];
    _mm256_storeu_pd(r, Sleef_cinz_sind4_u35avx(_mm256_loadu_pd(v)));
    copy_lanes<4>(out + at, r, count);
  });
}

__attribute__((target("avx512f"))) void sin35_avx512(const double* x, double* out,
                                                     std::size_t n) {
  by_vectors<8>(x, n, [&](const double* v, std::size_t at, std::size_t count)
                          __attribute__((target("avx512f"))) {
    double r[8];
    // The nofma variant, as in every AVX-512 call here, keeps fused multiply-add out of the
    // arithmetic.
    _mm512_storeu_pd(r, Sleef_cinz_sind8_u35avx512fnofma(_mm512_loadu_pd(v)));
    copy_lanes<8>(out + at, r, count);
  });
}

void sin_sse2(const double* x, double* out, std::size_t n) {
  by_vectors<2>(x, n, [&](const double* v, std::size_t at, std::size_t count) {
    double r[2];
    _mm_storeu_pd(r, Sleef_cinz_sind2_u10sse2(_mm_loadu_pd(v)));
    copy_lanes<2>(out + at, r, count);
  });
}

void sincos_sse2(const double* x, double* s, double* c, std::size_t n) {
  by_vectors<2>(x, n, [&](const double* v, std::size_t at, std::size_t count) {
    double rs[2], rc[2];
    // One call yields both results; each is stored and copied by lanes like the sine alone.
    const Sleef___m128d_2 r = Sleef_cinz_sincosd2_u10sse2(_mm_loadu_pd(v));
    _mm_storeu_pd(rs, r.x);
    _mm_storeu_pd(rc, r.y);
    copy_lanes<2>(s + at, rs, count);
    copy_lanes<2>(c + at, rc, count);
  });
}

__attribute__((target("avx"))) void sin_avx(const double* x, double* out, std::size_t n) {
  by_vectors<4>(x, n, [&](const double* v, std::size_t at, std::size_t count)
                          __attribute__((target("avx"))) {
    double r[4];
    _mm256_storeu_pd(r, Sleef_cinz_sind4_u10avx(_mm256_loadu_pd(v)));
    copy_lanes<4>(out + at, r, count);
  });
}

__attribute__((target("avx"))) void sincos_avx(const double* x, double* s, double* c,
                                                std::size_t n) {
  by_vectors<4>(x, n, [&](const double* v, std::size_t at, std::size_t count)
                          __attribute__((target("avx"))) {
    double rs[4], rc[4];
    const SleefPair4 r = Sleef_cinz_sincosd4_u10avx(_mm256_loadu_pd(v));
    _mm256_storeu_pd(rs, r.x);
    _mm256_storeu_pd(rc, r.y);
    copy_lanes<4>(s + at, rs, count);
    copy_lanes<4>(c + at, rc, count);
  });
}

__attribute__((target("avx512f"))) void sin_avx512(const double* x, double* out, std::size_t n) {
  by_vectors<8>(x, n, [&](const double* v, std::size_t at, std::size_t count)
                          __attribute__((target("avx512f"))) {
    double r[8];
    _mm512_storeu_pd(r, Sleef_cinz_sind8_u10avx512fnofma(_mm512_loadu_pd(v)));
    copy_lanes<8>(out + at, r, count);
  });
}

__attribute__((target("avx512f"))) void sincos_avx512(const double* x, double* s, double* c,
                                                      std::size_t n) {
  by_vectors<8>(x, n, [&](const double* v, std::size_t at, std::size_t count)
                          __attribute__((target("avx512f"))) {
    double rs[8], rc[8];
    const SleefPair8 r = Sleef_cinz_sincosd8_u10avx512fnofma(_mm512_loadu_pd(v));
    _mm512_storeu_pd(rs, r.x);
    _mm512_storeu_pd(rc, r.y);
    copy_lanes<8>(s + at, rs, count);
    copy_lanes<8>(c + at, rc, count);
  });
}

// The three entry points of one width, chosen together so that sin, sincos and the 3.5-ulp sine
// always run on the same path.
struct Path {
  SinFn sin;
  SinCosFn sincos;
  SinFn sin35;
};

// Makes no availability check: the explicit-width functions rely on the caller having checked
// vector_width_available.
Path path_of(VectorWidth width) {
  switch (width) {
    case VectorWidth::avx512: return {sin_avx512, sincos_avx512, sin35_avx512};
    case VectorWidth::avx: return {sin_avx, sincos_avx, sin35_avx};
    case VectorWidth::sse2: return {sin_sse2, sincos_sse2, sin35_sse2};
    // VectorWidth::one, and any value outside the enum, falls through to the plain-C path.
    case VectorWidth::one: break;
  }
  return {sin_one, sincos_one, sin35_one};
}

// JJ_VECTOR_WIDTH as a cap in doubles; anything else leaves no cap.
int width_cap() {
  const char* text = std::getenv("JJ_VECTOR_WIDTH");
  if (text == nullptr) return 8;
  const std::string_view value(text);
  // Only the exact strings 1, 2 and 4 cap the width. 8, an empty value or anything else leaves the
  // cap at 8.
  if (value == "1") return 1;
  if (value == "2") return 2;
  if (value == "4") return 4;
  return 8;
}

VectorWidth chosen_width() {
  const int cap = width_cap();
  // Widest first. With JJ_VECTOR_WIDTH=4 on a processor with AVX-512, avx512 is skipped since 8 >
  // 4, and avx is taken if available. With a cap of 1 no vector width qualifies.
  for (VectorWidth w : {VectorWidth::avx512, VectorWidth::avx, VectorWidth::sse2})
    if (int(w) <= cap && vector_width_available(w)) return w;
  return VectorWidth::one;
}

const Path& chosen_path() {
  // A function-local static is initialized once, even under concurrent first calls. So the
  // environment is read and the pointers are fixed on the first call of any lane function.
  static const Path path = path_of(vector_width());
  return path;
}

}  // namespace

bool vector_width_available(VectorWidth width) {
  switch (width) {
    // Asks the compiler builtin which features the running processor reports.
    case VectorWidth::avx512: return __builtin_cpu_supports("avx512f");
    case VectorWidth::avx: return __builtin_cpu_supports("avx");
    case VectorWidth::sse2: return __builtin_cpu_supports("sse2");
    case VectorWidth::one: break;
  }
  // The plain-C path needs no feature, so width one is always available.
  return true;
}

VectorWidth vector_width() {
  // Cached the same way; chosen_path() derives from this value, so the two always agree.
  static const VectorWidth width = chosen_width();
  return width;
}

void sin_lanes(const double* x, double* out, std::size_t n) { chosen_path().sin(x, out, n); }

void sincos_lanes(const double* x, double* s, double* c, std::size_t n) {
  chosen_path().sincos(x, s, c, n);
}

void sin_lanes_u35(const double* x, double* out, std::size_t n) { chosen_path().sin35(x, out, n); }

void sin_lanes_u35(VectorWidth width, const double* x, double* out, std::size_t n) {
  // The explicit-width entry points resolve path_of on every call and bypass both the cached
  // choice and JJ_VECTOR_WIDTH.
  path_of(width).sin35(x, out, n);
}

void sin_lanes(VectorWidth width, const double* x, double* out, std::size_t n) {
  path_of(width).sin(x, out, n);
}

void sincos_lanes(VectorWidth width, const double* x, double* s, double* c, std::size_t n) {
  path_of(width).sincos(x, s, c, n);
}

}  // namespace jj
