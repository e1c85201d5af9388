/*
 * Asks the junction, bias and mesh questions of the normalized-unit programs and writes their
 * parameter lines. Each check joins a shared rule, put into words by in_words, with an optional
 * check that the calling program supplies. An empty string accepts the answer.
 */
#include "normalized_dialogue.hpp"

#include "refusal_words.hpp"
#include "run_requests.hpp"
#include "time_loop.hpp"

#include <cmath>

namespace jj {

void ask_junction_and_bias(Dialogue& dialogue, NormalizedParams& params,
                           const AnswerCheck<double>& omega1_check) {
  dialogue.say("-- Parametri giunzione Josephson --\n");
  // A negative BetaC turns the damping into a drive: the voltage grows
  // without bound.
  params.BetaC = dialogue.ask_double("BetaC ? ",
                                     [](double BetaC) { return in_words(check_beta_c(BetaC)); });
  dialogue.say("-- Parametri polarizzazione --\n");
  dialogue.say("1 == 1 pulsazione caratteristica di Josephson\n");
  params.Omega1 = dialogue.ask_double("Omega1 ? ", [&omega1_check](double Omega1) -> std::string {
    const std::string refusal = omega1_check ? omega1_check(Omega1) : "";
    // The program's refusal wins when there is one. Otherwise only a non-finite Omega1 is refused,
    // so without omega1_check any finite value, 0 or negative included, passes.
    return !refusal.empty() || std::isfinite(Omega1)
               ? refusal
               : in_words(Refusal{Quantity::rf_frequency, Rule::finite});
  });
  dialogue.say("%s", ic_unit_line);
  params.I1 = dialogue.ask_double("I1 ?", [](double I1) {
    return std::isfinite(I1) ? "" : in_words(Refusal{Quantity::rf_amplitude, Rule::finite});
  });
}

double ask_mesh_length(Dialogue& dialogue, const AnswerCheck<double>& program_check) {
  dialogue.say("-- Parametri integrazione numerica --\n");
  dialogue.say("1 == 1 rad == 1/(pulsazione caratteristica di Josephson)\n");
  return dialogue.ask_double("Lunghezza di mesh ? ", [&program_check](double h) -> std::string {
    const std::string refusal = in_words(check_mesh_length(h));
    // program_check runs only after h has passed check_mesh_length, so it may take h as a valid
    // mesh length.
    return refusal.empty() && program_check ? program_check(h) : refusal;
  });
}

void write_normalized_params(DataFile& file, const NormalizedParams& params) {
  file.write("# BetaC = %lf\n", params.BetaC);
  file.write("# I1 = %lf, Omega1 = %lf\n", params.I1, params.Omega1);
}

}  // namespace jj
