/*
 * Asks the questions of the physical-unit programs block by block into one PhysicalEntries, and
 * writes the model and rf lines of their data header. Each block sets its entries in a fixed
 * order, so the check on a later answer can read the earlier ones from the same entries. After
 * those entries, each block calls physical_params to echo the derived quantities. The output-unit
 * menus accept any integer and only warn when its scale comes out 0.
 */
#include "physical_dialogue.hpp"

#include "refusal_words.hpp"
#include "time_loop.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace jj {
namespace {

// ---- Refusals ----------------------------------------------------------------
// The engine's rules for each entry, checked with the entries asked before it.

std::string critical_current_refused(double I_c) { return in_words(check_critical_current(I_c)); }

// The lambda keeps a reference to e, not a copy: check_capacitance reads the entries as answered
// so far, such as I_c, and the returned check must not outlive e.
AnswerCheck<double> capacitance_check(const PhysicalEntries& e) {
  return [&e](double C) { return in_words(check_capacitance(e, C)); };
}

AnswerCheck<double> gap_width_check(const PhysicalEntries& e) {
  return [&e](double V_depth) { return in_words(check_gap_width(e, V_depth)); };
}

AnswerCheck<double> gap_voltage_check(const PhysicalEntries& e) {
  return [&e](double V_gap) { return in_words(check_gap_voltage(e, V_gap)); };
}

// One factory serves R_subgap and R_normal; which tells check_resistance the resistance under
// test.
AnswerCheck<double> resistance_check(const PhysicalEntries& e, Quantity which) {
  return [&e, which](double R) { return in_words(check_resistance(e, which, R)); };
}

// Used for both the rf amplitude and the dc bias current, told apart by which.
AnswerCheck<double> current_check(const PhysicalEntries& e, Quantity which) {
  return [&e, which](double I) { return in_words(check_junction_current(e, which, I)); };
}

AnswerCheck<double> rf_frequency_check(const PhysicalEntries& e) {
  return [&e](double f) { return in_words(check_rf_frequency_GHz(e, f)); };
}

// ---- Blocks -------------------------------------------------------------------

void ask_constant_resistance(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("1 == 1 Ohm\n");
  e.R_normal = dialogue.ask_double("R_normal ? ", resistance_check(e, Quantity::normal_resistance));
  // Derived only once R_normal is in e, so omega_c and BetaC_normal echo the answer just given.
  const PhysicalParams p = physical_params(e);
  dialogue.say("Pulsazione caratteristica (rad/s) = %e\n", p.omega_c);
  dialogue.say("BetaC_normal = %lf\n", p.BetaC_normal);
}

void ask_gap_and_resistances(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("1 == 1 mV\n");
  e.V_gap = dialogue.ask_double("Tensione di gap ? ", gap_voltage_check(e));
  dialogue.say("1 == 1 Ohm\n");
  e.R_subgap = dialogue.ask_double("R_subgap ? ", resistance_check(e, Quantity::subgap_resistance));
  // R_subgap is already in e when R_normal is checked, and both are set before the BetaC values
  // are derived.
  e.R_normal = dialogue.ask_double("R_normal ? ", resistance_check(e, Quantity::normal_resistance));
  const PhysicalParams p = physical_params(e);
  dialogue.say("BetaC_subgap = %lf, BetaC_normal = %lf\n", p.BetaC_subgap, p.BetaC_normal);
}

void ask_rf(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("0 = No, 1 = Si\n");
  // Any answer but 0 switches the term on, only 1 asks its parameters: with
  // Omega1 = I1 = 0 the term then adds nothing.
  e.rf_on = dialogue.ask_int("Inserire rf ? ");
  if (e.rf_on != 1) return;
  dialogue.say("1 == 1 GHz\n");
  e.f_rf = dialogue.ask_double("Frequenza rf ? ", rf_frequency_check(e));
  const PhysicalParams p = physical_params(e);
  dialogue.say("Pulsazione normalizzata alla pulsazione di plasma %lf\n", p.Omega1);
  // The ratio to the characteristic pulsation is echoed only under the constant law, the one law
  // for which omega_c is echoed and written.
  if (p.law == ResistanceLaw::constant)
    dialogue.say("Pulsazione normalizzata alla pulsazione caratteristica %lf\n",
                 p.omega_rf / p.omega_c);
  // The steps sit at Omega1 times V_plasma: Omega1 = 0.5 with V_plasma = 2 prints 1.000000 mV
  // (normalizzato 0.500000).
  dialogue.say("Step armonici in corrispondenza di %lf mV (normalizzato %lf)\n",
               p.Omega1 * p.V_plasma, p.Omega1);
  dialogue.say("1 == 1 mA\n");
  e.I_rf = dialogue.ask_double("Ampiezza rf ? ", current_check(e, Quantity::rf_amplitude_mA));
}

// A unit answer that is on no menu is taken, as the scale 0: the run goes on
// and every value it scales is printed as 0, which the user is told.
int ask_unit(Dialogue& dialogue, const char* prompt, const char* quantities,
             double (*scale)(const PhysicalParams&, int), const PhysicalParams& p) {
  const int answer = dialogue.ask_int(prompt);
  // The warning depends on the scale alone, whatever the answer; the answer is returned either
  // way.
  if (scale(p, answer) == 0.0) {
    // Drops the prompt's last character to quote the question; each prompt passed here ends in one
    // blank.
    const std::string question(prompt, std::string(prompt).size() - 1);  // without its blank
    report("avviso: la risposta " + std::to_string(answer) + " a \"" + question +
           "\" non e' nel menu: fattore di scala 0 per " + quantities);
  }
  return answer;
}

void ask_voltage_and_current_units(Dialogue& dialogue, const PhysicalParams& p,
                                   OutputScales& scales) {
  if (p.law == ResistanceLaw::constant)
    dialogue.say("0 = nessuna, 1 = tensione di plasma , 2 = tensione caratteristica\n");
  else
    dialogue.say("0 = nessuna, 1 = tensione di plasma\n");
  const int voltage = ask_unit(dialogue, "Normalizzazione tensione ? ", "le tensioni",
                               voltage_scale, p);
  dialogue.say("0 = nessuna, 1 = corrente critica\n");
  const int current = ask_unit(dialogue, "Normalizzazione corrente ? ", "le correnti",
                               current_scale, p);
  scales.I_norm = current_scale(p, current);
  scales.V_norm = voltage_scale(p, voltage);
}

// The text written after "Modello utilizzato: ". The constant law's name is returned after the
// switch, so every value of law gets a name.
const char* resistance_law_name(ResistanceLaw law) {
  switch (law) {
    case ResistanceLaw::piecewise: return " R spezzata";
    case ResistanceLaw::continuous: return "R continua";
    case ResistanceLaw::constant: break;
  }
  return "R costante";
}

}  // namespace

void ask_junction_parameters(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("-- Parametri giunzione Josephson --\n");
  dialogue.say("1 == 1 mA\n");
  e.I_c = dialogue.ask_double("Corrente critica ? ", critical_current_refused);
  dialogue.say("1 == 1 pF\n");
  e.C = dialogue.ask_double("Capacita' ? ", capacitance_check(e));
  dialogue.say("Pulsazione di plasma (rad/s) = %e\n", physical_params(e).omega_p);
  dialogue.say("0 = costante, 1 = spezzata, 2 = continua\n");
  // ask_choice keeps the answer within 0 to 2 before the cast, which takes the menu number as the
  // enumerator's value.
  e.law = ResistanceLaw(dialogue.ask_choice("Approssimazione R ? ", 0, 2));
  if (e.law == ResistanceLaw::constant) ask_constant_resistance(dialogue, e);
  if (e.law == ResistanceLaw::continuous) {
    dialogue.say("1 == 1mV\n");
    // Only the continuous law asks the gap depth, and before the gap voltage, so check_gap_voltage
    // can read V_depth from e.
    e.V_depth = dialogue.ask_double("Tensione di gap depth ? ", gap_width_check(e));
  }
  // The piecewise and continuous laws share the gap voltage and both resistances.
  if (e.law != ResistanceLaw::constant) ask_gap_and_resistances(dialogue, e);
}

void ask_bias_parameters(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("-- Parametri polarizzazione --\n");
  ask_rf(dialogue, e);
}

void ask_bias_parameters_with_dc_current(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("-- Parametri polarizzazione --\n");
  dialogue.say("1 == 1 mA\n");
  // I_dc is in e before ask_rf runs, so the rf checks can read it.
  e.I_dc = dialogue.ask_double("Corrente continua ? ", current_check(e, Quantity::bias_mA));
  ask_rf(dialogue, e);
}

double ask_plasma_mesh_length(Dialogue& dialogue) {
  dialogue.say("-- Parametri integrazione numerica --\n");
  dialogue.say("1 == 1/(pulsazione di plasma)\n");
  // Only the shared rule on h applies; no program adds its own here.
  return dialogue.ask_double("Lunghezza di mesh (rad) ? ",
                             [](double h) { return in_words(check_mesh_length(h)); });
}

OutputScales ask_output_scales(Dialogue& dialogue, const PhysicalParams& p) {
  dialogue.say("-- Generazione output --\n");
  OutputScales scales;
  ask_voltage_and_current_units(dialogue, p, scales);
  return scales;
}

OutputScales ask_output_scales_with_time(Dialogue& dialogue, const PhysicalParams& p) {
  dialogue.say("-- Generazione output --\n");
  if (p.law == ResistanceLaw::constant)
    dialogue.say("0 = nessuna, 1 = pulsazione di plasma , 2 = pulsazione caratteristica\n");
  else
    dialogue.say("0 = nessuna, 1 = pulsazione di plasma\n");
  // The time unit is asked first, right after its own menu line and before the voltage and current
  // menus.
  const int time = ask_unit(dialogue, "Normalizzazione tempo ? ", "i tempi", time_scale, p);
  OutputScales scales;
  ask_voltage_and_current_units(dialogue, p, scales);
  scales.t_norm = time_scale(p, time);
  // Set from the answer itself, not its scale: true only when the answer is the value of
  // TimeUnit::second.
  scales.time_in_seconds = TimeUnit(time) == TimeUnit::second;
  return scales;
}

void write_model_header(DataFile& file, const PhysicalParams& p) {
  file.write("# Modello utilizzato: %s con\n", resistance_law_name(p.law));
  // Gap voltage and depth are written only for the continuous law and R_subgap for both
  // non-constant laws. Only the constant law gets omega_c with its single BetaC.
  if (p.law == ResistanceLaw::continuous)
    file.write("# Tensione di gap V_gap (mV) = %lf, Gap depth V_depth (mV) = %lf\n", p.V_gap,
               p.V_depth);
  if (p.law != ResistanceLaw::constant) file.write("# R_subgap (Ohm) = %lf\n", p.R_subgap);
  file.write("# R_normal (Ohm) = %lf\n", p.R_normal);
  file.write("# Capacita' C (pF) = %lf\n", p.C);
  file.write("# Corrente critica (mA) = %lf\n", p.I_c);
  file.write("# Pulsazione di plasma (rad/s) = %e\n", p.omega_p);
  if (p.law != ResistanceLaw::constant) {
    file.write("# BetaC_subgap = %lf, BetaC_normal = %lf\n", p.BetaC_subgap, p.BetaC_normal);
  } else {
    file.write("# Pulsazione caratteristica (rad/s) = %e\n", p.omega_c);
    file.write("# BetaC_normal = %lf\n", p.BetaC_normal);
  }
}

void write_rf_header(DataFile& file, const PhysicalParams& p) {
  // The same rf_on == 1 test that ask_rf used to decide whether to ask the frequency and
  // amplitude.
  if (p.rf_on == 1) file.write("# RF I1 = %lf, Omega1 = %lf\n", p.I1, p.Omega1);
}

}  // namespace jj
