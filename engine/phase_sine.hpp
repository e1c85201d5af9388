// The sine of the accurate mode's phases, in plain double arithmetic.
//
// A continuous sweep is one trajectory whose every step waits on the sine of
// the step before, so the sine's latency is the sweep's speed: chained, one
// costs 17 ns with SLEEF's deterministic 3.5-ulp function and 13 ns with
// libm's, against 7 ns for this one, which knows that the accurate kernel
// keeps the phase within [-pi, pi) (a winding count keeps the turns).
//
//   x in [-pi, pi]:  y = x; otherwise y = x - 2 pi k, k = nearest(x / 2 pi),
//                    2 pi in three parts (Cody and Waite), k 2 pi exact in
//                    the first two for |x| < 1.7e9
//   fold to [-pi/2, pi/2]:  y > pi/2: y = (pi - y) + pi_lo;
//                           y < -pi/2: y = (-pi - y) - pi_lo
//                           (pi - y exact by Sterbenz's lemma)
//   sin y = y + y z S(z),  z = y^2,  S of degree 7, Chebyshev's fit of
//                          (sin y - y) / y^3 on [0, (pi/2)^2] (3.4e-19)
//   S by Estrin's scheme: three levels instead of Horner's seven.
//
// The same bits on every x86-64 at every vector width: only additions,
// subtractions, multiplications, comparisons and selections, each exactly
// rounded by IEEE 754, none contracted into a fused multiply-add (the build
// forbids it), no table and no library. tests/vector_sine_test.cpp compares
// the one-value form with the lanes of every width, and both with the sine:
// within 3 units in the last place on a turn (2.7 the worst measured, next to
// pi/2; SLEEF's 3.5-ulp sine, which this replaces, promised 3.5).
#pragma once

#include <cmath>
#include <cstddef>

namespace jj {

namespace phase_sine_detail {

inline constexpr double pi = 3.141592653589793, pi_lo = 1.2246467991473532e-16;
inline constexpr double half_pi = 1.5707963267948966;
inline constexpr double per_turn = 0.15915494309189535;  // 1 / (2 pi)
inline constexpr double turn_hi = 0x1.921fb5p+2, turn_mid = 0x1.110b46p-24,
                        turn_lo = 2.4492935982947064e-16;  // 2 pi = hi + mid + lo
inline constexpr double shifter = 6755399441055744.0;      // 1.5 2^52: adds, then
                                                           // takes off, to round

// The whole turns of x: 0 within [-pi, pi], else the nearest whole number of
// x / 2 pi. NaN and infinities give NaN.
inline double turns_out(double x, bool within) {
  const double nearest = (x * per_turn + shifter) - shifter;
  return within ? 0.0 : nearest;
}

inline double less_turns(double x, double k) {
  return ((x - k * turn_hi) - k * turn_mid) - k * turn_lo;
}

inline double folded_sine(double y) {
  y = y > half_pi ? (pi - y) + pi_lo : (y < -half_pi ? (-pi - y) - pi_lo : y);
  constexpr double s0 = -0.16666666666666666, s1 = 0.008333333333333316,
                   s2 = -0.00019841269841254974, s3 = 2.7557319219163234e-06,
                   s4 = -2.5052107616996182e-08, s5 = 1.6058977312464087e-10,
                   s6 = -7.643970296798572e-13, s7 = 2.7314447669863995e-15;
  const double z = y * y;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double S = ((s0 + s1 * z) + (s2 + s3 * z) * z2) + ((s4 + s5 * z) + (s6 + s7 * z) * z2) * z4;
  return y + (y * z) * S;
}

}  // namespace phase_sine_detail

// One value, the reduction behind a branch: a phase within [-pi, pi], the
// kernel's every step, never waits on it.
inline double phase_sin(double x) {
  using namespace phase_sine_detail;
  const bool within = std::fabs(x) <= pi;
  if (!within) [[unlikely]]
    x = less_turns(x, turns_out(x, within));
  return folded_sine(x);
}

// n values on vectors: the reduction left out when every phase is within a
// turn (the common case), else selected lane by lane, no branch in either
// loop. The same result as phase_sin, since with k = 0 the reduction gives x
// back exactly.
inline void phase_sin_lanes(const double* x, double* out, std::size_t n) {
  using namespace phase_sine_detail;
  int within = 1;
  for (std::size_t i = 0; i < n; ++i) within &= int(std::fabs(x[i]) <= pi);
  if (within) {
    for (std::size_t i = 0; i < n; ++i) out[i] = folded_sine(x[i]);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double k = turns_out(x[i], std::fabs(x[i]) <= pi);
    out[i] = folded_sine(less_turns(x[i], k));
  }
}

}  // namespace jj
