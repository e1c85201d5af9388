// A value a run cannot take, as data: which quantity, the rule it breaks and
// the numbers of the rule. The engine never words a refusal; the programs'
// dialogues (console/refusal_words) and the Python package (jjsim) do, each in
// its own language and with its own names for the quantities.
#pragma once

#include <optional>

namespace jj {

// What was refused. A rule that ties two quantities together names the one
// given last, the one a dialogue asks again.
enum class Quantity {
  beta_c,          // BetaC
  rf_amplitude,    // I1
  mesh_length,     // h
  rf_frequency,    // Omega1
  cycles_tr,       // rf cycles discarded as transient
  cycles_rec,      // rf cycles recorded
  averaging_span,  // T_avg
  transient_span,  // T_tr
  recording_span,  // T_rec
  current,         // a bias current (I_min, I_max, I0)
  current_step,    // DeltaI0
  sweep_count,     // the number of interleaved sweeps
  // The physical junction's entries (PhysicalEntries), in their units.
  critical_current,   // I_c, mA
  capacitance,        // C, pF
  gap_width,          // V_depth, mV
  gap_voltage,        // V_gap, mV
  subgap_resistance,  // R_subgap, Ohm
  normal_resistance,  // R_normal, Ohm
  bias_mA,            // I_dc (or a swept bias), mA
  rf_frequency_GHz,   // f_rf, GHz
  rf_amplitude_mA,    // I_rf, mA
};

// The rule broken; `numbers` holds what the rule was checked against.
enum class Rule {
  positive_finite,        // > 0 and finite
  finite,                 // a finite number
  finite_rf_period,       // Omega1 > 0 with 2 pi / Omega1 finite too
  steps_per_rf_period,    // span_to_steps(T_rf, h) from 1 to INT_MAX;
                          // numbers: {T_rf, 2 T_rf, the largest h}
  whole_steps,            // span_to_steps(T, h) from 1 to INT_MAX
  tau_advances,           // at most INT_MAX steps, tau + h > tau up to the end
  at_most,                // from 0 up to numbers[0]
  advances_every_sum,     // I0 + DeltaI0 > I0 on the whole sweep;
                          // numbers[0]: the least step, in units of Ic
  positive_count,         // > 0 and at most INT_MAX
  not_below,              // at least numbers[0]
  holds_a_step,           // a span of at least one mesh step
  fits_int,               // span_to_steps(T, h) counted by an int
  stretched_window_steps, // a trace's window, stretched to the recording's
                          // end, from 1 to INT_MAX steps
  run_fits,               // transient and window within INT_MAX steps, tau
                          // advancing by h to their end
  bounded_voltage,        // |v| within twice the drive and damping's bound
                          // (voltage_bound.hpp); numbers: {|v|, the bound}
  scales_positive_finite, // > 0 and finite, and so is what the model derives
                          // from it (omega_p and V_plasma, BetaC, v_depth)
  scales_finite,          // finite, and so is its normalized value (in units
                          // of V_plasma, Ic or omega_p)
};

struct Refusal {
  Quantity quantity;
  Rule rule;
  double numbers[2] = {0, 0};

  bool operator==(const Refusal&) const = default;
};

// Nothing when the value is accepted.
using Verdict = std::optional<Refusal>;

}  // namespace jj
