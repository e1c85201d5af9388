// Every answers file of examples/ explains its answers in # comments; the
// program reads through them: each example gives the same console and the
// same data file, byte for byte, as its answers alone. --help shows it.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <limits>
#include <sstream>

namespace jj::test {
namespace {

// The answers of an annotated file without its comments, one a line.
std::string without_comments(const std::string& annotated) {
  std::istringstream in(annotated);
  std::string answers;
  for (std::string word; in >> word;) {
    if (word[0] == '#') {
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      continue;
    }
    answers += word + "\n";
  }
  return answers;
}

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(JJ_TEST_DATA_DIR) + "/../examples"))
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AnnotatedExample : public ::testing::TestWithParam<std::string> {};

TEST_P(AnnotatedExample, GivesTheSameBytesAsItsAnswersAlone) {
  const std::string name = GetParam();
  const std::string program = name.substr(0, name.find('_', 3));
  const std::string annotated = read_text(std::string(JJ_TEST_DATA_DIR) + "/../examples/" + name + ".txt");
  const std::string plain = without_comments(annotated);
  ASSERT_NE(annotated.find('#'), std::string::npos) << "examples/" << name << ".txt explains nothing";
  const std::string data_file = program == "jj_bench" ? "" : name + ".dat";
  const ProgramRun commented = run_program_at_clock(program, annotated, data_file);
  const ProgramRun bare = run_program_at_clock(program, plain, data_file);
  ASSERT_EQ(commented.status, 0) << commented.errors;
  EXPECT_EQ(commented.errors, bare.errors);
  EXPECT_EQ(commented.console, bare.console);
  EXPECT_EQ(commented.file, bare.file);
  if (!data_file.empty()) {
    EXPECT_FALSE(commented.file.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, AnnotatedExample, ::testing::ValuesIn(example_names()),
                         [](const auto& param) { return identifier(param.param); });

// --help and -h: what the program computes, its answers in order and its
// example, exit status 0, nothing asked and no file; --version likewise.
TEST_P(AnnotatedExample, IsShownByHelp) {
  const std::string name = GetParam();
  const std::string program = name.substr(0, name.find('_', 3));
  const std::string example = read_text(std::string(JJ_TEST_DATA_DIR) + "/../examples/" + name + ".txt");
  RunOptions help;
  help.arguments = {"--help"};
  const ProgramRun run = run_program(program, "", "", help);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.console.rfind("usage: " + program, 0), 0u) << run.console;
  EXPECT_NE(run.console.find("Answers, in order:"), std::string::npos);
  EXPECT_NE(run.console.find(example), std::string::npos) << run.console;
  EXPECT_TRUE(run.folder.empty());
  help.arguments = {"-h"};
  EXPECT_EQ(run_program(program, "", "", help).console, run.console);

  RunOptions version;
  version.arguments = {"--version"};
  const ProgramRun told = run_program(program, "", "", version);
  EXPECT_EQ(told.status, 0);
  EXPECT_TRUE(std::regex_match(told.console, std::regex(program + " [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << told.console;

  RunOptions unknown;
  unknown.arguments = {"--verbose"};
  const ProgramRun refused = run_program(program, "", "", unknown);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("--help"), std::string::npos);
}

}  // namespace
}  // namespace jj::test
