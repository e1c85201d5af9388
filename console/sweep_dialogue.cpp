/*
 * Asks the current range and sweep count into a SweepPlan, dividing every typed current by
 * critical_current so that the plan holds units of Ic. SweepReport stamps each sweep on the
 * console and in the file, and checks the file after every point. It advances the progress line by
 * points done over points expected.
 */
#include "sweep_dialogue.hpp"

#include "clock.hpp"
#include "refusal_words.hpp"

#include <cstdio>

namespace jj {

void ask_current_range(Dialogue& dialogue, SweepPlan& plan, const char* unit_line,
                       double critical_current) {
  const double I_c = critical_current;
  const auto finite = [I_c](double I) { return in_words(check_current(I / I_c)); };
  dialogue.say("-- Parametri caratteristica --\n");
  dialogue.say("%s", unit_line);
  // Each check sees the value already divided by I_c: with Ic = 2 and a typed 3, both the check
  // and the plan get 1.5.
  plan.I_min = dialogue.ask_double("Corrente minima ? ", finite) / I_c;
  plan.I_max = dialogue.ask_double("Corrente massima ? ", [&plan, I_c](double I) {
    const Verdict finite_current = check_current(I / I_c);
    // Finiteness is checked first, and only a finite maximum is compared with the stored minimum.
    return in_words(finite_current ? finite_current : check_highest_current(plan.I_min, I / I_c));
  }) / I_c;
  plan.DeltaI0 = dialogue.ask_double("Delta corrente ? ", [&plan, I_c](double DeltaI0) {
    return in_words(check_current_step(plan.I_min, plan.I_max, DeltaI0 / I_c), I_c);
  }) / I_c;
}

void ask_sweep_count(Dialogue& dialogue, SweepPlan& plan) {
  dialogue.say("-- Parametri Sweep di corrente --\n");
  plan.sweeps = dialogue.ask_double("Numero cicli di sweep ? ",
                                    [](double n) { return in_words(check_sweep_count(n)); });
}

SweepReport::SweepReport(Dialogue& console, DataFile& file, const char* column_titles,
                         const SweepPlan& plan, int passes)
    : console_(console),
      file_(file),
      column_titles_(column_titles),
      sweeps_(sweep_count(plan)),
      expected_points_(expected_points(plan, passes)) {}

void SweepReport::sweep_begins(int index) {
  const std::string now = time_stamp();
  // Erased first so that the time stamp starts on a clean line.
  line_.erase();
  console_.say("Ore: %s\n", now.c_str());
  console_.say("Sweep numero %d.\n", index + 1);
  file_.write("#\n# -- Ore %s\n# -- Sweep numero %d\n%s", now.c_str(), index + 1, column_titles_);
}

void SweepReport::point_done(int sweep_index, double I0) {
  file_.check_written();
  // The file is checked for every point, even without a progress line; a plan with no expected
  // points shows no line and never divides by zero.
  if (!line_.active() || !(expected_points_ > 0)) return;
  done_points_ += 1;
  char what[96];
  std::snprintf(what, sizeof what, "sweep %d of %d, I0 = %g", sweep_index + 1, sweeps_, I0);
  line_.show(what, done_points_ / expected_points_);
}

void SweepReport::finish() {
  file_.check_written();
  // The closing 100% is drawn only when a point was counted.
  if (line_.active() && done_points_ > 0) line_.show("all sweeps", 1.0);
}

}  // namespace jj
