// jj_scatter: bifurcation diagram of the rf-driven junction in normalized
// units,
//
//   BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau),
//
// against the dc bias I0. Every bias point of one or more interleaved upward
// sweeps starts from rest with a fresh multistep history; after a transient
// of whole rf cycles the voltage v = dphi/dtau is sampled once every M mesh
// steps, M the whole number of steps nearest to the rf period 2 pi / Omega1,
// and every sample is its own line I0, v. A motion with the period of the
// drive writes one voltage per point, a period-n orbit n voltages, chaos a
// spread of them.
#include "data_file.hpp"
#include "dialogue.hpp"
#include "method_menu.hpp"
#include "normalized_dialogue.hpp"
#include "refusal_words.hpp"
#include "parallel.hpp"
#include "rf_sweeps.hpp"
#include "span_dialogue.hpp"
#include "sweep_dialogue.hpp"
#include "voltage_bound.hpp"

using namespace jj;

namespace {

constexpr MethodMenu menu = MethodMenu::two_methods;

struct Settings {
  NormalizedParams params;
  SampledSweepSettings run;
};

// The rf period is needed to check h (at least one mesh step per period), so
// it is known from the Omega1 answer on.
Settings ask_settings(Dialogue& dialogue) {
  Settings s;
  ask_junction_and_bias(dialogue, s.params,
                        [](double Omega1) { return in_words(check_rf_frequency(Omega1)); });
  const double T_rf = rf_period(s.params.Omega1);
  SampledSweepSettings& run = s.run;
  run.h = ask_mesh_length(dialogue, [T_rf](double h) {
    return in_words(check_steps_per_rf_period(T_rf, h));
  });
  run.method = ask_method(dialogue, menu);
  run.start_depth = start_depth(menu);
  run.rf = ask_rf_cycles(dialogue, "-- Parametri registrazione tensione --\n", T_rf, run.h);
  ask_current_range(dialogue, run.plan, ic_unit_line);
  ask_sweep_count(dialogue, run.plan);
  return s;
}

void write_header(DataFile& file, const Settings& s) {
  write_sampled_sweep_header(file, "# Caratteristica I-V(k*2Pi/Omega1) giunzione Josephson\n",
                             method_name(s.run.method, menu), s.params, s.run.h, s.run.rf,
                             s.run.plan);
}

// Every sample is the line I0, v.
class SampleLines final : public SweepSink<BifurcationSample> {
 public:
  SampleLines(Dialogue& console, DataFile& file, const SweepPlan& plan, double I1)
      : file_(file), report_(console, file, "# I0-V\n", plan, 1), I1_(I1) {}
  void sweep_begins(int index) override { report_.sweep_begins(index); }
  void point(const BifurcationSample& s) override {
    stop_if_diverged(check_bounded_voltage(s.v, voltage_bound(1, s.I0, I1_)));
    if (written_ && s.I0 != last_I0_) report_.point_done(s.sweep, last_I0_);
    file_.write("%.10lf\t%.10lf\n", s.I0, s.v);
    last_I0_ = s.I0;
    written_ = true;
  }
  void finish() {
    if (written_) report_.point_done(0, last_I0_);
    report_.finish();
  }

 private:
  DataFile& file_;
  SweepReport report_;
  double last_I0_ = 0;
  bool written_ = false;
  double I1_;  // the rf amplitude, of the voltage bound
};

}  // namespace

int main(int argc, char** argv) {
  return run_program("jj_scatter", argc, argv, [] {
    Dialogue dialogue;
    DataFile file(dialogue.ask_word("Nome file su cui scrivere caratteristica <I> vs V_scatter ? "));
    Settings s = ask_settings(dialogue);

    write_header(file, s);
    s.run.threads = default_thread_count();

    SampleLines lines(dialogue, file, s.run.plan, s.params.I1);
    bifurcation(s.params, s.run, lines);
    lines.finish();

    file.close();
  });
}
