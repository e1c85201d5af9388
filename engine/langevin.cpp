#include "langevin.hpp"

#include "vector_sine.hpp"

#include <cmath>

namespace jj {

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
  const double swept = ramp_ * tau;
  for (std::size_t l = 0; l < n; ++l) force[l] = (drive - sines_[l]) + (I0[l] + swept);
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
  for (std::size_t l = 0; l < lanes; ++l) {
    force_before[l] = force[l];
    double u = v[l] + half_kick_ * force[l];
    double x = phi[l] + half_h_ * u;
    u = damping_ * u + kick_ * xi[l];
    phi[l] = x + half_h_ * u;
    v[l] = u;
  }
  forces(double(n + 1) * settings_.h);
  for (std::size_t l = 0; l < lanes; ++l) v[l] = v[l] + half_kick_ * force[l];
}

}  // namespace jj
