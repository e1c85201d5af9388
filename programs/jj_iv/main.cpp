// jj_iv: IV characteristic of a junction given in physical units (Ic, C, a
// constant, piecewise or continuous quasiparticle resistance R(v)),
//
//   phi'' + phi' / sqrt(BetaC(phi')) + sin(phi) = I0 + I1 sin(Omega1 tau),
//
// tau = omega_p t. For every dc bias I0 of a sweep the junction is integrated
// through a transient, v is averaged over a window, and the line I0, <V> is
// written. Either every point starts from a random state, with several sweeps
// whose current grids interleave, or one sweep starts from rest and carries
// the state from point to point, up or up and back down: the down sweep of an
// underdamped junction retraps at a lower current, the hysteresis of the IV.
#include "clock.hpp"
#include "data_file.hpp"
#include "dialogue.hpp"
#include "iv_sweeps.hpp"
#include "method_menu.hpp"
#include "parallel.hpp"
#include "physical_dialogue.hpp"
#include "physical_model.hpp"
#include "refusal_words.hpp"
#include "span_dialogue.hpp"
#include "sweep_dialogue.hpp"
#include "time_loop.hpp"
#include "voltage_bound.hpp"

using namespace jj;

namespace {

using StartMode = IvStart;      // menu: 0 random, 1 continuous from zero
using SweepMode = IvSweepMode;  // menu: 0 up only, 1 up and down

StartMode start_mode_of_menu(int answer) { return answer == 0 ? IvStart::random : IvStart::continuous; }
SweepMode sweep_mode_of_menu(int answer) { return answer == 1 ? IvSweepMode::up_and_down : IvSweepMode::up; }

const char* start_mode_name(StartMode mode) {
  return mode == StartMode::random ? "Random" : "Continuo da zero";
}
const char* sweep_mode_name(SweepMode mode) {
  return mode == SweepMode::up_and_down ? "Salita e discesa" : "Solo salita";
}

constexpr MethodMenu menu = MethodMenu::five_methods;
constexpr const char* column_titles = "# I-<V>\n";

struct Settings {
  PhysicalEntries entries;
  PhysicalParams params;  // physical_params(entries)
  IvRunSettings run;      // currents in units of I_c
  OutputScales scales;
};

void ask_spans(Dialogue& dialogue, IvRunSettings& run) {
  dialogue.say("-- Parametri media della tensione --\n");
  dialogue.say("1 == 1 /(pulsazione di plasma) \n");
  run.spans = ask_averaging_spans(dialogue, run.h);
}

// Random starts take any number of sweeps, all upward; a continuous start
// runs one sweep, up or up and back down.
void ask_start_and_sweeps(Dialogue& dialogue, IvRunSettings& run) {
  dialogue.say("-- Condizioni iniziali --\n");
  dialogue.say("0 = Random, 1 = Continuo da zero\n");
  run.start = start_mode_of_menu(dialogue.ask_choice("", 0, 1));
  if (run.start == StartMode::random) {
    ask_sweep_count(dialogue, run.plan);
  } else {
    dialogue.say("Modalita' sweep\n");
    dialogue.say("0 = Solo salita, 1 = Salita e discesa\n");
    run.sweep_mode = sweep_mode_of_menu(dialogue.ask_choice("", 0, 1));
    run.plan.sweeps = 1.0;
  }
}

// Currents are entered in mA and kept in units of I_c.
Settings ask_settings(Dialogue& dialogue) {
  Settings s;
  ask_junction_parameters(dialogue, s.entries);
  ask_bias_parameters(dialogue, s.entries);
  s.params = physical_params(s.entries);
  s.run.h = ask_plasma_mesh_length(dialogue);
  s.run.method = ask_method(dialogue, menu);
  s.run.start_depth = start_depth(menu);
  ask_spans(dialogue, s.run);
  ask_current_range(dialogue, s.run.plan, "1 == 1 mA\n", s.params.I_c);
  ask_start_and_sweeps(dialogue, s.run);
  s.scales = ask_output_scales(dialogue, s.params);
  return s;
}

void write_header(DataFile& file, const Settings& s) {
  const IvRunSettings& run = s.run;
  file.write("# Data: %s\n", date_stamp().c_str());
  file.write("# Caratteristica IV giunzione Josephson\n");
  file.write("# Integrazione numerica via metodo di %s\n", method_name(run.method, menu));
  file.write("# Mesh length = %lf rad\n", run.h);
  write_model_header(file, s.params);
  file.write("# Normalizzazione: V_norm = %lf, I_norm = I_c = %lf\n", s.scales.V_norm,
             s.scales.I_norm);
  write_rf_header(file, s.params);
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
  return run_program("jj_iv", argc, argv, [] {
    Dialogue dialogue;
    DataFile file(dialogue.ask_word("Nome file su cui scrivere caratteristica <I> vs <V> ? "));
    Settings s = ask_settings(dialogue);

    write_header(file, s);
    s.run.seed = clock_seed();
    s.run.threads = default_thread_count();
    file.write("#\n# -- Simulazione iniziata...\n");

    // A line of the characteristic: the current and the mean voltage in the
    // output units.
    PointLines<IvPoint> lines(dialogue, file, column_titles, s.run.plan,
                              s.run.sweep_mode == SweepMode::up_and_down ? 2 : 1,
                              [scales = s.scales, &params = s.params](DataFile& out,
                                                                     const IvPoint& p) {
                                stop_if_diverged(check_bounded_voltage(
                                    p.v_mean, voltage_bound(params, p.I0, p.v_start)));
                                out.write("%.10lf\t%.10lf\n", p.I0 * scales.I_norm,
                                          p.v_mean * scales.V_norm);
                              });
    physical_iv(s.params, s.run, lines);
    lines.finish();

    dialogue.say("Finito! Ore: %s\n", time_stamp().c_str());
    file.close();
  });
}
