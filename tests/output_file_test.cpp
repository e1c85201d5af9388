// The data file of a run: nothing lost, nothing half written. The named file
// is replaced only by a run that ends well; a refused, unreadable or missing
// answer leaves it byte for byte, an interruption keeps it too and leaves
// the whole lines computed so far under a name reported on standard error;
// names that are not regular files are written directly, links followed.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <sstream>

namespace jj::test {
namespace {

// Bytes a user would not want to lose, with no line end at the end.
const std::string precious = "precious data\n\x01\x02 no line end";
const std::string keep_precious = "printf 'precious data\\n\\001\\002 no line end' > kept.dat";

// The files a run leaves besides the answers, console and standard error.
std::map<std::string, std::string> left_behind(const ProgramRun& run) {
  auto folder = run.folder;
  for (const char* own : {"answers.txt", "console.txt", "errors.txt"}) folder.erase(own);
  return folder;
}

// A continuous jj_ivnorm sweep of 400 points from rest, each taking some
// 25 ms: interrupted after a second, it is a few dozen points along.
std::vector<std::string> long_sweep(const std::string& file, const std::string& I_max) {
  return {file, "1", "1", "1", "0.005", "0", "1000", "100", "0", I_max, "0.01", "1", "1", "0"};
}

struct StoppedDialogue {
  const char* what;
  const char* program;
  std::vector<std::string> answers;
  const char* message;
};
void PrintTo(const StoppedDialogue& c, std::ostream* out) { *out << c.what; }

class StoppedDialogueTest : public ::testing::TestWithParam<StoppedDialogue> {};

// The issue's own case: printf 'precious.dat\nabc\n' | jj_ivnorm emptied the file.
TEST_P(StoppedDialogueTest, LeavesTheNamedFileByteForByteAndNothingElse) {
  const StoppedDialogue& c = GetParam();
  RunOptions options;
  options.prepare = keep_precious;
  const ProgramRun run = run_program(c.program, lines(c.answers), "kept.dat", options);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  EXPECT_EQ(run.file, precious);
  EXPECT_EQ(left_behind(run), (std::map<std::string, std::string>{{"kept.dat", precious}}));
}

INSTANTIATE_TEST_SUITE_P(
    RefusedUnreadableOrMissingAnswers, StoppedDialogueTest,
    ::testing::Values(
        StoppedDialogue{"unreadable BetaC", "jj_ivnorm", {"kept.dat", "abc"}, "illeggibile"},
        StoppedDialogue{"refused BetaC", "jj_lyap", {"kept.dat", "0"}, "BetaC"},
        StoppedDialogue{"refused method", "jj_scatter",
                        {"kept.dat", "4", "0.3", "1.4", "0.05", "7"}, "valori accettati: 0 e 1"},
        StoppedDialogue{"refused capacitance", "jj_iv", {"kept.dat", "0.1", "-1"}, "rifiutata"},
        StoppedDialogue{"end of input", "jj_trace", {"kept.dat", "0.1", "1"}, "fine dell'input"},
        StoppedDialogue{"refused start", "jj_strobe",
                        {"kept.dat", "4", "0.314159265359", "1.4", "0.07", "0.05", "0", "1", "1", "5"},
                        "valori accettati: 0, 1 e 2"}),
    case_name<StoppedDialogue>);

// The name of the partial file, as reported on standard error.
std::string reported_partial(const std::string& errors) {
  std::smatch match;
  static const std::regex named(R"(le righe scritte finora sono in "([^"]+)\")");
  return std::regex_search(errors, match, named) ? match[1].str() : "";
}

std::vector<std::string> data_lines(const std::string& file) {
  std::vector<std::string> found;
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') found.push_back(line);
  return found;
}

class InterruptedSweep : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedSweep, KeepsTheOldFileAndTheCompletedPointsInWholeLines) {
  const int signal = GetParam();
  RunOptions options;
  options.prepare = keep_precious;
  options.signal = signal;
  options.seconds = 1.5;
  const ProgramRun run = run_program("jj_ivnorm", lines(long_sweep("kept.dat", "4")), "kept.dat", options);
  EXPECT_EQ(run.status, 128 + signal) << run.errors;
  EXPECT_EQ(run.file, precious);
  const std::string partial = reported_partial(run.errors);
  ASSERT_NE(partial, "") << run.errors;
  const auto left = left_behind(run);
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(left.count(partial), 1u) << run.errors;
  const std::string& kept = left.at(partial);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), '\n');
  EXPECT_EQ(kept.rfind("# Data: ", 0), 0u);
  // The points kept are those the same sweep, cut at its last kept point,
  // writes: whole and in order.
  const auto points = data_lines(kept);
  ASSERT_GT(points.size(), 2u);
  ASSERT_LT(points.size(), 401u);
  char I_max[32];
  std::snprintf(I_max, sizeof I_max, "%.3f", 0.01 * double(points.size() - 1) + 0.005);
  const ProgramRun cut = run_program("jj_ivnorm", lines(long_sweep("cut.dat", I_max)), "cut.dat");
  ASSERT_EQ(cut.status, 0) << cut.errors;
  EXPECT_EQ(points, data_lines(cut.file));
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, InterruptedSweep, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(sigabbrev_np(param.param));
                         });

// A trace has no bias points: its lines reach the file at least once a second.
TEST(InterruptedTrace, KeepsTheLinesOfTheLastSecond) {
  RunOptions options;
  options.signal = SIGTERM;
  options.seconds = 2.5;
  const ProgramRun run = run_program(
      "jj_strobe",
      lines({"s.dat", "4", "0.314159265359", "1.4", "0.07", "0.05", "0", "0", "5000000", "2"}),
      "s.dat", options);
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors;
  EXPECT_EQ(run.file, "");
  const std::string partial = reported_partial(run.errors);
  const auto left = left_behind(run);
  ASSERT_EQ(left.count(partial), 1u) << run.errors;
  const std::string& kept = left.at(partial);
  EXPECT_EQ(kept.back(), '\n');
  const auto samples = data_rows(kept);
  ASSERT_GT(samples.size(), 100u);
  for (const auto& sample : samples) EXPECT_EQ(sample.size(), 4u);
}

// Ctrl-C in the middle of the dialogue: the file named is left as it was,
// and nothing else is left.
TEST(InterruptedDialogue, LeavesTheNamedFileAndNothingElse) {
  RunOptions options;
  options.prepare = keep_precious;
  options.signal = SIGINT;
  options.seconds = 0.5;
  options.input_stays_open = true;
  const ProgramRun run = run_program("jj_ivnorm", lines({"kept.dat", "2.0", "0.8"}), "kept.dat", options);
  EXPECT_EQ(run.status, 128 + SIGINT) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(left_behind(run), (std::map<std::string, std::string>{{"kept.dat", precious}}));
}

TEST(OutputFile, ReplacesTheNamedFileOnlyAtTheEnd) {
  RunOptions options;
  options.prepare = keep_precious;
  const ProgramRun run = run_program("jj_ivnorm", lines(long_sweep("kept.dat", "0.05")), "kept.dat", options);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(data_lines(run.file).size(), 6u);
  EXPECT_EQ(left_behind(run).size(), 1u);
}

TEST(OutputFile, FollowsASymbolicLinkAndKeepsIt) {
  RunOptions options;
  options.prepare = keep_precious + " && ln -s kept.dat link.dat";
  const ProgramRun run = run_program("jj_ivnorm", lines(long_sweep("link.dat", "0.05")), "kept.dat", options);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(data_lines(run.file).size(), 6u);
  const auto left = left_behind(run);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(left.at("link.dat"), "-> kept.dat");
}

TEST(OutputFile, WritesANameThatIsNoRegularFileDirectly) {
  const ProgramRun run = run_program("jj_ivnorm", lines(long_sweep("/dev/stdout", "0.05")));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.console.find("# I0-V media-phi(0)-v(0)\n0.0000000000\t"), std::string::npos);
  EXPECT_TRUE(left_behind(run).empty());
}

TEST(OutputFile, ReportsAFileThatCannotBeWrittenAtTheFirstQuestion) {
  const ProgramRun run = run_program("jj_ivnorm", lines({"missing/iv.dat"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "jj_ivnorm: impossibile creare il file di output \"missing/iv.dat\": No such file or directory\n");
  EXPECT_EQ(run.console.find("BetaC"), std::string::npos);
}

}  // namespace
}  // namespace jj::test
