// The divergence rule: a driven junction's voltage is bounded by its drive
// and damping. BetaC v' = F - v (normalized model, F = I0 + I1 sin(Omega1 tau)
// - sin phi) pulls v toward F, |F| <= |I0| + |I1| + 1, so |v| never exceeds
// that or its start |v0| (scale 1); in the physical model's plasma units v is
// pulled toward sqrt(BetaC) F (scale: sqrt(BetaC) of the largest resistance).
// An integration faithful to the flow stays within the bound; one that leaves
// it by voltage_bound_margin has diverged, its error of the solution's size.
#pragma once

#include "physical_model.hpp"
#include "refusal.hpp"

#include <algorithm>
#include <cmath>

namespace jj {

inline constexpr double voltage_bound_margin = 2.0;

inline double voltage_bound(double scale, double I0, double I1, double v0 = 0) {
  return std::max(std::abs(v0), scale * (std::abs(I0) + std::abs(I1) + 1.0));
}

// The physical model's scale: sqrt(BetaC) of the largest resistance its law
// reaches (the normal one, or the subgap one with a gap), and the drive in
// units of Ic (I0, the point's bias) with the rf term only when it is on.
inline double damping_scale(const PhysicalParams& p) {
  double beta_c = p.BetaC_normal;
  if (p.law != ResistanceLaw::constant) beta_c = std::max(beta_c, p.BetaC_subgap);
  return std::sqrt(beta_c);
}

inline double voltage_bound(const PhysicalParams& p, double I0, double v0 = 0) {
  return voltage_bound(damping_scale(p), I0, p.rf_on ? p.I1 : 0.0, v0);
}

// Refuses the mesh length when |v| exceeds voltage_bound_margin * bound;
// numbers: {|v|, bound}. A nan passes: the data files refuse it as not finite.
inline Verdict check_bounded_voltage(double v, double bound) {
  if (!(std::abs(v) > voltage_bound_margin * bound)) return std::nullopt;
  return Refusal{Quantity::mesh_length, Rule::bounded_voltage, {std::abs(v), bound}};
}

}  // namespace jj
