#include "langevin.hpp"

#include "vector_sine.hpp"

#include <cmath>

namespace jj {
namespace {

// The loops of a step over plain arrays that alias nothing, compiled for the
// widest vectors the processor has: lane by lane arithmetic, the same bits at
// every width (no contraction into fused multiply-adds). Through the
// ensemble's vectors the compiler reloaded the constants at every lane and
// kept the loops scalar, a seventh of a switching ramp's time.

// B, A, O, A: the first kick, the drift, the friction and noise, the drift;
// force_before keeps the force of the first kick.
__attribute__((target_clones("avx512f", "avx2", "default"))) void kick_drift_damp_drift(
    double* __restrict phi, double* __restrict v, double* __restrict force_before,
    const double* __restrict force, const double* __restrict xi, std::size_t n, double half_kick,
    double half_h, double damping, double kick) {
  for (std::size_t l = 0; l < n; ++l) {
    force_before[l] = force[l];
    double u = v[l] + half_kick * force[l];
    const double x = phi[l] + half_h * u;
    u = damping * u + kick * xi[l];
    phi[l] = x + half_h * u;
    v[l] = u;
  }
}

// F = I1 sin(Omega1 tau) - sin(phi) + I0 + ramp tau.
__attribute__((target_clones("avx512f", "avx2", "default"))) void force_of(
    double* __restrict force, const double* __restrict sines, const double* __restrict I0,
    std::size_t n, double drive, double swept) {
  for (std::size_t l = 0; l < n; ++l) force[l] = (drive - sines[l]) + (I0[l] + swept);
}

// B: the second kick.
__attribute__((target_clones("avx512f", "avx2", "default"))) void kick(
    double* __restrict v, const double* __restrict force, std::size_t n, double half_kick) {
  for (std::size_t l = 0; l < n; ++l) v[l] = v[l] + half_kick * force[l];
}

}  // namespace

LangevinEnsemble::LangevinEnsemble(const NormalizedParams& junction,
                                   const LangevinSettings& settings, double ramp)
    : junction_(junction), settings_(settings), ramp_(ramp) {
  const double h = settings.h, beta_c = junction.BetaC;
  half_kick_ = h / (2.0 * beta_c);
  half_h_ = 0.5 * h;
  damping_ = std::exp(-h / beta_c);
  kick_ = std::sqrt((1.0 - damping_ * damping_) * settings.gamma / beta_c);
}

void LangevinEnsemble::add(std::uint64_t k, double bias, double phi0, double v0) {
  trajectory.push_back(k);
  I0.push_back(bias);
  phi.push_back(phi0);
  v.push_back(v0);
  force.push_back(0.0);
  force_before.push_back(0.0);
}

void LangevinEnsemble::remove(std::size_t l) {
  const std::size_t last = size() - 1;
  trajectory[l] = trajectory[last];
  I0[l] = I0[last];
  phi[l] = phi[last];
  v[l] = v[last];
  force[l] = force[last];
  force_before[l] = force_before[last];
  // The odd normals drawn for the lanes follow them.
  if (normals_odd_.size() == last + 1) {
    normals_odd_[l] = normals_odd_[last];
    normals_odd_.pop_back();
  }
  trajectory.pop_back();
  I0.pop_back();
  phi.pop_back();
  v.pop_back();
  force.pop_back();
  force_before.pop_back();
}

void LangevinEnsemble::forces(double tau) {
  const std::size_t n = size();
  sines_.resize(n);
  // SLEEF's 3.5-ulp sine, as the noiseless lanes: BAOAB's own error, O(h^2),
  // is far larger, and the 1-ulp one took a fifth of a noisy step.
  sin_lanes_u35(phi.data(), sines_.data(), n);
  // Without rf I1 sin(Omega1 tau) is a zero whatever tau: the force is the
  // same number without the sine, which cost a twentieth of a noisy step.
  const double drive = junction_.I1 != 0.0 ? junction_.I1 * std::sin(junction_.Omega1 * tau) : 0.0;
  force_of(force.data(), sines_.data(), I0.data(), n, drive, ramp_ * tau);
}

void LangevinEnsemble::prime(std::uint64_t n) { forces(double(n) * settings_.h); }

void LangevinEnsemble::step(std::uint64_t n) {
  const std::size_t lanes = size();
  // The normals of steps n and n + 1 come in one draw; an odd n whose even
  // step was not taken here (a fresh ensemble) draws the pair again.
  if (n % 2 == 0 || normals_odd_.size() != lanes) {
    normals_even_.resize(lanes);
    normals_odd_.resize(lanes);
    normal_pairs(settings_.key, trajectory.data(), n / 2, normals_even_.data(),
                 normals_odd_.data(), lanes);
  }
  const std::vector<double>& xi = n % 2 == 0 ? normals_even_ : normals_odd_;
  kick_drift_damp_drift(phi.data(), v.data(), force_before.data(), force.data(), xi.data(), lanes,
                        half_kick_, half_h_, damping_, kick_);
  forces(double(n + 1) * settings_.h);
  kick(v.data(), force.data(), lanes, half_kick_);
}

}  // namespace jj
