// Deterministic vector sines: the widest path the processor has (AVX-512,
// AVX, SSE2 or plain C), chosen once at run time, each giving the same bits
// as every other on every argument, on every x86-64. They are SLEEF's
// "cinz" functions (1-ulp accuracy), which share one algorithm in plain
// arithmetic without fused multiply-add at every width. So a result computed
// on vector lanes never depends on the processor that computed it.
//
// The environment variable JJ_VECTOR_WIDTH caps the width: 1 forces the
// plain-C path, 2 SSE2, 4 AVX; unset (or 8) the widest available. It is read
// once, on the first call.
//
// Not libm's sine: the programs and the faithful mode keep libm's bits.
#pragma once

#include <array>
#include <cstddef>

namespace jj {

// The width of one call to the vector functions, in doubles.
enum class VectorWidth : int { one = 1, sse2 = 2, avx = 4, avx512 = 8 };

// The block that callers with fixed-size lanes use: as wide as the widest
// path, so the grouping of values never depends on the processor.
inline constexpr std::size_t vector_block = 8;
using VectorBlock = std::array<double, vector_block>;

// Whether this processor (and its operating system) runs the path.
bool vector_width_available(VectorWidth width);

// The path of sin_lanes: the widest available, capped by JJ_VECTOR_WIDTH.
VectorWidth vector_width();

// out[i] = sin(x[i]) for i < n, on the path of vector_width(). x and out may
// be the same array; they need no alignment.
void sin_lanes(const double* x, double* out, std::size_t n);

// s[i] = sin(x[i]) and c[i] = cos(x[i]) for i < n, on the same path.
void sincos_lanes(const double* x, double* s, double* c, std::size_t n);

// The same with SLEEF's 3.5-ulp deterministic sine, about twice as fast:
// what the integrators' lanes use, whose own error is far larger.
void sin_lanes_u35(const double* x, double* out, std::size_t n);

inline void sin_lanes(const VectorBlock& x, VectorBlock& out) {
  sin_lanes(x.data(), out.data(), vector_block);
}

// The same on a given path, which must be available: for the tests and
// benchmarks that compare the paths.
void sin_lanes(VectorWidth width, const double* x, double* out, std::size_t n);
void sincos_lanes(VectorWidth width, const double* x, double* s, double* c, std::size_t n);
void sin_lanes_u35(VectorWidth width, const double* x, double* out, std::size_t n);

}  // namespace jj
