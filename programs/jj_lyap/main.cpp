// jj_lyap: Lyapunov spectrum of the rf-driven junction in normalized units,
//
//   BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau),
//
// against the dc bias I0. Every bias point of one or more interleaved sweeps
// starts from rest with the tangent vectors along phi and v; after an optional
// transient of whole rf cycles, the stretch factors of the tangent vectors are
// accumulated over the recording span T_rec, and the line
// I0, Lyap(phi), Lyap(v), Lyap(phi) + Lyap(v) is written, the exponents in
// 1/rad. A positive Lyap(phi) marks chaos; the sum is about -1/BetaC, the rate
// at which the flow contracts areas of the (phi, v) plane.
#include "data_file.hpp"
#include "dialogue.hpp"
#include "method_menu.hpp"
#include "normalized_dialogue.hpp"
#include "refusal_words.hpp"
#include "parallel.hpp"
#include "rf_sweeps.hpp"
#include "run_requests.hpp"
#include "span_dialogue.hpp"
#include "sweep_dialogue.hpp"
#include "time_loop.hpp"
#include "voltage_bound.hpp"

using namespace jj;

namespace {

constexpr MethodMenu menu = MethodMenu::two_methods;
struct Settings {
  NormalizedParams params;
  SampledSweepSettings run;
};

Settings ask_settings(Dialogue& dialogue) {
  Settings s;
  ask_junction_and_bias(dialogue, s.params,
                        [](double Omega1) { return in_words(check_rf_frequency(Omega1)); });
  const double T_rf = rf_period(s.params.Omega1);
  SampledSweepSettings& run = s.run;
  run.h = ask_mesh_length(dialogue);
  run.method = ask_method(dialogue, menu);
  run.start_depth = start_depth(menu);
  run.rf = ask_rf_cycles(dialogue, "-- Parametri registrazione tensione --\n", T_rf, run.h,
                         [T_rf, h = run.h](int C_rec) {
                           return in_words(check_recording_holds_a_step(C_rec, T_rf, h));
                         });
  ask_current_range(dialogue, run.plan, ic_unit_line);
  ask_sweep_count(dialogue, run.plan);
  return s;
}

void write_header(DataFile& file, const Settings& s) {
  write_sampled_sweep_header(file, "# Spettro di Lyapunov giunzione Josephson\n",
                             method_name(s.run.method, menu), s.params, s.run.h, s.run.rf,
                             s.run.plan);
}

}  // namespace

int main(int argc, char** argv) {
  return run_program("jj_lyap", argc, argv, [] {
    Dialogue dialogue;
    DataFile file(dialogue.ask_word("Nome file su cui scrivere spettro di Lyapunov ? "));
    Settings s = ask_settings(dialogue);

    write_header(file, s);
    s.run.threads = default_thread_count();

    // Every point is the line I0, Lyap(phi), Lyap(v) and their sum.
    PointLines<LyapunovPoint> lines(
        dialogue, file, "# I0-Lyap(phi)-Lyap(v)-Lyap(phi)+Lyap(v)\n", s.run.plan, 1,
        [I1 = s.params.I1](DataFile& out, const LyapunovPoint& p) {
          stop_if_diverged(check_bounded_voltage(p.v_end, voltage_bound(1, p.I0, I1)));
          out.write("%.10lf\t%.10lf\t%.10lf\t%.10lf\n", p.I0, p.lyap_phi, p.lyap_v,
                    p.lyap_phi + p.lyap_v);
        });
    lyapunov(s.params, s.run, lines);
    lines.finish();

    file.close();
  });
}
