/*
 * Turns the dialogue's entries into the normalized parameters the derivative uses, checks those
 * entries one by one, and maps output-menu answers to printing multipliers. physical_params is the
 * single place where the scales are derived. Several checks rebuild it from the entries to get
 * V_plasma or omega_p, so a check only makes sense once the entries before it in check's order
 * have been accepted. check stops at the first refusal.
 */
#include "physical_model.hpp"

namespace jj {

// Example with program_constants, I_c = 1 mA and C = 1 pF: omega_p = sqrt(1 * 3.0386e24) ≈
// 1.743e12 rad/s, and V_plasma = omega_p * 3.291e-13 ≈ 0.574 mV. Fields the law does not use keep
// their default 0.
PhysicalParams physical_params(const PhysicalEntries& e, const JosephsonConstants& k) {
  PhysicalParams p;
  p.I_c = e.I_c;
  p.C = e.C;
  p.law = e.law;
  p.R_normal = e.R_normal;
  p.R_subgap = e.R_subgap;
  p.V_gap = e.V_gap;
  p.V_depth = e.V_depth;
  p.omega_p = plasma_frequency(e.I_c, e.C, k);
  // omega_c is set only for the constant law and BetaC_subgap only for the gap laws. BetaC_normal,
  // which the output scales need, is always set.
  if (e.law == ResistanceLaw::constant) {
    p.omega_c = characteristic_frequency(e.R_normal, e.I_c, k);
  } else {
    p.BetaC_subgap = beta_c_of(e.R_subgap, e.I_c, e.C, k);
  }
  p.BetaC_normal = beta_c_of(e.R_normal, e.I_c, e.C, k);
  p.beta_c = beta_c_law(e.law);
  // Copied from k so that beta_c_continuous uses the same 2e/hbar as the other derived quantities.
  p.beta_c_factor = k.beta_c_factor;
  p.V_plasma = plasma_voltage(p.omega_p, k);
  p.v_gap = e.V_gap / p.V_plasma;
  p.v_depth = e.V_depth / p.V_plasma;
  p.I0 = e.I_dc / e.I_c;
  p.rf_on = e.rf_on;
  p.omega_rf = angular_frequency_of_GHz(e.f_rf, k);
  p.Omega1 = p.omega_rf / p.omega_p;
  p.I1 = e.I_rf / e.I_c;
  return p;
}

namespace {

// A NaN fails x > 0 and an infinity fails isfinite, so both are refused.
bool positive_finite(double x) { return x > 0 && std::isfinite(x); }

Verdict refused_unless(bool accepted, Quantity which, Rule rule) {
  if (accepted) return std::nullopt;
  return Refusal{which, rule};
}

}  // namespace

Verdict check_critical_current(double I_c) {
  return refused_unless(positive_finite(I_c), Quantity::critical_current, Rule::positive_finite);
}

// The candidate C is checked against the already accepted e.I_c, so a value can be tested before
// it is stored in the entries.
Verdict check_capacitance(const PhysicalEntries& e, double C, const JosephsonConstants& k) {
  const double omega_p = plasma_frequency(e.I_c, C, k);
  return refused_unless(positive_finite(C) && positive_finite(omega_p) &&
                            positive_finite(plasma_voltage(omega_p, k)),
                        Quantity::capacitance, Rule::scales_positive_finite);
}

// V_plasma comes from e's I_c and C; e.V_depth itself is not read, only the candidate.
Verdict check_gap_width(const PhysicalEntries& e, double V_depth, const JosephsonConstants& k) {
  return refused_unless(
      positive_finite(V_depth) && positive_finite(V_depth / physical_params(e, k).V_plasma),
      Quantity::gap_width, Rule::scales_positive_finite);
}

// Only finiteness is required, so a gap voltage of zero or below is accepted.
Verdict check_gap_voltage(const PhysicalEntries& e, double V_gap, const JosephsonConstants& k) {
  return refused_unless(std::isfinite(V_gap / physical_params(e, k).V_plasma),
                        Quantity::gap_voltage, Rule::scales_finite);
}

Verdict check_resistance(const PhysicalEntries& e, Quantity which, double R,
                         const JosephsonConstants& k) {
  return refused_unless(positive_finite(R) && positive_finite(beta_c_of(R, e.I_c, e.C, k)), which,
                        Rule::scales_positive_finite);
}

Verdict check_junction_current(const PhysicalEntries& e, Quantity which, double I) {
  return refused_unless(std::isfinite(I / e.I_c), which, Rule::scales_finite);
}

Verdict check_rf_frequency_GHz(const PhysicalEntries& e, double f, const JosephsonConstants& k) {
  return refused_unless(std::isfinite(angular_frequency_of_GHz(f, k) / physical_params(e, k).omega_p),
                        Quantity::rf_frequency_GHz, Rule::scales_finite);
}

// Piecewise and continuous both count as gap laws. The rf entries are checked only when rf_on
// equals 1.
Verdict check(const PhysicalEntries& e, const JosephsonConstants& k) {
  const bool gap = e.law != ResistanceLaw::constant;
  Verdict v = check_critical_current(e.I_c);
  if (!v) v = check_capacitance(e, e.C, k);
  if (!v && e.law == ResistanceLaw::continuous) v = check_gap_width(e, e.V_depth, k);
  if (!v && gap) v = check_gap_voltage(e, e.V_gap, k);
  if (!v && gap) v = check_resistance(e, Quantity::subgap_resistance, e.R_subgap, k);
  if (!v) v = check_resistance(e, Quantity::normal_resistance, e.R_normal, k);
  if (!v) v = check_junction_current(e, Quantity::bias_mA, e.I_dc);
  if (!v && e.rf_on == 1) v = check_rf_frequency_GHz(e, e.f_rf, k);
  if (!v && e.rf_on == 1) v = check_junction_current(e, Quantity::rf_amplitude_mA, e.I_rf);
  return v;
}

// Any value outside the three named laws falls through to the constant law.
BetaCLaw beta_c_law(ResistanceLaw law) {
  switch (law) {
    case ResistanceLaw::piecewise: return beta_c_piecewise;
    case ResistanceLaw::continuous: return beta_c_continuous;
    case ResistanceLaw::constant: break;
  }
  return beta_c_constant;
}

double voltage_scale(const PhysicalParams& p, int answer) {
  switch (VoltageUnit(answer)) {
    case VoltageUnit::millivolt: return p.V_plasma;
    case VoltageUnit::plasma_voltage: return 1.0;
    // Example: BetaC_normal = 4 gives 0.5, since v = 1 is twice Ic R_normal in these units.
    case VoltageUnit::characteristic_voltage: return 1.0 / std::sqrt(p.BetaC_normal);
  }
  return 0.0;
}

double current_scale(const PhysicalParams& p, int answer) {
  switch (CurrentUnit(answer)) {
    case CurrentUnit::milliampere: return p.I_c;
    case CurrentUnit::critical_current: return 1.0;
  }
  return 0.0;
}

double time_scale(const PhysicalParams& p, int answer) {
  switch (TimeUnit(answer)) {
    case TimeUnit::second: return 1.0 / p.omega_p;
    case TimeUnit::plasma_period: return 1.0;
    case TimeUnit::characteristic_period: return std::sqrt(p.BetaC_normal);
  }
  return 0.0;
}

}  // namespace jj
