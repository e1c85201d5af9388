// jj_trace: time trace of a junction given in physical units (Ic, C, a
// constant, piecewise or continuous quasiparticle resistance R(v)),
//
//   phi'' + phi' / sqrt(BetaC(phi')) + sin(phi) = I0 + I1 sin(Omega1 tau),
//
// tau = omega_p t. For every mesh step of the recorded span the line: time,
// bias current, phi, phi mod 2 pi, voltage, and the supercurrent, resistive
// and capacitive currents through the junction. Optionally the voltage is
// averaged over a window after a transient, and the mean voltage and its
// ratio to the rf frequency (the number of the Shapiro step) are reported.
#include "clock.hpp"
#include "data_file.hpp"
#include "dialogue.hpp"
#include "method_menu.hpp"
#include "physical_dialogue.hpp"
#include "physical_model.hpp"
#include "progress.hpp"
#include "random_start.hpp"
#include "refusal_words.hpp"
#include "run_requests.hpp"
#include "rf_sampling.hpp"
#include "time_loop.hpp"
#include "trajectories.hpp"
#include "voltage_bound.hpp"

#include <cmath>

using namespace jj;

namespace {

enum class StartMode { random = 0, entered = 1 };
enum class Averaging { off = 0, on = 1 };  // any answer but 1 is off

constexpr MethodMenu menu = MethodMenu::five_methods;

struct Settings {
  PhysicalEntries entries;
  PhysicalParams params;  // physical_params(entries)
  TraceSettings run;      // spans in whole mesh steps, rad
  JunctionState start{0.0, 0.0};
  OutputScales scales;
};

void ask_spans(Dialogue& dialogue, TraceSettings& s) {
  TraceRequest asked{{s.h, s.method, s.start_depth, s.bookkeeping}};
  const double h = s.h;
  dialogue.say("-- Parametri registrazione traiettoria --\n");
  dialogue.say("1 == 1 /(pulsazione di plasma) \n");
  asked.T_rec = dialogue.ask_double("Tempo su cui registrare (rad) ? ",
                                    [h](double T) { return in_words(check_recording_span(T, h)); });
  dialogue.say("-- Parametri media della tensione --\n");
  dialogue.say("0 = No, 1 = Si\n");
  asked.averaging = Averaging(dialogue.ask_int("Calcolare media ? ")) == Averaging::on;
  if (asked.averaging) {
    dialogue.say("1 == 1 /(pulsazione di plasma) \n");
    asked.T_avg = dialogue.ask_double("Tempo su cui mediare (rad) ? ", [h](double T) {
      return in_words(check_trace_window(T, h));
    });
    asked.T_tr = dialogue.ask_double("Tempo da scartare come transiente (rad) ? ", [&](double T) {
      return in_words(check_trace_transient(T, asked.T_avg, asked.T_rec, h));
    });
  }
  if (window_stretched(asked.T_tr, asked.T_avg, asked.T_rec)) dialogue.say("!! Overwrite\n");
  s = settings_of(asked);
  dialogue.say("Media su %lf rad (%d mesh steps) dopo transiente di %lf rad (%d mesh steps)\n",
               s.T_avg, s.N_avg, s.T_tr, s.N_tr);
}

std::string check_finite(double x) { return std::isfinite(x) ? "" : "un numero finito"; }

// A random start takes the drawn voltage value as V(0) in mV.
void ask_initial_state(Dialogue& dialogue, Settings& s) {
  const double V_plasma = s.params.V_plasma;
  dialogue.say("-- Condizioni iniziali --\n");
  dialogue.say("0 = Random, 1 = Immettere\n");
  const auto mode = StartMode(dialogue.ask_choice("", 0, 1));
  double phi_0 = 0, V_0 = 0;
  if (mode == StartMode::random) {
    StartDraws draws(clock_seed());
    const RandomStart drawn = draws.start();
    phi_0 = drawn.phase;
    V_0 = drawn.value;
  } else {
    phi_0 = dialogue.ask_double("Fase iniziale (rad) ? ", check_finite);
    V_0 = dialogue.ask_double("Tensione iniziale (mV) ? ", [V_plasma](double V) {
      return std::isfinite(V / V_plasma) ? "" : "una tensione finita (mV)";
    });
  }
  dialogue.say("Phi(0) == %lf (rad), V(0) == %lf (mV), v(0) == %lf\n", phi_0, V_0, V_0 / V_plasma);
  s.start = {phi_0, V_0 / V_plasma};
}

Settings ask_settings(Dialogue& dialogue) {
  Settings s;
  ask_junction_parameters(dialogue, s.entries);
  ask_bias_parameters_with_dc_current(dialogue, s.entries);
  s.params = physical_params(s.entries);
  s.run.h = ask_plasma_mesh_length(dialogue);
  s.run.method = ask_method(dialogue, menu);
  s.run.start_depth = start_depth(menu);
  ask_spans(dialogue, s.run);
  ask_initial_state(dialogue, s);
  s.scales = ask_output_scales_with_time(dialogue, s.params);
  return s;
}

void write_header(DataFile& file, const Settings& settings) {
  const PhysicalParams& p = settings.params;
  const TraceSettings& s = settings.run;
  file.write("# Data: %s\n", date_stamp().c_str());
  file.write("# Caratteristica IV giunzione Josephson\n");
  file.write("# Integrazione numerica via metodo di %s\n", method_name(s.method, menu));
  file.write("# Mesh length = %lf rad\n", s.h);
  write_model_header(file, p);
  file.write("# Normalizzazione: V_norm = %lf (mV), I_norm = %lf (mA), t_norm = %lf (sec)\n",
             p.V_plasma / settings.scales.V_norm, settings.scales.I_norm,
             settings.scales.t_norm * p.omega_p);
  write_rf_header(file, p);
  file.write("# Tensione registrata su %lf rad (%d mesh steps)\n", s.T_rec, s.N_rec);
  file.write("# Tensione mediata su %lf rad (%d mesh steps)\n"
             "# scartato un transiente di %lf rad (%d mesh steps)\n",
             s.T_avg, s.N_avg, s.T_tr, s.N_tr);
  file.write("# I0 = %lf\n", p.I0);
  file.write("# Cnd iniziali: Phi(0) = %lf (rad), v(0) = %lf\n", settings.start[0],
             settings.start[1]);
  file.write("#\n# -- Simulazione iniziata...\n");
}

// Time, bias, phi, phi mod 2 pi (a remainder with the sign of phi), v and
// the three branch currents. The currents are those of the stepper's last
// voltage evaluation; the capacitive one is what the other two leave of the
// bias. Times in seconds are of order 1e-12 s a step: ten decimals would
// print them all as zero, so that column is written with ten significant
// decimals of an exponent instead.
class TraceLines final : public TrajectorySink<TraceSample> {
 public:
  TraceLines(DataFile& file, const OutputScales& scales, double tau_end, double bound)
      : file_(file), u_(scales), progress_(tau_end), bound_(bound) {}
  void sample(const TraceSample& s) override {
    stop_if_diverged(check_bounded_voltage(s.y[1], bound_));
    const InstantCurrents& c = s.currents;
    const double ic = (c.i - c.ir) - c.is;
    file_.write(u_.time_in_seconds
                    ? "%.10le\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t\n"
                    : "%.10lf\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t%.10lf\t\n",
                s.tau * u_.t_norm, c.i * u_.I_norm, s.y[0], std::fmod(s.y[0], two_pi),
                s.y[1] * u_.V_norm, c.is * u_.I_norm, c.ir * u_.I_norm, ic * u_.I_norm);
  }
  void reached(double tau) override { progress_.step_done(tau); }

 private:
  DataFile& file_;
  OutputScales u_;
  SpanProgress progress_;
  double bound_;  // of |v|, by the drive and damping
};

}  // namespace

int main(int argc, char** argv) {
  return run_program("jj_trace", argc, argv, [] {
    Dialogue dialogue;
    DataFile file(dialogue.ask_word("Nome file su cui scrivere traiettoria del sistema ? "));
    const Settings s = ask_settings(dialogue);

    write_header(file, s);
    const std::string now = time_stamp();
    dialogue.say("Ore: %s\n", now.c_str());
    file.write("#\n# -- Ore %s\n# i0 - i - phi - phi mod 2Pi - v - is - ir - ic\n", now.c_str());

    double mean = 0;
    {
      const double bound = voltage_bound(s.params, s.params.I0, s.start[1]);
      TraceLines lines(file, s.scales, s.run.averaging ? s.run.T_end : s.run.T_rec, bound);
      mean = physical_trace(s.params, s.start, s.run, lines);
      stop_if_diverged(check_bounded_voltage(mean, bound));
    }

    dialogue.say("Finito! Ore: %s\n", time_stamp().c_str());
    if (s.run.averaging) {
      // The step number <v> / Omega1; without rf it is a quotient by zero, printed as such.
      const double V_plasma = s.params.V_plasma, Omega1 = s.params.Omega1;
      dialogue.say("Tensione media = %lf mV (normalizzato %lf). Step numero = %lf\n",
                   mean * V_plasma, mean, mean / Omega1);
      file.write("# Tensione media = %lf mV (normalizzato %lf). Step numero = %lf\n",
                 mean * V_plasma, mean, mean / Omega1);
    }
    file.close();
  });
}
