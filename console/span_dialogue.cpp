/*
 * Asks the time spans one after another, with each answer's check depending on the answers before
 * it. The averaging span is checked against h alone, and the transient against the averaging span
 * already rounded to steps. The rf-cycle block does the same with cycles, passing the discarded
 * span's length to the check on the recorded cycles. Each function echoes the spans as rounded to
 * mesh steps, and the sampled-sweep header writes those same spans to the data file.
 */
#include "span_dialogue.hpp"

#include "clock.hpp"
#include "normalized_dialogue.hpp"
#include "refusal_words.hpp"

namespace jj {

AveragingSpans ask_averaging_spans(Dialogue& dialogue, double h) {
  const double T_avg_in = dialogue.ask_double("Tempo su cui mediare (rad) ? ", [h](double T) {
    return in_words(check_averaging_span(T, h));
  });
  // The transient check needs the averaging span as rounded to steps, so it is computed here with
  // a zero transient, before the second question.
  const double T_avg = averaging_spans(T_avg_in, 0.0, h).T_avg;
  const double T_tr_in = dialogue.ask_double(
      "Tempo da scartare come transiente (rad) ? ",
      [h, T_avg](double T) { return in_words(check_transient_span(T, T_avg, h)); });
  const AveragingSpans a = averaging_spans(T_avg_in, T_tr_in, h);
  dialogue.say("Media su %lf rad (%d mesh steps) dopo transiente di %lf rad (%d mesh steps)\n",
               a.T_avg, a.N_avg, a.T_tr, a.N_tr);
  return a;
}

RfRecording ask_rf_cycles(Dialogue& dialogue, const char* title, double T_rf, double h,
                          const AnswerCheck<int>& recorded_check) {
  dialogue.say("%s", title);
  dialogue.say("1 = 1 ciclo rf == 2*Pi/(Omega1) rad = %lf rad\n", T_rf);
  // The lambdas capture by reference; they run only inside ask_int, while T_rf, h and T_tr are
  // alive.
  const int C_tr = dialogue.ask_int("Cicli rf da scartare come transiente ? ", [&](int cycles) {
    return in_words(check_rf_cycles(Quantity::cycles_tr, cycles, T_rf, h, 0.0));
  });
  const double T_tr = rf_recording(C_tr, 0, T_rf, h).T_tr;
  const int C_rec = dialogue.ask_int("Cicli rf su cui registrare ? ", [&](int cycles) {
    const std::string refusal = in_words(check_rf_cycles(Quantity::cycles_rec, cycles, T_rf, h, T_tr));
    // The program's own check runs only when the engine accepts the cycles and a check was given;
    // otherwise the engine's phrase, possibly empty, stands.
    return refusal.empty() && recorded_check ? recorded_check(cycles) : refusal;
  });
  // Recomputed from both answers; this pair is what is echoed, returned and written to the header.
  const RfRecording r = rf_recording(C_tr, C_rec, T_rf, h);
  dialogue.say("Registro su %lf rad (%d mesh steps) dopo transiente di %lf rad (%d mesh steps)\n",
               r.T_rec, r.N_rec, r.T_tr, r.N_tr);
  return r;
}

void write_sampled_sweep_header(DataFile& file, const char* title, const char* method,
                                const NormalizedParams& params, double h,
                                const RfRecording& rf, const SweepPlan& plan) {
  file.write("# Data: %s\n", date_stamp().c_str());
  file.write("%s", title);
  file.write("# Integrazione numerica via metodo di %s\n", method);
  write_normalized_params(file, params);
  file.write("# Mesh length = %lf rad\n", h);
  file.write("# Tensione registrata per %lf rad (%d mesh steps)\n"
             "# scartato un transiente di %lf rad (%d mesh steps)\n",
             rf.T_rec, rf.N_rec, rf.T_tr, rf.N_tr);
  file.write("# I0 = [%lf,%lf], DeltaI0 = %lf\n", plan.I_min, plan.I_max, plan.DeltaI0);
  // Printed with %lf because ask_sweep_count stores the count as read, as a double.
  file.write("# Numero di sweep = %lf\n", plan.sweeps);
  file.write("#\n# -- Simulazione iniziata...\n");
}

}  // namespace jj
