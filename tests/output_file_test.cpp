// The data file of a run: nothing lost, nothing half written. The named file
// is replaced only by a run that ends well; a refused, unreadable or missing
// answer leaves it byte for byte, an interruption keeps it too and leaves
// the whole lines computed so far under a name reported on standard error;
// names that are not regular files are written directly, links followed
// but never one another user planted in a shared folder, nor one that leads
// nowhere.
#include "program_runner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Unstable meshes that stay finite for a while: the voltage grows far beyond
// the bound drive and damping give it (2.5 for jj_ivnorm's BetaC = 1,
// I0 = 1.5 where <v> reached about 3.5e49). Each run stops naming the bound,
// and the named file stays as it was.
struct DivergedRun {
  const char* what;  // the program
  std::vector<std::string> answers;
  const char* bound;
};
void PrintTo(const DivergedRun& c, std::ostream* out) { *out << c.what; }

class DivergedRunTest : public ::testing::TestWithParam<DivergedRun> {};

TEST_P(DivergedRunTest, StopsNamingTheVoltageBoundAndKeepsTheFile) {
  const DivergedRun& c = GetParam();
  RunOptions options;
  options.prepare = keep_precious;
  const ProgramRun run = run_program(c.what, lines(c.answers), "kept.dat", options);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find(std::string(c.what) +
                            ": l'integrazione diverge: serve una lunghezza di mesh h piu' corta, "
                            "che tenga |v| (ora "),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find(std::string(") entro il doppio di ") + c.bound + ", il limite"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.file, precious);
  EXPECT_EQ(run.console.find("Finito"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    UnstableMeshes, DivergedRunTest,
    ::testing::Values(
        // Adams IV, h = 0.4538, BetaC = 1, I0 = 1.5 from rest.
        DivergedRun{"jj_ivnorm",
                    {"kept.dat", "1", "1", "0", "0.4538", "2", "90.77", "100", "1.5", "1.5", "1",
                     "0", "1", "0"},
                    "2.5"},
        // Adams IV, h = 0.4 plasma units, BetaC = 0.246 (0.1 mA, 1 pF, 0.9 Ohm).
        DivergedRun{"jj_iv",
                    {"kept.dat", "0.1", "1", "0", "0.9", "0", "0.4", "2", "100", "10", "0.1",
                     "0.2", "0.05", "1", "0", "0", "0"},
                    "0.992223"},
        // Adams III, h = 0.8 plasma units, BetaC = 1 (1.814 Ohm), 0.05 mA.
        DivergedRun{"jj_trace",
                    {"kept.dat", "0.1", "1", "0", "1.814", "0.05", "0", "0.8", "1", "100", "0",
                     "1", "0", "0", "1", "1", "1"},
                    "1.49991"},
        // Adams III, h = 0.8, BetaC = 1, I0 = I1 = 0.5, Omega1 = 1.
        DivergedRun{"jj_strobe",
                    {"kept.dat", "1", "1", "0.5", "0.5", "0.8", "1", "20", "20", "2"},
                    "2"},
        DivergedRun{"jj_scatter",
                    {"kept.dat", "1", "1", "0.5", "0.8", "1", "20", "20", "0.5", "0.5", "0.5",
                     "1"},
                    "2"},
        // The same; the exponents alone (0.87 and -0.21) would look like chaos.
        DivergedRun{"jj_lyap",
                    {"kept.dat", "1", "1", "0.5", "0.8", "1", "20", "20", "0.5", "0.5", "0.5",
                     "1"},
                    "2"}),
    case_name<DivergedRun>);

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

// The standard streams' names stand for the stream already open: the data
// follow the console's prompts in the one file, which is never reopened (and
// so never cut to nothing under the console's feet).
TEST(OutputFile, WritesTheStandardOutputWhereTheConsoleGoes) {
  for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    const ProgramRun run = run_program("jj_ivnorm", lines(long_sweep(name, "0.05")));
    ASSERT_EQ(run.status, 0) << name << ": " << run.errors;
    EXPECT_EQ(run.console.rfind("Nome file su cui scrivere caratteristica <I> vs <V> ? -- Parametri", 0), 0u)
        << name << ": " << run.console;
    const auto data = run.console.find("# I0-V media-phi(0)-v(0)\n0.0000000000\t");
    EXPECT_NE(data, std::string::npos) << name;
    EXPECT_LT(run.console.find("Simulazione"), data) << name;
    EXPECT_TRUE(left_behind(run).empty()) << name;
  }
}

// A regular file is one whatever its name: in /dev/shm, or reached through
// /dev/.., a refused run leaves it byte for byte and nothing beside it.
class RegularFileUnderDev : public ::testing::TestWithParam<const char*> {};

TEST_P(RegularFileUnderDev, IsReplacedOnlyByARunThatEndsWell) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(GetParam()) / ("jj_output_file_test_" + std::to_string(::getpid()));
  if (!fs::is_directory(GetParam())) GTEST_SKIP() << GetParam() << " is not a folder here";
  fs::create_directories(folder);
  const std::string name = "/dev/.." + (folder / "kept.dat").string();
  std::ofstream(folder / "kept.dat", std::ios::binary) << precious;
  const ProgramRun refused = run_program("jj_ivnorm", lines({name, "abc"}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("illeggibile"), std::string::npos) << refused.errors;
  std::map<std::string, std::string> left;
  for (const auto& entry : fs::directory_iterator(folder))
    left[entry.path().filename().string()] = read_text(entry.path().string());
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"kept.dat", precious}}));
  const ProgramRun done = run_program("jj_ivnorm", lines(long_sweep(name, "0.05")));
  EXPECT_EQ(done.status, 0) << done.errors;
  EXPECT_EQ(data_lines(read_text((folder / "kept.dat").string())).size(), 6u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(ShmAndDevDotDot, RegularFileUnderDev, ::testing::Values("/dev/shm", "/tmp"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return identifier(param.param);
                         });

struct RefusedLink {
  const char* what;
  const char* links;  // shell commands making them
  const char* message;
};
void PrintTo(const RefusedLink& c, std::ostream* out) { *out << c.what; }

class RefusedLinkTest : public ::testing::TestWithParam<RefusedLink> {};

// Refused at the first question, with the system's reason; the links are
// kept and nothing is created.
TEST_P(RefusedLinkTest, StopsTheRunAndCreatesNothing) {
  const RefusedLink& c = GetParam();
  RunOptions options;
  options.prepare = c.links;
  const ProgramRun run = run_program("jj_ivnorm", lines(long_sweep("a.dat", "0.05")), "", options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors.rfind("jj_ivnorm: impossibile creare il file di output \"a.dat\": ", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  EXPECT_EQ(run.console.find("BetaC"), std::string::npos);
  for (const auto& [name, contents] : left_behind(run))
    EXPECT_EQ(contents.rfind("-> ", 0), 0u) << name << " created";
}

INSTANTIATE_TEST_SUITE_P(
    LoopsAndDanglingLinks, RefusedLinkTest,
    ::testing::Values(
        RefusedLink{"loop", "ln -s b.dat a.dat && ln -s a.dat b.dat", "Too many levels of symbolic links"},
        RefusedLink{"link to itself", "ln -s a.dat a.dat", "Too many levels of symbolic links"},
        RefusedLink{"dangling link", "ln -s missing.dat a.dat",
                    "No such file or directory (un collegamento simbolico a un file che non esiste)"},
        RefusedLink{"dangling chain", "ln -s b.dat a.dat && ln -s missing.dat b.dat",
                    "un collegamento simbolico a un file che non esiste"}),
    case_name<RefusedLink>);

// A link in a sticky folder anyone may write (as /tmp), pointing to the
// user's private file: followed only when the user or the folder's owner
// made it, as the kernel's protected_symlinks rule says, whatever that
// setting; otherwise anyone could have a run replace (or create) any file
// of the user's.
struct SharedFolderLink {
  const char* what;
  const char* folder;  // commands making the folder `shared`
  const char* link;    // commands planting shared/a.dat
  bool followed;
};
void PrintTo(const SharedFolderLink& c, std::ostream* out) { *out << c.what; }

class SharedFolderLinkTest : public ::testing::TestWithParam<SharedFolderLink> {};

TEST_P(SharedFolderLinkTest, IsFollowedOnlyWhenTheUserOrTheFolderOwnerMadeIt) {
  const SharedFolderLink& c = GetParam();
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to plant a link as the user nobody (setpriv)";
  if (std::system("getent passwd nobody > /dev/null && command -v setpriv > /dev/null") != 0)
    GTEST_SKIP() << "needs the user nobody and setpriv";
  RunOptions options;
  options.prepare = "mkdir -m 700 private && " + std::string(c.folder) +
                    " && printf 'precious data\\n\\001\\002 no line end' > private/secret.dat && "
                    "chmod 600 private/secret.dat && " + c.link;
  const ProgramRun run =
      run_program("jj_ivnorm", lines(long_sweep("shared/a.dat", "0.05")), "private/secret.dat", options);
  const auto left = left_behind(run);
  EXPECT_EQ(left.at("shared/a.dat").rfind("-> ", 0), 0u);
  if (c.followed) {
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(data_lines(run.file).size(), 6u);
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "jj_ivnorm: impossibile creare il file di output \"shared/a.dat\": Permission denied "
            "(\"shared/a.dat\" e' un collegamento simbolico di un altro utente in una cartella che "
            "chiunque puo' scrivere e con lo sticky bit: non e' seguito)\n");
  EXPECT_EQ(run.file, precious);
  // Nothing new in either folder.
  for (const auto& [name, contents] : left)
    EXPECT_TRUE(name == "mine.dat" || name == "private" || name == "private/secret.dat" ||
                name == "shared" || name == "shared/a.dat")
        << name;
}

#define AS_NOBODY "setpriv --reuid=nobody --regid=nogroup --clear-groups "
INSTANTIATE_TEST_SUITE_P(
    PlantedLinks, SharedFolderLinkTest,
    ::testing::Values(
        SharedFolderLink{"another user's link to a private file", "mkdir -m 1777 shared",
                         AS_NOBODY "ln -s \"$PWD/private/secret.dat\" shared/a.dat", false},
        SharedFolderLink{"another user's link where there is no file", "mkdir -m 1777 shared",
                         AS_NOBODY "ln -s \"$PWD/private/new.dat\" shared/a.dat", false},
        SharedFolderLink{"another user's link to a link of the user's", "mkdir -m 1777 shared",
                         "ln -s private/secret.dat mine.dat && " AS_NOBODY
                         "ln -s \"$PWD/mine.dat\" shared/a.dat", false},
        SharedFolderLink{"the user's own link", "mkdir -m 1777 shared",
                         "ln -s \"$PWD/private/secret.dat\" shared/a.dat", true},
        SharedFolderLink{"the folder owner's link", "mkdir -m 1777 shared && chown nobody shared",
                         AS_NOBODY "ln -s \"$PWD/private/secret.dat\" shared/a.dat", true},
        SharedFolderLink{"another user's link in a folder not shared", "mkdir -m 755 shared",
                         "ln -s \"$PWD/private/secret.dat\" shared/a.dat && chown -h nobody shared/a.dat",
                         true}),
    case_name<SharedFolderLink>);
#undef AS_NOBODY

// The console fails (a full device) after the data are complete: the run
// fails before the named file is replaced, and says where the data are.
TEST(OutputFile, IsNotReplacedByARunWhoseConsoleFailed) {
  RunOptions options;
  options.prepare = keep_precious;
  options.console_on_full_device = true;
  const ProgramRun run = run_program("jj_ivnorm", lines(long_sweep("kept.dat", "0.05")), "kept.dat", options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors.rfind("jj_ivnorm: scrittura sullo standard output fallita: No space left on device; "
                             "\"kept.dat\" e' rimasto com'era; le righe scritte finora sono in ", 0), 0u)
      << run.errors;
  EXPECT_EQ(run.file, precious);
  const auto left = left_behind(run);
  const std::string partial = reported_partial(run.errors);
  ASSERT_EQ(left.count(partial), 1u) << run.errors;
  EXPECT_EQ(data_lines(left.at(partial)).size(), 6u);
}

TEST(OutputFile, ReportsAFileThatCannotBeWrittenAtTheFirstQuestion) {
  const ProgramRun run = run_program("jj_ivnorm", lines({"missing/iv.dat"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "jj_ivnorm: impossibile creare il file di output \"missing/iv.dat\": No such file or directory\n");
  EXPECT_EQ(run.console.find("BetaC"), std::string::npos);
}

}  // namespace
}  // namespace jj::test
