// The noisy junction: the generator's bits, the integrator's equilibrium and
// weak order, and results that no grouping of the work can change.
#include "langevin.hpp"
#include "noisy_runs.hpp"
#include "thermal_noise.hpp"

#include <Random123/philox.h>
#include <Random123/uniform.hpp>
#include <gtest/gtest.h>
#include <sleef.h>

#include <cmath>
#include <vector>

namespace jj {
namespace {

// Box and Muller in plain C, one value at a time: what every path must give.
double reference_normal(NoiseKey key, std::uint64_t k, std::uint64_t n) {
  using Philox = r123::Philox4x32;
  const std::uint64_t m = n / 2;
  const Philox::ctr_type c = {{std::uint32_t(m), std::uint32_t(m >> 32), std::uint32_t(k),
                               std::uint32_t(k >> 32)}};
  const Philox::ctr_type r = Philox()(c, {{key.seed, std::uint32_t(key.stream)}});
  const double u1 = r123::u01<double>((std::uint64_t(r[1]) << 32) | r[0]);
  const double u2 = r123::u01<double>((std::uint64_t(r[3]) << 32) | r[2]);
  const double radius = std::sqrt(-2.0 * Sleef_cinz_logd1_u35purec(u1));
  const Sleef_double_2 sc = Sleef_cinz_sincospid1_u35purec(2.0 * u2);
  return n % 2 == 0 ? radius * sc.y : radius * sc.x;
}

TEST(ThermalNoise, NormalsAreTheCountersAloneOnEveryPath) {
  const NoiseKey key{12345u, NoiseStream::switching_ramps};
  // Trajectory numbers across both 32-bit halves, steps across a pair; 37
  // lanes fill two 16-lane registers, one of 4 and one lane alone.
  std::vector<std::uint64_t> k;
  for (std::uint64_t j = 0; j < 37; ++j) k.push_back(j * 0x9E3779B97F4A7C15ull);
  for (VectorWidth width : {VectorWidth::one, VectorWidth::sse2, VectorWidth::avx,
                            VectorWidth::avx512}) {
    if (!vector_width_available(width)) continue;
    for (std::uint64_t m : {0ull, 1ull, 0x1'0000'0003ull}) {
      std::vector<double> even(k.size()), odd(k.size());
      normal_pairs(width, key, k.data(), m, even.data(), odd.data(), k.size());
      for (std::size_t i = 0; i < k.size(); ++i) {
        EXPECT_EQ(even[i], reference_normal(key, k[i], 2 * m)) << int(width) << " " << i;
        EXPECT_EQ(odd[i], reference_normal(key, k[i], 2 * m + 1)) << int(width) << " " << i;
        EXPECT_EQ(normal_at(key, k[i], 2 * m + 1), odd[i]);
      }
    }
  }
  // Another seed or stream, another sequence.
  EXPECT_NE(normal_at({12346u, NoiseStream::switching_ramps}, 0, 0), normal_at(key, 0, 0));
  EXPECT_NE(normal_at({12345u, NoiseStream::traces}, 0, 0), normal_at(key, 0, 0));
}

TEST(ThermalNoise, NormalsHaveTheGaussianMoments) {
  const NoiseKey key{7u, NoiseStream::traces};
  const std::size_t n = 1 << 18;
  std::vector<std::uint64_t> k(n);
  for (std::size_t i = 0; i < n; ++i) k[i] = i;
  std::vector<double> a(n), b(n);
  normal_pairs(key, k.data(), 5, a.data(), b.data(), n);
  double m1 = 0, m2 = 0, m4 = 0, cross = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (double x : {a[i], b[i]}) {
      m1 += x;
      m2 += x * x;
      m4 += x * x * x * x;
    }
    cross += a[i] * b[i];
  }
  const double N = 2.0 * n;
  EXPECT_NEAR(m1 / N, 0.0, 5 / std::sqrt(N));
  EXPECT_NEAR(m2 / N, 1.0, 5 * std::sqrt(2 / N));
  EXPECT_NEAR(m4 / N, 3.0, 5 * std::sqrt(96 / N));
  EXPECT_NEAR(cross / n, 0.0, 5 / std::sqrt(double(n)));
}

// Equilibrium averages at I0 = 0 over `lanes` trajectories of `steps` steps
// after a transient of a tenth as many.
struct Equilibrium {
  double v2 = 0, cos_phi = 0;
};

Equilibrium equilibrium(double beta_c, double gamma, double h, std::size_t lanes, long steps,
                        std::uint32_t seed) {
  LangevinEnsemble e(NormalizedParams{beta_c, 0.0, 0.0, 0.0},
                     LangevinSettings{gamma, h, NoiseKey{seed, NoiseStream::traces}});
  for (std::size_t l = 0; l < lanes; ++l) e.add(l, 0.0, 0.0, 0.0);
  e.prime(0);
  std::uint64_t n = 0;
  for (long s = 0; s < steps / 10; ++s) e.step(n++);
  Equilibrium sum;
  for (long s = 0; s < steps; ++s) {
    e.step(n++);
    for (std::size_t l = 0; l < lanes; ++l) {
      sum.v2 += e.v[l] * e.v[l];
      sum.cos_phi += std::cos(e.phi[l]);
    }
  }
  const double N = double(lanes) * double(steps);
  return {sum.v2 / N, sum.cos_phi / N};
}

double boltzmann_cos(double gamma) {
  return std::cyl_bessel_i(1.0, 1.0 / gamma) / std::cyl_bessel_i(0.0, 1.0 / gamma);
}

// Equipartition and Boltzmann's phase distribution, each within four
// standard errors (correlated samples: the spread of independent lanes).
TEST(Langevin, EquilibriumIsEquipartitionAndBoltzmann) {
  struct Case {
    double beta_c, gamma;
  };
  for (const Case c : {Case{1.0, 0.5}, Case{10.0, 0.1}, Case{0.2, 1.0}}) {
    const double h = 0.02 * std::sqrt(c.beta_c);
    const Equilibrium got = equilibrium(c.beta_c, c.gamma, h, 64, 200000, 3u);
    EXPECT_NEAR(got.v2 * c.beta_c / c.gamma, 1.0, 0.01) << c.beta_c << " " << c.gamma;
    EXPECT_NEAR(got.cos_phi, boltzmann_cos(c.gamma), 0.01) << c.beta_c << " " << c.gamma;
  }
}

// Weak order 2: the error of <v^2> (BetaC 1, gamma 0.5) falls by 4 when h
// halves (-11 %, -2.8 %, -0.65 % at h = 0.8, 0.4, 0.2; the statistical
// error is about 0.2 %).
TEST(Langevin, EquilibriumErrorFallsAsTheSquareOfTheStep) {
  std::vector<double> error;
  for (double h : {0.8, 0.4, 0.2}) {
    const Equilibrium got = equilibrium(1.0, 0.5, h, 64, long(20000 / h), 1u);
    error.push_back(std::abs(got.v2 / 0.5 - 1.0));
  }
  EXPECT_NEAR(std::log2(error[0] / error[1]), 2.0, 0.25);
  EXPECT_NEAR(std::log2(error[1] / error[2]), 2.0, 0.4);
}

struct Ramps final : SwitchingSink {
  std::vector<SwitchingEvent> events;
  void event(const SwitchingEvent& e) override { events.push_back(e); }
};

std::vector<double> switching(const SwitchingSettings& run) {
  Ramps got;
  switching_ramps(NormalizedParams{10.0, 0.0, 0.0, 0.0}, run, got);
  std::vector<double> i_sw;
  for (std::size_t j = 0; j < got.events.size(); ++j) {
    EXPECT_EQ(got.events[j].ramp, j);
    i_sw.push_back(got.events[j].i_sw);
  }
  return i_sw;
}

// Every ramp switches below Ic and above the retrapping current; a ramp
// that cannot reach the running state gives NaN; threads change no bit.
TEST(Switching, RampsSwitchBelowIcAndTheSameOnAnyThreads) {
  SwitchingSettings run;
  run.gamma = 0.02;
  run.h = 0.1;
  run.seed = 9;
  run.ramp = 1e-3;
  run.i_start = 0.5;
  run.i_stop = 1.5;
  run.v_switch = 0.3;
  run.t_meter = 20;
  run.count = 70;  // three jobs, the last one short
  run.threads = 1;
  const std::vector<double> one = switching(run);
  ASSERT_EQ(one.size(), 70u);
  for (double i : one) {
    EXPECT_GT(i, 0.6);
    EXPECT_LE(i, 1.0 + run.ramp * run.h);
  }
  run.threads = 3;
  const std::vector<double> three = switching(run);
  for (std::size_t j = 0; j < one.size(); ++j) EXPECT_EQ(one[j], three[j]);
  run.count = 3;
  run.i_stop = 0.55;
  for (double i : switching(run)) EXPECT_TRUE(std::isnan(i));
}

struct IvPoints final : SweepSink<IvPoint> {
  std::vector<IvPoint> points;
  void point(const IvPoint& p) override { points.push_back(p); }
};

// Noise rounds the IV: the zero-voltage state of a noisy overdamped junction
// creeps (phase diffusion) below Ic, and threads change no bit, whatever the start.
TEST(NoisyIv, PhaseDiffusionBelowIcAndTheSameOnAnyThreads) {
  for (IvStart start : {IvStart::random, IvStart::continuous}) {
    IvRunSettings run;
    run.h = 0.05;
    run.spans = averaging_spans(200.0, 20.0, run.h);
    run.plan = SweepPlan{0.6, 0.9, 0.1, 2, {}};
    run.start = start;
    run.seed = 5;
    run.bookkeeping = Bookkeeping::accurate;
    std::vector<std::vector<IvPoint>> by_threads;
    for (int threads : {1, 2}) {
      run.threads = threads;
      IvPoints got;
      noisy_normalized_iv(NormalizedParams{0.5, 0.0, 0.0, 0.0}, 0.2, 11u, run, got);
      by_threads.push_back(got.points);
    }
    ASSERT_EQ(by_threads[0].size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) {
      EXPECT_EQ(by_threads[0][j].v_mean, by_threads[1][j].v_mean);
      EXPECT_EQ(by_threads[0][j].I0, by_threads[1][j].I0);
    }
    EXPECT_GT(by_threads[0][3].v_mean, 0.02);  // I0 = 0.9 creeps
  }
}

// A lane's bits are its own: alone or among others, in any place.
TEST(Langevin, ALaneIsTheSameAloneAndInAnEnsemble) {
  const NormalizedParams junction{2.0, 0.0, 0.7, 0.4};
  const LangevinSettings noise{0.05, 0.05, NoiseKey{4u, NoiseStream::iv_points}};
  LangevinEnsemble all(junction, noise), one(junction, noise);
  for (std::uint64_t k = 0; k < 11; ++k) all.add(100 + k, 0.1 * double(k), 0.3, -0.2);
  one.add(105, 0.5, 0.3, -0.2);
  all.prime(0);
  one.prime(0);
  for (std::uint64_t n = 0; n < 1001; ++n) {
    all.step(n);
    one.step(n);
    if (n == 500) all.remove(2);  // lane 5 keeps its place, the last one moves
  }
  std::size_t at = 0;
  while (all.trajectory[at] != 105) ++at;
  EXPECT_EQ(all.phi[at], one.phi[0]);
  EXPECT_EQ(all.v[at], one.v[0]);
}

}  // namespace
}  // namespace jj
