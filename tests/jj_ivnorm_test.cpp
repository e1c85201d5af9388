// Whole runs of jj_ivnorm: transcripts, the physics of a Shapiro step, and
// every kind of answer it must refuse.
#include "program_dialogues.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

namespace jj::test {
namespace {

// Program name and output file, shared by the transcript, refusal and dialogue suites below.
const Program program{"jj_ivnorm", "iv.dat"};

// The pingpong and random transcript sets each cover method numbers 0 to 4, so every method is run
// under both start modes.
INSTANTIATE_TEST_SUITE_P(EveryMethodAndSweepMode, TranscriptTest,
                         ::testing::ValuesIn(transcripts_of(
                             program, "ivnorm",
                             {"pingpong_method0", "pingpong_method1", "pingpong_method2",
                              "pingpong_method3", "pingpong_method4", "up_quarter_mesh",
                              "pingpong_fractional_spans", "random_method0", "random_method1",
                              "random_method2", "random_method3", "random_method4"})),
                         transcript_name);

TEST(IvnormRandomStart, EveryPointDrawsItsOwnStartAndNoDownwardSweep) {
  const ProgramRun run = run_program(
      "jj_ivnorm",
      lines({"iv.dat", "1.0", "1.0", "0.5", "0.1", "2", "5", "1", "0", "1", "0.1", "0", "2"}),
      "iv.dat");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console.find("Modalita' sweep"), std::string::npos);
  EXPECT_NE(run.file.find("# Cnd iniziali = Random\n"), std::string::npos);
  EXPECT_NE(run.file.find("# Modalita' sweep = Solo salita\n"), std::string::npos);
  const auto rows = data_rows(run.file);
  // From 0 to 1 by 0.1 gives 11 currents, and two sweeps give 22 rows.
  ASSERT_EQ(rows.size(), 22u);  // two upward sweeps of 11 points
  int distinct_starts = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Columns 2 and 3 hold each point's start: a phase within [0, 2pi] and a value within a
    // slightly widened [-1, 1].
    EXPECT_GE(rows[i][2], 0.0);
    EXPECT_LE(rows[i][2], 6.28318530718);
    EXPECT_GE(rows[i][3], -0.99997);
    EXPECT_LE(rows[i][3], 1.00004);
    // Of the 21 neighbouring pairs, only those differing in phase or voltage count. So more than
    // 15 means most points drew a fresh start rather than reusing the previous one.
    if (i > 0 && (rows[i][2] != rows[i - 1][2] || rows[i][3] != rows[i - 1][3])) ++distinct_starts;
  }
  EXPECT_GT(distinct_starts, 15);
}

// On the n-th Shapiro step the junction phase-locks to the drive and the
// mean voltage is n Omega1: n = 0 below I0 = 0.9, n = 1 from 1.0 to 1.4 for
// BetaC = 1, Omega1 = 1, I1 = 1. The window holds 100 rf periods; the one
// sample beyond them (N_avg + 1 voltages weighted h / T_avg) bounds the error.
TEST(IvnormPhysics, MeanVoltageOnShapiroStepsIsAMultipleOfOmega1) {
  const double Omega1 = 1.0, h = 0.01, T_avg = 628.3;
  // I1 = 1 and h = 0.01. T_avg = 628.3 is 100 periods of 2pi / Omega1. The current goes from 0 to
  // 1.4 in steps of 0.2, with start mode 1 and one sweep.
  const ProgramRun run = run_program(
      "jj_ivnorm",
      lines({"iv.dat", "1.0", "1.0", "1.0", "0.01", "0", "628.3", "100", "0", "1.4", "0.2", "1",
             "1", "0"}),
      "iv.dat");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = data_rows(run.file);
  // 0, 0.2, ..., 1.4 is 8 currents in one sweep.
  ASSERT_EQ(rows.size(), 8u);
  for (const auto& row : rows) {
    // Rows at 0 to 0.8 expect step 0, and rows at 1.0, 1.2 and 1.4 expect step 1.
    const int n = row[0] < 0.9 ? 0 : 1;
    // The tolerance is 3 * 0.01 / 628.3, about 4.8e-5.
    EXPECT_NEAR(row[1], n * Omega1, 3 * h / T_avg) << "I0 = " << row[0];
  }
}

// Base run: file, BetaC, Omega1, I1, h, method, T_avg, T_tr, I_min, I_max,
// DeltaI0, start mode, sweeps, sweep mode.
std::vector<std::string> valid_answers() {
  // Index order matches the comment above, so with() replaces an answer by its position. For
  // example, index 5 is the method and index 12 is the sweep count.
  return {"iv.dat", "1", "1", "0.5", "0.1", "0", "5", "1", "0", "1", "0.25", "1", "1", "1"};
}

// A copy of the base run with a single answer replaced. Each refusal therefore isolates the one
// input under test.
std::vector<std::string> with(std::size_t index, const std::string& answer) {
  auto answers = valid_answers();
  answers[index] = answer;
  return answers;
}

// Each case pairs a name, the answers given and a text fragment the output must contain. The two
// "at infinity" cases give only eight answers, ending at T_tr, where the refusal is expected.
// "diverging integration" sets a tiny BetaC rather than a bad h.
INSTANTIATE_TEST_SUITE_P(
    UnsoundAnswers, RefusalTest,
    ::testing::ValuesIn(refusals_of(
        program,
        {Refusal{"BetaC = 0", with(1, "0"), "un BetaC positivo e finito"},
         Refusal{"BetaC negative", with(1, "-3"), "un BetaC positivo e finito"},
         Refusal{"BetaC = inf", with(1, "inf"), "un BetaC positivo e finito"},
         Refusal{"BetaC = nan", with(1, "nan"), "un BetaC positivo e finito"},
         Refusal{"Omega1 = nan", with(2, "nan"), "un Omega1 finito"},
         Refusal{"I1 infinite", with(3, "-inf"), "un'ampiezza rf I1 finita"},
         Refusal{"diverging integration", with(1, "1e-300"), "l'integrazione diverge"},
         Refusal{"h = 0", with(4, "0"), "una lunghezza di mesh positiva e finita"},
         Refusal{"h negative", with(4, "-0.1"), "una lunghezza di mesh positiva e finita"},
         Refusal{"h = nan", with(4, "nan"), "una lunghezza di mesh positiva e finita"},
         Refusal{"method 5", with(5, "5"), "valori accettati: 0, 1, 2, 3 e 4"},
         Refusal{"method -1", with(5, "-1"), "valori accettati: 0, 1, 2, 3 e 4"},
         Refusal{"averaging over no step", with(6, "0.04"), "almeno mezzo mesh step"},
         Refusal{"averaging span overflows", with(6, "1e300"), "al massimo 2147483647 mesh step"},
         Refusal{"transient overflows", with(7, "1e300"), "al massimo 2147483647 mesh step"},
         Refusal{"window ends at infinity",
                 {"iv.dat", "1", "1", "0.5", "1e308", "0", "1.5e308", "0"},
                 "abbastanza breve perche' tau avanzi"},
         Refusal{"transient ends at infinity",
                 {"iv.dat", "1", "1", "0.5", "1e308", "0", "1e308", "1.5e308"},
                 "abbastanza breve perche' tau avanzi"},
         Refusal{"infinite current", with(8, "-inf"), "una corrente finita"},
         Refusal{"zero current step", with(10, "0"), "un passo di corrente positivo"},
         Refusal{"negative current step", with(10, "-0.25"), "un passo di corrente positivo"},
         Refusal{"start mode 2", with(11, "2"), "valori accettati: 0 e 1"},
         Refusal{"sweeps overflow", with(12, "1e10"), "un numero di sweep positivo"},
         // Once a run of no point ending in "Finito!" with a header-only file.
         Refusal{"zero sweeps", with(12, "0"), "un numero di sweep positivo"},
         Refusal{"negative sweeps", with(12, "-2"), "un numero di sweep positivo"},
         Refusal{"highest current below the lowest", with(9, "-0.5"),
                 "una corrente massima non minore della minima"},
         Refusal{"sweep mode 3", with(13, "3"), "valori accettati: 0 e 1"},
         Refusal{"letters for a number", with(2, "one"), "illeggibile: serve un numero"},
         Refusal{"fraction for a menu", with(5, "1.5"), "illeggibile: serve un numero intero"}})),
    refusal_name);

// Runs the full valid dialogue; the string is the first question asked.
INSTANTIATE_TEST_SUITE_P(AllQuestions, DialogueTest,
                         ::testing::Values(Dialogue{
                             program, valid_answers(),
                             "Nome file su cui scrivere caratteristica <I> vs <V> ? "}),
                         dialogue_name);

TEST(IvnormOutput, FailedWritesAreReported) {
  // /dev/full opens but fails every write with ENOSPC, so the failure surfaces only when writing.
  const ProgramRun run = run_program("jj_ivnorm", lines(with(0, "/dev/full")));
  EXPECT_EQ(run.status, 1);
  // The message names the file and appends the system error text.
  EXPECT_NE(run.errors.find("scrittura del file di output \"/dev/full\" fallita: No space left on device"),
            std::string::npos)
      << run.errors;
}

}  // namespace
}  // namespace jj::test
