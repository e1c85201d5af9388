// The junction with the Johnson noise of its shunt, in normalized units:
//
//   BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau) + i_N(tau),
//   <i_N(tau) i_N(tau')> = 2 gamma delta(tau - tau'),  gamma = kT / E_J,
//
// a Langevin equation for the "mass" BetaC, friction 1 and temperature
// gamma: at equilibrium <v^2> = gamma / BetaC and phi follows Boltzmann's
// exp(cos(phi) / gamma).
//
// The integrator is BAOAB (Leimkuhler and Matthews, "Rational construction
// of stochastic numerical methods for molecular sampling", Appl. Math. Res.
// Express 2013, 34-56; "Molecular Dynamics", Springer 2015, ch. 7): with
// F = I1 sin(Omega1 tau) - sin(phi) + I0 the current through the junction's
// non-dissipative part,
//   B  v   += h/(2 BetaC) F(phi, tau)
//   A  phi += h/2 v
//   O  v    = c v + sqrt((1 - c^2) gamma / BetaC) xi,   c = exp(-h / BetaC)
//   A  phi += h/2 v
//   B  v   += h/(2 BetaC) F(phi, tau + h)
// one force (one sine) per step, the second B's force kept for the next
// step's first. The O step solves the friction and the noise exactly, so the
// damping never limits h; the B-A-B part is Stormer-Verlet, stable while
// h < 2 sqrt(BetaC) (the small oscillations' period 2 pi sqrt(BetaC)). The
// time is one more position variable, advanced in the A steps, so the drive
// is read at tau and tau + h. Weak order 2: averages of smooth observables,
// at a time or at equilibrium, err by O(h^2) (measured in the tests).
//
// Each lane is one trajectory with its own bias, and draws the normal of its
// step n from (seed, its trajectory number, n) alone: lanes, their order in
// the ensemble, threads and vector widths never change a bit of it.
#pragma once

#include "normalized_model.hpp"
#include "thermal_noise.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jj {

struct LangevinSettings {
  double gamma = 0;  // kT / E_J
  double h = 0;
  NoiseKey key;
};

// Trajectories of one junction advanced side by side with the same tau. The
// bias of lane l at tau is I0[l] + ramp tau (ramp = 0: a fixed bias).
class LangevinEnsemble {
 public:
  LangevinEnsemble(const NormalizedParams& junction, const LangevinSettings& settings,
                   double ramp = 0.0);

  std::size_t size() const { return phi.size(); }
  void add(std::uint64_t trajectory, double I0, double phi0, double v0);
  // Lane l leaves; the last lane takes its place.
  void remove(std::size_t l);

  // Steps n = first .. first + count - 1, step n from tau = n h to (n + 1) h.
  // Before the first step of a run (and after adding lanes) call prime(n).
  void prime(std::uint64_t n);
  void step(std::uint64_t n);

  std::vector<double> phi, v, I0;
  std::vector<std::uint64_t> trajectory;
  // The force F of every lane at the start of the next step, and at the
  // start of the last one (its first kick's).
  std::vector<double> force, force_before;

 private:
  void forces(double tau);
  NormalizedParams junction_;
  LangevinSettings settings_;
  double ramp_;
  double half_kick_, half_h_, damping_, kick_;
  std::vector<double> sines_, normals_even_, normals_odd_;
};

}  // namespace jj
