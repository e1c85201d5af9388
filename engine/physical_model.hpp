// The junction in physical units (Ic in mA, C in pF, R in Ohm, V in mV, f in
// GHz), integrated in normalized time tau = omega_p t, omega_p the plasma
// angular frequency, with v = dphi/dtau = V / V_plasma and currents in units
// of Ic. The quasiparticle resistance R(v) is constant, piecewise constant or
// a continuous step at the gap voltage; it enters as the voltage-dependent
// Stewart-McCumber parameter BetaC(v) = 2e/hbar Ic R(v)^2 C:
//
//   phi'' + phi' / sqrt(BetaC(phi')) + sin(phi) = I0 + I1 sin(Omega1 tau)
#pragma once

#include "drive_memo.hpp"
#include "integrators/state.hpp"
#include "refusal.hpp"

#include <cmath>

namespace jj {

// 2e/hbar scaled to the units of the entries, as the five factors the
// model uses. The programs use the text's literals, each as written, so that
// their results are reproduced to the last bit; they put 2e/hbar at
// 3.0386e15 rad/(V s), 2.1e-5 above the exact value. The library's accurate
// mode uses the exact one (CODATA: 2e/h = 483597.8484... GHz/V, exact since
// the 2019 SI).
struct JosephsonConstants {
  double plasma_factor;      // sqrt(Ic/C * this) = omega_p, mA/pF
  double rad_per_s_per_mV;   // omega_c = Ic R * this
  double mV_per_rad_per_s;   // V_plasma = omega_p * this
  double beta_c_factor;      // BetaC = R R Ic C * this
  double rad_per_s_per_GHz;  // 2 pi 1e9
};

inline constexpr JosephsonConstants program_constants{
    3.0386e+24, 3038600000000.0, 3.2909892713749753e-13, 3.0386, 6283185307.18};

// 2e/hbar from the exact e and h of the SI, rad/(V s): 2 pi times
// 2e/h = 483597.8484...e9 Hz/V.
inline constexpr double exact_two_e_over_hbar =
    2 * 3.14159265358979323846 * (2 * 1.602176634e-19 / 6.62607015e-34);
inline constexpr JosephsonConstants codata_constants{
    exact_two_e_over_hbar * 1e9, exact_two_e_over_hbar * 1e-3, 1e3 / exact_two_e_over_hbar,
    exact_two_e_over_hbar * 1e-15, 2 * 3.14159265358979323846 * 1e9};

// The menu number of "Approssimazione R ? ".
enum class ResistanceLaw : int { constant = 0, piecewise = 1, continuous = 2 };

struct PhysicalParams;

// BetaC as a function of the normalized voltage v.
using BetaCLaw = double (*)(const PhysicalParams& p, double v);

// The junction and its bias as entered, in the units of the dialogue.
struct PhysicalEntries {
  double I_c = 0;       // critical current, mA
  double C = 0;         // capacitance, pF
  ResistanceLaw law = ResistanceLaw::constant;
  double R_normal = 0;  // Ohm
  double R_subgap = 0;  // Ohm (piecewise and continuous laws)
  double V_gap = 0;     // mV (piecewise and continuous laws)
  double V_depth = 0;   // width of the gap rise, mV (continuous law)
  double I_dc = 0;      // dc bias, mA
  int rf_on = 0;        // the rf term is added when non-zero
  double f_rf = 0;      // rf frequency, GHz
  double I_rf = 0;      // rf amplitude, mA
};

// The entries with everything derived from them, so that the derivative
// works in normalized units only (physical_params).
struct PhysicalParams {
  double I_c = 0;       // critical current, mA
  double C = 0;         // capacitance, pF
  ResistanceLaw law = ResistanceLaw::constant;
  double R_normal = 0;  // Ohm
  double R_subgap = 0;  // Ohm (piecewise and continuous laws)
  double V_gap = 0;     // mV (piecewise and continuous laws)
  double V_depth = 0;   // width of the gap rise, mV (continuous law)
  double omega_p = 0;   // plasma angular frequency, rad/s
  double omega_c = 0;   // characteristic angular frequency with R_normal
  double BetaC_normal = 0;
  double BetaC_subgap = 0;
  double V_plasma = 0;  // mV of v = 1
  double v_gap = 0;     // V_gap / V_plasma
  double v_depth = 0;   // V_depth / V_plasma
  double I0 = 0;        // dc bias, units of I_c
  int rf_on = 0;        // the rf term is added when non-zero
  double omega_rf = 0;  // rad/s
  double Omega1 = 0;    // omega_rf / omega_p
  double I1 = 0;        // rf amplitude, units of I_c
  double beta_c_factor = program_constants.beta_c_factor;  // of the continuous law
  BetaCLaw beta_c = nullptr;  // the law's BetaC(v)
};

// ---- Derived quantities -----------------------------------------------------

// omega_p = sqrt(2e/hbar Ic / C), rad/s.
inline double plasma_frequency(double I_c, double C,
                               const JosephsonConstants& k = program_constants) {
  return std::sqrt((I_c / C) * k.plasma_factor);
}

// omega_c = 2e/hbar Ic R, rad/s.
inline double characteristic_frequency(double R, double I_c,
                                       const JosephsonConstants& k = program_constants) {
  return (R * I_c) * k.rad_per_s_per_mV;
}

// BetaC = 2e/hbar Ic R^2 C = (omega_c / omega_p)^2.
inline double beta_c_of(double R, double I_c, double C,
                        const JosephsonConstants& k = program_constants) {
  return R * R * I_c * C * k.beta_c_factor;
}

// The voltage whose Josephson frequency is omega_p, mV.
inline double plasma_voltage(double omega_p, const JosephsonConstants& k = program_constants) {
  return omega_p * k.mV_per_rad_per_s;
}

inline double angular_frequency_of_GHz(double f, const JosephsonConstants& k = program_constants) {
  return f * k.rad_per_s_per_GHz;
}

// Everything the model needs, derived from the entries: omega_p, omega_c,
// the BetaC values, V_plasma, the gap in units of V_plasma, the law, the
// normalized bias and rf drive. Quantities the law does not use come out 0.
PhysicalParams physical_params(const PhysicalEntries& e,
                               const JosephsonConstants& k = program_constants);

// ---- Entries a run can take ----------------------------------------------------
// The normalization divides by Ic and by V_plasma, the damping by sqrt(BetaC)
// and the continuous law by v_depth: each must come out a positive, finite
// number, and every entry a finite one in the model's units. Each entry is
// checked with the entries before it, in the order a dialogue asks them: I_c,
// C, the continuous law's V_depth, the gap laws' V_gap and R_subgap, R_normal,
// then I_dc, f_rf and I_rf. A gap voltage of 0 or less is a model like any
// other: the laws compare |v| with it, so the normal branch holds everywhere.

Verdict check_critical_current(double I_c);
Verdict check_capacitance(const PhysicalEntries& e, double C,
                          const JosephsonConstants& k = program_constants);
Verdict check_gap_width(const PhysicalEntries& e, double V_depth,
                        const JosephsonConstants& k = program_constants);
Verdict check_gap_voltage(const PhysicalEntries& e, double V_gap,
                          const JosephsonConstants& k = program_constants);
// which: subgap_resistance or normal_resistance.
Verdict check_resistance(const PhysicalEntries& e, Quantity which, double R,
                         const JosephsonConstants& k = program_constants);
// A current in mA, finite in units of Ic; which: bias_mA or rf_amplitude_mA.
Verdict check_junction_current(const PhysicalEntries& e, Quantity which, double I);
Verdict check_rf_frequency_GHz(const PhysicalEntries& e, double f,
                               const JosephsonConstants& k = program_constants);

// Every entry the law and the rf switch use, in the order above: the first
// refused, or nothing.
Verdict check(const PhysicalEntries& e, const JosephsonConstants& k = program_constants);

// ---- Resistance laws ----------------------------------------------------------

// R = R_normal at every voltage.
inline double beta_c_constant(const PhysicalParams& p, double) { return p.BetaC_normal; }

// R = R_subgap up to and including the gap voltage, R_normal above it.
inline double beta_c_piecewise(const PhysicalParams& p, double v) {
  return std::fabs(v) <= p.v_gap ? p.BetaC_subgap : p.BetaC_normal;
}

// The conductance rises from 1/R_subgap to 1/R_normal along a logistic step
// centred on the gap, of width v_depth:
//   G = 1/R_subgap + (1/R_normal - 1/R_subgap) / (exp((v_gap - |v|) / v_depth) + 1)
//   BetaC = 2e/hbar Ic C / G^2
inline double beta_c_continuous(const PhysicalParams& p, double v) {
  const double g_sub = 1.0 / p.R_subgap;
  const double e = std::exp((p.v_gap - std::fabs(v)) / p.v_depth);
  const double g_n = 1.0 / p.R_normal;
  const double G = g_sub + (g_n - g_sub) / (e + 1.0);
  return ((p.I_c / (G * G)) * p.C) * p.beta_c_factor;
}

// The law of a menu number.
BetaCLaw beta_c_law(ResistanceLaw law);

// ---- Right-hand side ----------------------------------------------------------

// The currents through the junction's branches at the latest evaluation: the
// bias i at every one, the supercurrent and the quasiparticle current at
// evaluations of the voltage slope only. After a step they are those of the
// stepper's last voltage evaluation, which is not the returned state.
struct InstantCurrents {
  double i = 0;   // bias I0 + I1 sin(Omega1 tau)
  double is = 0;  // supercurrent sin(phi)
  double ir = 0;  // quasiparticle current v / sqrt(BetaC(v))
};

// i(tau) = I0 + I1 sin(Omega1 tau), the rf term only when switched on.
inline double bias_current(const PhysicalParams& p, double tau) {
  return p.rf_on != 0 ? (std::sin(p.Omega1 * tau) * p.I1) + p.I0 : p.I0;
}

// dphi/dtau = v
// dv/dtau   = (i(tau) - sin(phi)) - v / sqrt(BetaC(v)),
// recording i, sin(phi) and v / sqrt(BetaC(v)) for the trace's current columns.
inline double physical_derivative(const PhysicalParams& p, InstantCurrents& c, double tau,
                                  const JunctionState& y, int k) {
  c.i = bias_current(p, tau);
  if (k == 0) return y[1];
  const double b = p.beta_c(p, y[1]);
  c.ir = y[1] / std::sqrt(b);
  c.is = std::sin(y[0]);
  return (c.i - c.is) - c.ir;
}

// The IV program's form of the same equation: dv/dtau = (i - v / sqrt(BetaC(v))) - sin(phi),
// recording the bias alone (equal to physical_derivative up to the last bit of
// the subtraction order).
inline double physical_iv_derivative(const PhysicalParams& p, InstantCurrents& c, double tau,
                                     const JunctionState& y, int k) {
  c.i = bias_current(p, tau);
  if (k == 0) return y[1];
  const double b = p.beta_c(p, y[1]);
  return (c.i - y[1] / std::sqrt(b)) - std::sin(y[0]);
}

// physical_derivative bound to its records, as the steppers call it.
struct PhysicalModel {
  const PhysicalParams& params;
  InstantCurrents& currents;
  double operator()(double tau, const JunctionState& y, int k) const {
    return physical_derivative(params, currents, tau, y, k);
  }
};

struct PhysicalIvModel {
  const PhysicalParams& params;
  InstantCurrents& currents;
  double operator()(double tau, const JunctionState& y, int k) const {
    return physical_iv_derivative(params, currents, tau, y, k);
  }
};

// physical_iv_derivative for B bias points side by side: the lanes share the
// junction and the rf drive, computed once per evaluation time (I1 sin is
// sin I1, bit for bit), and each has its own I0. The bias record is left out:
// the IV program never reads it.
template <std::size_t B>
struct PhysicalIvLanes {
  const PhysicalParams& params;
  LaneValues<B> I0{};
  mutable DriveMemo drive{};

  void operator()(double tau, const Lanes<2, B>& y, int k, LaneValues<B>& slopes) const {
    if (k == 0) {
      for (std::size_t l = 0; l < B; ++l) slopes[l] = y[l][1];
      return;
    }
    const PhysicalParams& p = params;
    const double rf = p.rf_on != 0 ? drive(p.I1, p.Omega1, tau) : 0.0;
    for (std::size_t l = 0; l < B; ++l) {
      const double i = p.rf_on != 0 ? rf + I0[l] : I0[l];
      const double b = p.beta_c(p, y[l][1]);
      slopes[l] = (i - y[l][1] / std::sqrt(b)) - std::sin(y[l][0]);
    }
  }
};

// ---- Output units -------------------------------------------------------------

// Multipliers from normalized values to printed ones: voltage, current, time.
struct OutputScales {
  double V_norm = 0;
  double I_norm = 0;
  double t_norm = 0;
  bool time_in_seconds = false;  // t_norm = 1 / omega_p
};

// The answers of the output menus; an answer with no unit gives the scale 0.
enum class VoltageUnit : int { millivolt = 0, plasma_voltage = 1, characteristic_voltage = 2 };
enum class CurrentUnit : int { milliampere = 0, critical_current = 1 };
enum class TimeUnit : int { second = 0, plasma_period = 1, characteristic_period = 2 };

// mV, v itself, or units of Ic R_normal (1 / sqrt(BetaC_normal)); else 0.
double voltage_scale(const PhysicalParams& p, int answer);
// mA, or units of Ic; else 0.
double current_scale(const PhysicalParams& p, int answer);
// s (1 / omega_p), tau itself, or units of 1 / omega_c (sqrt(BetaC_normal)); else 0.
double time_scale(const PhysicalParams& p, int answer);

}  // namespace jj
