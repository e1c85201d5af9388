#include "physical_model.hpp"

namespace jj {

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
  if (e.law == ResistanceLaw::constant) {
    p.omega_c = characteristic_frequency(e.R_normal, e.I_c, k);
  } else {
    p.BetaC_subgap = beta_c_of(e.R_subgap, e.I_c, e.C, k);
  }
  p.BetaC_normal = beta_c_of(e.R_normal, e.I_c, e.C, k);
  p.beta_c = beta_c_law(e.law);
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
