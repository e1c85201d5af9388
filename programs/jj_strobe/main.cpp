// jj_strobe: stroboscopic trajectory of the rf-driven junction in normalized
// units,
//
//   BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau).
//
// One junction, one starting point (drawn at random, typed, or at rest). After
// a transient of whole rf cycles, the line tau, phi, v = dphi/dtau and
// phi mod 2 pi is written once every M mesh steps, M the whole number of
// steps nearest to the rf period 2 pi / Omega1. Plotting v against
// phi mod 2 pi gives the Poincare section: a few points on a phase-locked
// (Shapiro) step, a fractal cloud on a chaotic orbit.
#include "clock.hpp"
#include "data_file.hpp"
#include "dialogue.hpp"
#include "method_menu.hpp"
#include "normalized_dialogue.hpp"
#include "refusal_words.hpp"
#include "progress.hpp"
#include "random_start.hpp"
#include "span_dialogue.hpp"
#include "trajectories.hpp"
#include "voltage_bound.hpp"

#include <cmath>

using namespace jj;

namespace {

enum class StartChoice { random = 0, typed = 1, rest = 2 };

constexpr MethodMenu menu = MethodMenu::two_methods;

struct Settings {
  NormalizedParams params;
  StroboscopicSettings run;
};

// The rf period is needed to check h (at least one mesh step per period), so
// it is known from the Omega1 answer on.
Settings ask_settings(Dialogue& dialogue) {
  Settings s;
  ask_junction_and_bias(dialogue, s.params,
                        [](double Omega1) { return in_words(check_rf_frequency(Omega1)); });
  s.params.I0 = dialogue.ask_double("I0 ? ", [](double I) { return in_words(check_current(I)); });
  const double T_rf = rf_period(s.params.Omega1);
  StroboscopicSettings& run = s.run;
  run.h = ask_mesh_length(dialogue, [T_rf](double h) {
    return in_words(check_steps_per_rf_period(T_rf, h));
  });
  run.method = ask_method(dialogue, menu);
  run.start_depth = start_depth(menu);
  run.rf = ask_rf_cycles(dialogue, "-- Parametri registrazione traiettoria --\n", T_rf, run.h);
  return s;
}

void write_header(DataFile& file, const Settings& s) {
  file.write("# Data: %s\n", date_stamp().c_str());
  file.write("# Traiettoria phi(tau)-V(tau) per tau=k*2*Pi/Omega1 giunzione Josephson "
             "polarizzata con corrente i0+i1*sin(Omega1*tau)\n");
  file.write("# Integrazione numerica via metodo di %s\n", method_name(s.run.method, menu));
  file.write("# BetaC = %lf\n", s.params.BetaC);
  file.write("# I0 = %lf, I1 = %lf, Omega1 = %lf\n", s.params.I0, s.params.I1, s.params.Omega1);
  file.write("# Mesh length = %lf rad\n", s.run.h);
  file.write("# Traiettoria registrata per %lf rad (%d mesh steps)\n"
             "# scartato un transiente di %lf rad (%d mesh steps)\n",
             s.run.rf.T_rec, s.run.rf.N_rec, s.run.rf.T_tr, s.run.rf.N_tr);
  file.write("# Tau\t phi(Tau)\t v(Tau)\t phi(Tau) mod 2Pi\n");
}

std::string check_finite(double x) { return std::isfinite(x) ? "" : "un numero finito"; }

// The generator is seeded only for a random start, right before its draws.
JunctionState ask_initial_state(Dialogue& dialogue) {
  const auto choice = StartChoice(
      dialogue.ask_choice("Valori iniziali (0 == Random, 1 == Immettere, 2 == [0,0])?\n", 0, 2));
  JunctionState y{0.0, 0.0};
  if (choice == StartChoice::random) {
    StartDraws draws(clock_seed());
    const RandomStart drawn = draws.start();
    y = {drawn.phase, drawn.value};
  } else if (choice == StartChoice::typed) {
    y[0] = dialogue.ask_double("Fase iniziale ? ", check_finite);
    y[1] = dialogue.ask_double("Tensione iniziale ? ", check_finite);
  }
  dialogue.say("Phi(0) == %lf, V(0) == %lf\n", y[0], y[1]);
  return y;
}

// Every sample is the line tau, phi, v, phi mod 2 pi; the phase is reduced
// with the quotient truncated toward zero, so the last column keeps the sign
// of phi.
class SampleLines final : public TrajectorySink<StrobeSample> {
 public:
  SampleLines(DataFile& file, const RfRecording& rf, double bound)
      : file_(file), progress_(rf.T_tr + rf.T_rec), bound_(bound) {}
  void sample(const StrobeSample& s) override {
    stop_if_diverged(check_bounded_voltage(s.y[1], bound_));
    file_.write("%.10lf\t%.10lf\t%.10lf\t%.10lf\n", s.tau, s.y[0], s.y[1],
                std::fmod(s.y[0], two_pi));
  }
  void reached(double tau) override { progress_.step_done(tau); }

 private:
  DataFile& file_;
  SpanProgress progress_;
  double bound_;  // of |v|, by the drive and damping
};

}  // namespace

int main(int argc, char** argv) {
  return run_program("jj_strobe", argc, argv, [] {
    Dialogue dialogue;
    DataFile file(dialogue.ask_word("Nome file su cui scrivere traiettoria phi e v ? "));
    const Settings s = ask_settings(dialogue);

    write_header(file, s);
    JunctionState y = ask_initial_state(dialogue);

    {
      SampleLines lines(file, s.run.rf, voltage_bound(1, s.params.I0, s.params.I1, y[1]));
      stroboscopic(s.params, y, s.run, lines);
    }

    file.close();
  });
}
