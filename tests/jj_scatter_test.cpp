// Whole runs of jj_scatter: transcripts, the independence of the bias points,
// the period-doubling route to chaos, and the answers it refuses.
#include "program_dialogues.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace jj::test {
namespace {

const Program program{"jj_scatter", "scatter.dat"};

// The data lines of a file, as written, grouped by their I0 column.
std::map<std::string, std::vector<std::string>> voltages_by_current(const std::string& file) {
  std::map<std::string, std::vector<std::string>> points;
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    points[line.substr(0, tab)].push_back(line.substr(tab + 1));
  }
  return points;
}

std::size_t data_line_count(const std::string& file) {
  std::size_t count = 0;
  for (const auto& [I0, voltages] : voltages_by_current(file)) count += voltages.size();
  return count;
}

INSTANTIATE_TEST_SUITE_P(
    EveryMethodAndSweepPlan, TranscriptTest,
    ::testing::ValuesIn(transcripts_of(program, "scatter",
                                       {"rk4_two_sweeps", "rk4_zero_cycles", "rk4_period_doubling",
                                        "adams_fractional_sweeps", "adams_period_doubling"})),
    transcript_name);

// Every point starts from rest with its own multistep history: the lines of
// I0 = 0.5 are the same after two other points as in a run of that point
// alone.
TEST(ScatterPoints, EachPointIsIndependentOfThePointsBeforeIt) {
  for (const char* method : {"0", "1"}) {
    auto run_range = [method](const char* I_min) {
      return run_program("jj_scatter",
                         lines({"scatter.dat", "2", "0.5", "0.8", "0.1", method, "3", "4", I_min,
                                "0.5", "0.25", "1"}),
                         "scatter.dat");
    };
    const ProgramRun sweep = run_range("0"), alone = run_range("0.5");
    ASSERT_EQ(sweep.status, 0) << sweep.errors;
    ASSERT_EQ(alone.status, 0) << alone.errors;
    const auto swept = voltages_by_current(sweep.file), single = voltages_by_current(alone.file);
    ASSERT_EQ(swept.size(), 3u);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(swept.at("0.5000000000"), single.at("0.5000000000")) << "method " << method;
  }
}

// The Omega1 = 1, h = 0.01 case: spans of 6283 steps, M = 628, 11 samples per
// point; no closing console line after the sweeps.
TEST(ScatterPoints, ElevenSamplesPerPointOverTenCycles) {
  const ProgramRun run = run_program(
      "jj_scatter",
      lines({"scatter.dat", "1", "1", "0.5", "0.01", "0", "10", "10", "0", "1", "0.5", "1"}),
      "scatter.dat");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.console.find("Registro su 62.830000 rad (6283 mesh steps) dopo transiente di "
                             "62.830000 rad (6283 mesh steps)\n"),
            std::string::npos);
  EXPECT_TRUE(run.console.ends_with("Sweep numero 1.\n"));
  for (const auto& [I0, voltages] : voltages_by_current(run.file))
    EXPECT_EQ(voltages.size(), 11u) << "I0 = " << I0;
}

// BetaC = 4, Omega1 = pi / 10 (T_rf = 20 rad, 400 mesh steps of 0.05), I1 = 1.4:
// lowering I0 doubles the period of the locked motion, 1, 2, 4, then chaos.
// Counted over the last 32 of 64 samples, voltages within 1e-6 being one.
TEST(ScatterPhysics, PeriodDoublingRouteToChaos) {
  struct Case {
    const char* I0;
    std::size_t distinct;
  };
  for (const Case& c : {Case{"0.3", 1}, Case{"0.13", 2}, Case{"0.105", 4}, Case{"0.07", 32}}) {
    const ProgramRun run = run_program(
        "jj_scatter",
        lines({"scatter.dat", "4", "0.314159265359", "1.4", "0.05", "0", "300", "64", c.I0, c.I0,
               "0.1", "1"}),
        "scatter.dat");
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto points = voltages_by_current(run.file);
    ASSERT_EQ(points.size(), 1u);
    const std::vector<std::string>& written = points.begin()->second;
    ASSERT_GE(written.size(), 64u);  // 65 with exact arithmetic, 64 as tau rounds
    std::vector<double> v;
    for (auto it = written.end() - 32; it != written.end(); ++it) v.push_back(std::stod(*it));
    std::sort(v.begin(), v.end());
    const auto distinct =
        std::unique(v.begin(), v.end(), [](double a, double b) { return b - a < 1e-6; });
    EXPECT_EQ(std::size_t(distinct - v.begin()), c.distinct) << "I0 = " << c.I0;
  }
}

// ---- Refused answers ----------------------------------------------------------

// Base run: file, BetaC, Omega1, I1, h, method, C_tr, C_rec, I_min, I_max,
// DeltaI0, sweeps.
std::vector<std::string> valid_answers() {
  return {"scatter.dat", "1", "1", "0.5", "0.1", "1", "1", "3", "0", "1", "0.5", "2"};
}

std::vector<std::string> with(std::size_t index, const std::string& answer) {
  auto answers = valid_answers();
  answers[index] = answer;
  return answers;
}

INSTANTIATE_TEST_SUITE_P(
    UnsoundAnswers, RefusalTest,
    ::testing::ValuesIn(refusals_of(
        program,
        {Refusal{"BetaC = 0", with(1, "0"), "un BetaC positivo e finito"},
         Refusal{"Omega1 = 0", with(2, "0"), "un Omega1 positivo e finito"},
         Refusal{"Omega1 negative", with(2, "-0.5"), "un Omega1 positivo e finito"},
         Refusal{"h = 0", with(4, "0"), "una lunghezza di mesh positiva e finita"},
         Refusal{"no mesh step per period", with(4, "13"), "da 1 a 2147483647 mesh step"},
         Refusal{"steps per period overflow", with(4, "2e-9"), "da 1 a 2147483647 mesh step"},
         Refusal{"method 2", with(5, "2"), "valori accettati: 0 e 1"},
         Refusal{"negative transient", with(6, "-2"), "un numero di cicli rf da 0 a "},
         Refusal{"negative recording", with(7, "-1"), "un numero di cicli rf da 0 a "},
         Refusal{"recording overflows", with(7, "1000000000"), "un numero di cicli rf da 0 a "},
         Refusal{"infinite current", with(8, "-inf"), "una corrente finita"},
         Refusal{"zero current step", with(10, "0"), "un passo di corrente positivo"},
         Refusal{"negative current step", with(10, "-0.5"), "un passo di corrente positivo"},
         Refusal{"sweeps overflow", with(11, "1e10"), "un numero di sweep positivo"},
         // Once a run of no point ending in "Finito!" with a header-only file.
         Refusal{"zero sweeps", with(11, "0"), "un numero di sweep positivo"},
         Refusal{"highest current below the lowest", with(9, "-0.5"),
                 "una corrente massima non minore della minima"},
         Refusal{"fraction for a cycle count", with(6, "1.5"),
                 "illeggibile: serve un numero intero"}})),
    refusal_name);

INSTANTIATE_TEST_SUITE_P(AllQuestions, DialogueTest,
                         ::testing::Values(Dialogue{
                             program, valid_answers(),
                             "Nome file su cui scrivere caratteristica <I> vs V_scatter ? "}),
                         dialogue_name);

TEST(ScatterInput, ValidBaseRunWritesThreeSamplesOfSixPoints) {
  const ProgramRun complete = run_program("jj_scatter", lines(valid_answers()), "scatter.dat", 20);
  ASSERT_EQ(complete.status, 0) << complete.errors;
  EXPECT_EQ(data_line_count(complete.file), 18u);  // 6 points, N_rec = 188, M = 63: 3 samples
}

}  // namespace
}  // namespace jj::test
