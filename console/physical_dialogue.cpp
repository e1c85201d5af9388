#include "physical_dialogue.hpp"

#include "refusal_words.hpp"
#include "time_loop.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace jj {
namespace {

bool positive_finite(double x) { return x > 0 && std::isfinite(x); }

// ---- Refusals ----------------------------------------------------------------
// The normalization divides by Ic and by V_plasma, and the damping by
// sqrt(BetaC): each must come out a positive, finite number.

std::string check_critical_current(double I_c) {
  return positive_finite(I_c) ? "" : "una corrente critica (mA) positiva e finita";
}

AnswerCheck<double> check_capacitance(const PhysicalEntries& e) {
  return [&e](double C) -> std::string {
    const double omega_p = plasma_frequency(e.I_c, C);
    return positive_finite(C) && positive_finite(omega_p) &&
                   positive_finite(plasma_voltage(omega_p))
               ? ""
               : "una capacita' (pF) positiva e finita, con una pulsazione di plasma positiva e finita";
  };
}

AnswerCheck<double> check_gap_depth(const PhysicalEntries& e) {
  return [&e](double V_depth) -> std::string {
    return positive_finite(V_depth) && positive_finite(V_depth / physical_params(e).V_plasma)
               ? ""
               : "una larghezza del gradino di gap (mV) positiva e finita: la legge continua "
                 "divide per essa";
  };
}

AnswerCheck<double> check_gap_voltage(const PhysicalEntries& e) {
  return [&e](double V_gap) -> std::string {
    return std::isfinite(V_gap / physical_params(e).V_plasma) ? "" : "una tensione di gap finita (mV)";
  };
}

AnswerCheck<double> check_resistance(const PhysicalEntries& e) {
  return [&e](double R) -> std::string {
    return positive_finite(R) && positive_finite(beta_c_of(R, e.I_c, e.C))
               ? ""
               : "una resistenza positiva e finita (Ohm), con BetaC = 3.0386 Ic R^2 C "
                 "positivo e finito";
  };
}

// A current in mA, normalized to Ic.
AnswerCheck<double> check_bias(const PhysicalEntries& e) {
  return [&e](double I) -> std::string {
    return std::isfinite(I / e.I_c) ? "" : "una corrente finita (mA)";
  };
}

AnswerCheck<double> check_rf_frequency_GHz(const PhysicalEntries& e) {
  return [&e](double f) -> std::string {
    return std::isfinite(angular_frequency_of_GHz(f) / physical_params(e).omega_p) ? ""
                                                                  : "una frequenza finita (GHz)";
  };
}

// ---- Blocks -------------------------------------------------------------------

void ask_constant_resistance(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("1 == 1 Ohm\n");
  e.R_normal = dialogue.ask_double("R_normal ? ", check_resistance(e));
  const PhysicalParams p = physical_params(e);
  dialogue.say("Pulsazione caratteristica (rad/s) = %e\n", p.omega_c);
  dialogue.say("BetaC_normal = %lf\n", p.BetaC_normal);
}

void ask_gap_and_resistances(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("1 == 1 mV\n");
  e.V_gap = dialogue.ask_double("Tensione di gap ? ", check_gap_voltage(e));
  dialogue.say("1 == 1 Ohm\n");
  e.R_subgap = dialogue.ask_double("R_subgap ? ", check_resistance(e));
  e.R_normal = dialogue.ask_double("R_normal ? ", check_resistance(e));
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
  e.f_rf = dialogue.ask_double("Frequenza rf ? ", check_rf_frequency_GHz(e));
  const PhysicalParams p = physical_params(e);
  dialogue.say("Pulsazione normalizzata alla pulsazione di plasma %lf\n", p.Omega1);
  if (p.law == ResistanceLaw::constant)
    dialogue.say("Pulsazione normalizzata alla pulsazione caratteristica %lf\n",
                 p.omega_rf / p.omega_c);
  dialogue.say("Step armonici in corrispondenza di %lf mV (normalizzato %lf)\n",
               p.Omega1 * p.V_plasma, p.Omega1);
  dialogue.say("1 == 1 mA\n");
  e.I_rf = dialogue.ask_double("Ampiezza rf ? ", check_bias(e));
}

// A unit answer that is on no menu is taken, as the scale 0: the run goes on
// and every value it scales is printed as 0, which the user is told.
int ask_unit(Dialogue& dialogue, const char* prompt, const char* quantities,
             double (*scale)(const PhysicalParams&, int), const PhysicalParams& p) {
  const int answer = dialogue.ask_int(prompt);
  if (scale(p, answer) == 0.0) {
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
  e.I_c = dialogue.ask_double("Corrente critica ? ", check_critical_current);
  dialogue.say("1 == 1 pF\n");
  e.C = dialogue.ask_double("Capacita' ? ", check_capacitance(e));
  dialogue.say("Pulsazione di plasma (rad/s) = %e\n", physical_params(e).omega_p);
  dialogue.say("0 = costante, 1 = spezzata, 2 = continua\n");
  e.law = ResistanceLaw(dialogue.ask_choice("Approssimazione R ? ", 0, 2));
  if (e.law == ResistanceLaw::constant) ask_constant_resistance(dialogue, e);
  if (e.law == ResistanceLaw::continuous) {
    dialogue.say("1 == 1mV\n");
    e.V_depth = dialogue.ask_double("Tensione di gap depth ? ", check_gap_depth(e));
  }
  if (e.law != ResistanceLaw::constant) ask_gap_and_resistances(dialogue, e);
}

void ask_bias_parameters(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("-- Parametri polarizzazione --\n");
  ask_rf(dialogue, e);
}

void ask_bias_parameters_with_dc_current(Dialogue& dialogue, PhysicalEntries& e) {
  dialogue.say("-- Parametri polarizzazione --\n");
  dialogue.say("1 == 1 mA\n");
  e.I_dc = dialogue.ask_double("Corrente continua ? ", check_bias(e));
  ask_rf(dialogue, e);
}

double ask_plasma_mesh_length(Dialogue& dialogue) {
  dialogue.say("-- Parametri integrazione numerica --\n");
  dialogue.say("1 == 1/(pulsazione di plasma)\n");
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
  const int time = ask_unit(dialogue, "Normalizzazione tempo ? ", "i tempi", time_scale, p);
  OutputScales scales;
  ask_voltage_and_current_units(dialogue, p, scales);
  scales.t_norm = time_scale(p, time);
  scales.time_in_seconds = TimeUnit(time) == TimeUnit::second;
  return scales;
}

void write_model_header(DataFile& file, const PhysicalParams& p) {
  file.write("# Modello utilizzato: %s con\n", resistance_law_name(p.law));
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
  if (p.rf_on == 1) file.write("# RF I1 = %lf, Omega1 = %lf\n", p.I1, p.Omega1);
}

}  // namespace jj
