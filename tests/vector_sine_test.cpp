// The deterministic vector sines: every path the processor has gives the bits
// of the plain-C path, on single arguments and along a whole run whose sines
// feed back into their arguments; the chosen path follows JJ_VECTOR_WIDTH.
// The phase sine in plain arithmetic: one value and lanes of every width
// alike, and a sine to 3 ulp.
#include "phase_sine.hpp"
#include "vector_sine.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace jj {
namespace {

constexpr VectorWidth all_widths[] = {VectorWidth::one, VectorWidth::sse2, VectorWidth::avx,
                                      VectorWidth::avx512};

std::vector<VectorWidth> available_widths() {
  std::vector<VectorWidth> widths;
  for (VectorWidth w : all_widths)
    if (vector_width_available(w)) widths.push_back(w);
  return widths;
}

// Arguments of every size and sign, with a count that leaves a tail at every width.
std::vector<double> arguments() {
  std::vector<double> x = {0.0, -0.0, 1e-310, -1e-310, 1e-8, M_PI, -M_PI, 2 * M_PI, 1e15,
                           -1e15, 1e22, -1e300, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(20261212);
  for (double scale : {1.0, 10.0, 1e3, 1e6, 1e9, 1e14, 1e100}) {
    std::uniform_real_distribution<double> uniform(-scale, scale);
    for (int i = 0; i < 3001; ++i) x.push_back(uniform(random));
  }
  return x;
}

// The bits, with every NaN alike (its payload is no result anyone reads).
std::uint64_t bits(double v) {
  return std::isnan(v) ? 0x7ff8000000000000 : std::bit_cast<std::uint64_t>(v);
}

TEST(VectorSine, EveryPathGivesThePlainBitsOnEveryArgument) {
  const std::vector<double> x = arguments();
  // sin and sincos differ in the last bit on some arguments: each against itself.
  std::vector<double> alone1(x.size()), s1(x.size()), c1(x.size()), u35_1(x.size());
  sin_lanes(VectorWidth::one, x.data(), alone1.data(), x.size());
  sin_lanes_u35(VectorWidth::one, x.data(), u35_1.data(), x.size());
  sincos_lanes(VectorWidth::one, x.data(), s1.data(), c1.data(), x.size());
  for (VectorWidth w : available_widths()) {
    std::vector<double> s(x.size()), c(x.size()), alone(x.size()), u35(x.size());
    sin_lanes(w, x.data(), alone.data(), x.size());
    sin_lanes_u35(w, x.data(), u35.data(), x.size());
    sincos_lanes(w, x.data(), s.data(), c.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      SCOPED_TRACE("width " + std::to_string(int(w)) + ", x = " + std::to_string(x[i]));
      ASSERT_EQ(bits(alone[i]), bits(alone1[i]));
      ASSERT_EQ(bits(s[i]), bits(s1[i]));
      ASSERT_EQ(bits(c[i]), bits(c1[i]));
      ASSERT_EQ(bits(u35[i]), bits(u35_1[i]));
    }
  }
}

// A sine, not some other function: within 1 ulp of the correctly rounded value
// (libm's, itself within 1 ulp) where the argument reduction is exact.
TEST(VectorSine, AgreesWithTheSineToAboutOneUlp) {
  const std::vector<double> x = arguments();
  std::vector<double> s(x.size()), c(x.size());
  sincos_lanes(x.data(), s.data(), c.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || std::abs(x[i]) > 1e15) continue;
    ASSERT_NEAR(s[i], std::sin(x[i]), 2.5e-16 * std::max(std::abs(s[i]), 1e-300) + 1e-300) << x[i];
    ASSERT_NEAR(c[i], std::cos(x[i]), 2.5e-16 * std::max(std::abs(c[i]), 1e-300) + 1e-300) << x[i];
  }
  std::vector<double> s35(x.size());
  sin_lanes_u35(x.data(), s35.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || std::abs(x[i]) > 1e15) continue;
    ASSERT_NEAR(s35[i], std::sin(x[i]), 8e-16 * std::max(std::abs(s35[i]), 1e-300) + 1e-300) << x[i];
  }
  EXPECT_TRUE(std::isnan(s[13]));  // sin(inf)
  EXPECT_TRUE(std::isnan(s[14]));  // sin(NaN)
}

// Eight driven pendulums phi'' + 0.1 phi' + sin(phi) = i + sin(0.7 t) by
// explicit Euler at h = 0.01 over 10^5 steps: every sine's bits feed the next
// argument, and most of the phases wind up to thousands of radians.
std::vector<double> pendulum_run(VectorWidth w) {
  constexpr std::size_t n = vector_block;
  VectorBlock phi{}, v{}, s{}, drive{};
  const double h = 0.01;
  for (int step = 0; step < 100000; ++step) {
    const double t = h * double(step);
    const double tt[1] = {0.7 * t};
    sin_lanes(w, tt, drive.data(), 1);
    sin_lanes(w, phi.data(), s.data(), n);
    for (std::size_t l = 0; l < n; ++l) {
      const double current = 0.3 * double(l) - 0.5;
      const double a = current + drive[0] - 0.1 * v[l] - s[l];
      phi[l] = phi[l] + h * v[l];
      v[l] = v[l] + h * a;
    }
  }
  std::vector<double> end(phi.begin(), phi.end());
  end.insert(end.end(), v.begin(), v.end());
  return end;
}

TEST(VectorSine, AWholeRunIsTheSameBitsOnEveryPath) {
  const std::vector<double> narrowest = pendulum_run(VectorWidth::one);
  EXPECT_GT(std::abs(narrowest[7]), 1000.0);  // a lane that winds
  for (VectorWidth w : available_widths()) {
    const std::vector<double> end = pendulum_run(w);
    for (std::size_t i = 0; i < end.size(); ++i)
      EXPECT_EQ(bits(end[i]), bits(narrowest[i])) << "width " << int(w) << ", value " << i;
  }
}

// ---- The phase sine -----------------------------------------------------------

// The arguments above, and phases densely over a turn with the fold's edges.
std::vector<double> phase_arguments() {
  std::vector<double> x = arguments();
  for (double edge : {M_PI / 2, -M_PI / 2, M_PI, -M_PI})
    for (double at = edge, step = 0; step < 4; ++step) {
      x.push_back(at);
      at = std::nextafter(at, 0.0);
    }
  for (int i = -200000; i <= 200000; ++i) x.push_back(M_PI * i / 200000.0);
  return x;
}

// phase_sin_lanes compiled for each instruction set, with the vectorizer on:
// how the accurate kernel compiles it.
#define JJ_PHASE_LANES(name, isa)                                                      \
  __attribute__((target(isa), optimize("tree-vectorize"))) void name(const double* x, \
                                                                    double* out,      \
                                                                    std::size_t n) {  \
    phase_sin_lanes(x, out, n);                                                       \
  }
JJ_PHASE_LANES(phase_lanes_sse2, "sse2")
JJ_PHASE_LANES(phase_lanes_avx2, "avx2")
JJ_PHASE_LANES(phase_lanes_avx512, "avx512f")
#undef JJ_PHASE_LANES

TEST(PhaseSine, OneValueAndLanesOfEveryWidthGiveTheSameBits) {
  const std::vector<double> x = phase_arguments();
  std::vector<double> lanes(x.size());
  struct Path {
    const char* name;
    void (*run)(const double*, double*, std::size_t);
    bool available;
  };
  const Path paths[] = {
      {"plain", phase_sin_lanes, true},
      {"sse2", phase_lanes_sse2, true},
      {"avx2", phase_lanes_avx2, __builtin_cpu_supports("avx2") != 0},
      {"avx512f", phase_lanes_avx512, __builtin_cpu_supports("avx512f") != 0},
  };
  for (const Path& path : paths) {
    if (!path.available) continue;
    path.run(x.data(), lanes.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(bits(lanes[i]), bits(phase_sin(x[i]))) << path.name << ", x = " << x[i];
  }
}

// Within 3 ulp of the sine on a turn (2.7 the worst of 2e7 random phases,
// near pi/2 where y + y z S(z) cancels; SLEEF's sine it replaces promised
// 3.5); beyond a turn the reduction by 2 pi adds up to 6e-16 (x - k 2 pi_hi
// is exact, the two smaller parts round once each).
TEST(PhaseSine, AgreesWithTheSineToThreeUlp) {
  for (double x : phase_arguments()) {
    if (!std::isfinite(x) || std::abs(x) > 1e9) continue;
    const long double exact = sinl(static_cast<long double>(x));
    const double ulp = std::nextafter(std::abs(double(exact)), INFINITY) - std::abs(double(exact));
    const double bound = 3 * ulp + (std::abs(x) <= M_PI ? 0.0 : 6e-16);
    ASSERT_LE(std::abs(static_cast<long double>(phase_sin(x)) - exact), bound) << x;
  }
  EXPECT_TRUE(std::isnan(phase_sin(INFINITY)));
  EXPECT_TRUE(std::isnan(phase_sin(NAN)));
}

// Run by ctest once as it is and once with JJ_VECTOR_WIDTH=1.
TEST(VectorSine, ThePathIsTheWidestAvailableUnderTheCap) {
  const char* cap_text = std::getenv("JJ_VECTOR_WIDTH");
  const int cap = cap_text ? std::atoi(cap_text) : 8;
  VectorWidth expected = VectorWidth::one;
  for (VectorWidth w : all_widths)
    if (int(w) <= cap && vector_width_available(w)) expected = w;
  EXPECT_EQ(vector_width(), expected);
  EXPECT_TRUE(vector_width_available(VectorWidth::sse2));  // every x86-64
}

}  // namespace
}  // namespace jj
