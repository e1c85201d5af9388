// jj_ivnorm: IV characteristic of the rf-driven junction in normalized units,
//
//   BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau).
//
// For every dc bias I0 of one or more interleaved sweeps (upward, or up and
// back down) the junction is integrated through a transient, v = dphi/dtau is
// averaged over a window, and the line I0, <v>, phi(0), v(0) is written. In
// the continuous start mode each point starts from the state the previous one
// left, so an up-and-down sweep shows the hysteresis of the junction.
#include "clock.hpp"
#include "data_file.hpp"
#include "dialogue.hpp"
#include "iv_sweeps.hpp"
#include "method_menu.hpp"
#include "normalized_dialogue.hpp"
#include "parallel.hpp"
#include "refusal_words.hpp"
#include "span_dialogue.hpp"
#include "sweep_dialogue.hpp"
#include "voltage_bound.hpp"

using namespace jj;

namespace {

using StartMode = IvStart;   // menu: 0 random, 1 continuous from zero
using SweepMode = IvSweepMode;  // menu: 0 up only, 1 up and down ("ping pong")

StartMode start_mode_of_menu(int answer) { return answer == 0 ? IvStart::random : IvStart::continuous; }
SweepMode sweep_mode_of_menu(int answer) { return answer == 1 ? IvSweepMode::up_and_down : IvSweepMode::up; }

const char* start_mode_name(StartMode mode) {
  return mode == StartMode::random ? "Random" : "Continuo da zero";
}
const char* sweep_mode_name(SweepMode mode) {
  return mode == SweepMode::up_and_down ? "Ping pong" : "Solo salita";
}

constexpr MethodMenu menu = MethodMenu::five_methods;
constexpr const char* column_titles = "# I0-V media-phi(0)-v(0)\n";

struct Settings {
  NormalizedParams params;
  IvRunSettings run;
};

void ask_spans(Dialogue& dialogue, IvRunSettings& run) {
  dialogue.say("-- Parametri media della tensione --\n");
  dialogue.say("1 == 1 rad == 1/(pulsazione caratteristica di Josephson)\n");
  run.spans = ask_averaging_spans(dialogue, run.h);
}

void ask_sweeps(Dialogue& dialogue, IvRunSettings& run) {
  ask_current_range(dialogue, run.plan, ic_unit_line);
  dialogue.say("-- Condizioni iniziali --\n");
  dialogue.say("0 = Random, 1 = Continuo da zero\n");
  run.start = start_mode_of_menu(dialogue.ask_choice("", 0, 1));
  ask_sweep_count(dialogue, run.plan);
  if (run.start == StartMode::continuous) {
    dialogue.say("Modalita' sweep\n");
    dialogue.say("0 = Solo salita, 1 = Ping pong\n");
    run.sweep_mode = sweep_mode_of_menu(dialogue.ask_choice("", 0, 1));
  }
}

Settings ask_settings(Dialogue& dialogue) {
  Settings s;
  ask_junction_and_bias(dialogue, s.params);
  s.run.h = ask_mesh_length(dialogue);
  s.run.method = ask_method(dialogue, menu);
  s.run.start_depth = start_depth(menu);
  ask_spans(dialogue, s.run);
  ask_sweeps(dialogue, s.run);
  return s;
}

void write_header(DataFile& file, const Settings& s) {
  const IvRunSettings& run = s.run;
  file.write("# Data: %s\n", date_stamp().c_str());
  file.write("# Caratteristica IV giunzione Josephson\n");
  file.write("# Integrazione numerica via metodo di %s\n", method_name(run.method, menu));
  write_normalized_params(file, s.params);
  file.write("# Mesh length = %lf rad\n", run.h);
  file.write("# Tensione mediata su %lf rad (%d mesh steps)\n"
             "# scartato un transiente di %lf rad (%d mesh steps)\n",
             run.spans.T_avg, run.spans.N_avg, run.spans.T_tr, run.spans.N_tr);
  file.write("# I0 = [%lf,%lf], DeltaI0 = %lf\n", run.plan.I_min, run.plan.I_max,
             run.plan.DeltaI0);
  file.write("# Cnd iniziali = %s\n", start_mode_name(run.start));
  file.write("# Numero di sweep = %d\n", int(run.plan.sweeps));
  file.write("# Modalita' sweep = %s\n", sweep_mode_name(run.sweep_mode));
}

}  // namespace

int main(int argc, char** argv) {
  return run_program("jj_ivnorm", argc, argv, [] {
    Dialogue dialogue;
    DataFile file(dialogue.ask_word("Nome file su cui scrivere caratteristica <I> vs <V> ? "));
    Settings s = ask_settings(dialogue);

    write_header(file, s);
    s.run.seed = clock_seed();
    s.run.threads = default_thread_count();
    file.write("#\n# -- Simulazione iniziata...\n");

    // Every point is the line I0, <v>, phi(0), v(0); the starting phase and
    // voltage are those drawn, or of rest with continuous starts.
    PointLines<IvPoint> lines(dialogue, file, column_titles, s.run.plan,
                              s.run.sweep_mode == SweepMode::up_and_down ? 2 : 1,
                              [I1 = s.params.I1](DataFile& out, const IvPoint& p) {
                                stop_if_diverged(check_bounded_voltage(
                                    p.v_mean, voltage_bound(1, p.I0, I1, p.v_start)));
                                out.write("%.10lf\t%.10lf\t%.10lf\t%.10lf\n", p.I0, p.v_mean,
                                          p.phi_start, p.v_start);
                              });
    normalized_iv(s.params, s.run, lines);
    lines.finish();

    dialogue.say("Finito! Ore: %s\n", time_stamp().c_str());
    file.close();
  });
}
