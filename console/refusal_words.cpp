/*
 * Turns a refusal verdict into the Italian phrase the dialogues print, saying what the answer
 * should have been. sentence switches first on the refused quantity, then, where one quantity has
 * several rules, on the rule, and fills in the numbers the refusal carries. in_words gives an
 * empty string for an accepted verdict; the answer checks in span_dialogue.cpp treat an empty
 * string as acceptance. stop_if_diverged throws RunStopped with the phrase when an integration has
 * diverged.
 */
#include "refusal_words.hpp"

#include "dialogue.hpp"

#include <cstdio>

namespace jj {
namespace {

// Both numbers always go to snprintf, so a format with a single %g ignores b; text past 199
// characters is cut, and the result is always terminated.
std::string formatted(const char* format, double a, double b = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Within a case the tests pick specific rules, and the last return is the phrase for every other
// rule of that quantity.
std::string sentence(const Refusal& r, double critical_current) {
  using enum Rule;
  switch (r.quantity) {
    case Quantity::beta_c:
      return "un BetaC positivo e finito (l'equazione della tensione divide per BetaC, e uno "
             "negativo fa dello smorzamento una forzante)";
    case Quantity::rf_amplitude:
      return "un'ampiezza rf I1 finita";
    case Quantity::mesh_length:
      // The first %g is numbers[0] and the second numbers[1], in the order the refusal carries
      // them.
      if (r.rule == steps_per_rf_period)
        return formatted("una lunghezza di mesh che dia da 1 a 2147483647 mesh step per periodo "
                         "rf di %g rad (al massimo %g rad)",
                         r.numbers[0], r.numbers[1]);
      if (r.rule == bounded_voltage)
        return formatted("una lunghezza di mesh h piu' corta, che tenga |v| (ora %g) entro il "
                         "doppio di %g, il limite che forzante e smorzamento le danno",
                         r.numbers[0], r.numbers[1]);
      return "una lunghezza di mesh positiva e finita";
    case Quantity::rf_frequency:
      if (r.rule == finite) return "un Omega1 finito";
      return "un Omega1 positivo e finito, il cui periodo rf 2*Pi/Omega1 sia finito";
    case Quantity::cycles_tr:
    case Quantity::cycles_rec:
      if (r.rule == holds_a_step)
        return "un numero di cicli rf il cui intervallo contiene almeno un mesh step (gli "
               "esponenti sono divisi per esso)";
      // The bound is truncated by int, so a carried 12.9 prints as 12.
      return "un numero di cicli rf da 0 a " + std::to_string(int(r.numbers[0]));
    case Quantity::averaging_span:
    case Quantity::transient_span:
    case Quantity::recording_span:
      if (r.rule == whole_steps)
        return "un intervallo di almeno mezzo mesh step e al massimo 2147483647 mesh step";
      if (r.rule == fits_int) return "un intervallo di al massimo 2147483647 mesh step";
      if (r.rule == stretched_window_steps)
        return "un transiente dopo il quale la finestra della media contiene da 1 a 2147483647 "
               "mesh step (una finestra che finirebbe prima della registrazione e' estesa fino "
               "alla sua fine)";
      if (r.rule == run_fits)
        return "un transiente che tenga l'intera corsa entro 2147483647 mesh step, abbastanza "
               "breve perche' tau avanzi di h fino alla sua fine";
      return "un intervallo di al massimo 2147483647 mesh step, abbastanza breve perche' tau "
             "avanzi di h fino alla sua fine";
    case Quantity::current:
      if (r.rule == not_below)
        return "una corrente massima non minore della minima (con una minore nessuno sweep "
               "avrebbe punti)";
      return "una corrente finita";
    case Quantity::current_step:
      if (r.rule == finite) return "un passo di corrente finito";
      // The least step is carried in units of Ic; multiplying by critical_current shows it in the
      // units typed. With Ic = 2 mA and a least step of 0.001, the phrase says at least 0.002.
      return formatted("un passo di corrente positivo, abbastanza grande da cambiare I0 a ogni "
                       "somma (almeno %.3g)",
                       r.numbers[0] * critical_current);
    case Quantity::sweep_count:
      return "un numero di sweep positivo, al massimo 2147483647 (con zero sweep nessun punto "
             "verrebbe calcolato)";
    case Quantity::critical_current:
      return "una corrente critica (mA) positiva e finita";
    case Quantity::capacitance:
      return "una capacita' (pF) positiva e finita, con una pulsazione di plasma positiva e finita";
    case Quantity::gap_width:
      return "una larghezza del gradino di gap (mV) positiva e finita: la legge continua divide "
             "per essa";
    case Quantity::gap_voltage:
      return "una tensione di gap finita (mV)";
    case Quantity::subgap_resistance:
    case Quantity::normal_resistance:
      return "una resistenza positiva e finita (Ohm), con BetaC = 3.0386 Ic R^2 C positivo e "
             "finito";
    case Quantity::bias_mA:
    case Quantity::rf_amplitude_mA:
      return "una corrente finita (mA)";
    case Quantity::rf_frequency_GHz:
      return "una frequenza finita (GHz)";
  }
  // Reached only for a quantity value outside the enumerators above, since every case returns.
  return "un valore diverso";
}

}  // namespace

std::string in_words(const Verdict& verdict, double critical_current) {
  // A null verdict means accepted and gives the empty string.
  return verdict ? sentence(*verdict, critical_current) : std::string();
}

void stop_if_diverged(const Verdict& divergence) {
  // Only a refused verdict throws, with the default critical current of 1, since no current step
  // is involved.
  if (divergence) throw RunStopped("l'integrazione diverge: serve " + in_words(divergence));
}

}  // namespace jj
