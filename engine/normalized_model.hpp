// The resistively and capacitively shunted junction in normalized units:
// time in units of the inverse characteristic angular frequency ("rad"),
// currents in units of the critical current Ic, v = dphi/dtau.
//
//   BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau)
#pragma once

#include "drive_memo.hpp"
#include "integrators/state.hpp"

#include <array>
#include <cmath>

namespace jj {

struct NormalizedParams {
  double BetaC = 0;   // Stewart-McCumber parameter
  double I0 = 0;      // dc bias
  double I1 = 0;      // rf amplitude
  double Omega1 = 0;  // rf angular frequency
};

// dv/dtau = (I1 sin(Omega1 tau) - sin(phi) - v + I0) / BetaC, summed in this
// order and truly divided by BetaC.
inline double normalized_voltage_slope(const NormalizedParams& p, double tau, double phi,
                                       double v) {
  const double drive = p.I1 * std::sin(p.Omega1 * tau);
  const double net_current = ((drive - std::sin(phi)) - v) + p.I0;
  return net_current / p.BetaC;
}

// dphi/dtau = v
// dv/dtau   = (I1 sin(Omega1 tau) - sin(phi) - v + I0) / BetaC
inline double normalized_derivative(const NormalizedParams& p, double tau,
                                    const JunctionState& y, int k) {
  if (k == 0) return y[1];
  return normalized_voltage_slope(p, tau, y[0], y[1]);
}

// normalized_derivative bound to its parameters, as the steppers call it.
struct NormalizedModel {
  const NormalizedParams& params;
  double operator()(double tau, const JunctionState& y, int k) const {
    return normalized_derivative(params, tau, y, k);
  }
};

// normalized_derivative for B bias points side by side: the lanes share
// BetaC, I1 and Omega1, each has its own I0, and the drive is computed once
// per evaluation time for all of them, with the same arithmetic.
template <std::size_t B>
struct NormalizedLanes {
  const NormalizedParams& params;
  LaneValues<B> I0{};
  mutable DriveMemo drive{};

  void operator()(double tau, const Lanes<2, B>& y, int k, LaneValues<B>& slopes) const {
    if (k == 0) {
      for (std::size_t l = 0; l < B; ++l) slopes[l] = y[l][1];
      return;
    }
    const double rf = drive(params.I1, params.Omega1, tau);
    for (std::size_t l = 0; l < B; ++l)
      slopes[l] = (((rf - std::sin(y[l][0])) - y[l][1]) + I0[l]) / params.BetaC;
  }
};

// The timing problem with its parameters built in: Omega1 = 0.2, I1 = 20,
// I0 = 1 and BetaC = 25, the last applied as the factor 0.04.
inline double fixed_normalized_derivative(double tau, const JunctionState& y, int k) {
  if (k == 0) return y[1];
  const double drive = 20.0 * std::sin(0.2 * tau);
  const double net_current = ((drive - std::sin(y[0])) - y[1]) + 1.0;
  return net_current * 0.04;
}

}  // namespace jj
