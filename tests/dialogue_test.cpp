// Reading answers, refusing unsound ones, and the output file's errors.
#include "data_file.hpp"
#include "dialogue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace jj {
namespace {

// A dialogue over a string of answers; `console()` is what it printed.
class ScriptedDialogue {
 public:
  // answers_ is declared before in_, so the string exists before fmemopen reads its buffer.
  // console_ and console_size_ are declared before out_, so open_memstream gets initialized
  // pointers; the member order carries both of these.
  explicit ScriptedDialogue(const std::string& answers, bool interactive = false)
      : answers_(answers), in_(fmemopen(answers_.data(), answers_.size(), "r")),
        out_(open_memstream(&console_, &console_size_)), dialogue_(in_, out_, interactive) {}
  // Both streams are closed before console_ is freed, since the memory stream writes into that
  // buffer until it is closed.
  ~ScriptedDialogue() {
    std::fclose(in_);
    std::fclose(out_);
    std::free(console_);
  }
  Dialogue& operator*() { return dialogue_; }
  Dialogue* operator->() { return &dialogue_; }
  // fflush updates console_ and console_size_ with everything written so far.
  std::string console() {
    std::fflush(out_);
    return std::string(console_, console_size_);
  }

 private:
  std::string answers_;
  std::FILE* in_;
  char* console_ = nullptr;
  std::size_t console_size_ = 0;
  std::FILE* out_;
  Dialogue dialogue_;
};

// Returns the message of the first RunStopped, or "(no stop)" if ask returns normally. Any other
// exception propagates.
std::string stop_message(const std::function<void()>& ask) {
  try {
    ask();
  } catch (const RunStopped& stop) {
    return stop.what();
  }
  return "(no stop)";
}

TEST(Dialogue, ReadsWordsNumbersAndIntegersAsTyped) {
  // Answers are separated by blanks and newlines; the empty line is skipped, 0x10 reads as 16 and
  // inf as infinity. The console shows only the prompts, with no echo.
  ScriptedDialogue d("out.dat\n 2.5e-1  -7\n\n0x10 inf\n");
  EXPECT_EQ(d->ask_word("File ? "), "out.dat");
  EXPECT_EQ(d->ask_double("x ? "), 0.25);
  EXPECT_EQ(d->ask_int("n ? "), -7);
  EXPECT_EQ(d->ask_double("y ? "), 16.0);
  EXPECT_EQ(d->ask_double("z ? "), INFINITY);
  EXPECT_EQ(d.console(), "File ? x ? n ? y ? z ? ");
}

// An answers file can explain itself: '#' at the start of a word opens a
// comment to the end of its line; inside a word it is part of it.
TEST(Dialogue, SkipsCommentsBetweenAnswers) {
  // The "#x 7" line is a comment, so the next answer read is "-2#", refused because the '#' sits
  // inside the word.
  ScriptedDialogue d("# the output file\nrun#1.dat  # kept as typed\n10  # BetaC\n#\n\n  #x 7\n-2#\n");
  EXPECT_EQ(d->ask_word("File ? "), "run#1.dat");
  EXPECT_EQ(d->ask_double("BetaC ? "), 10.0);
  EXPECT_EQ(stop_message([&] { d->ask_int("n ? "); }),
            "risposta \"-2#\" a \"n ?\" illeggibile: serve un numero intero");
}

TEST(Dialogue, CommentToTheEndOfInputIsTheEndOfInput) {
  // The comment runs to the end of input with no newline, so the second question meets end of
  // input.
  ScriptedDialogue d("2 # no line end");
  EXPECT_EQ(d->ask_double("x ? "), 2.0);
  EXPECT_EQ(stop_message([&] { d->ask_double("y ? "); }),
            "fine dell'input prima della risposta a \"y ?\"");
}

// At a terminal an unreadable answer is asked again, a decimal comma with
// the number written as it must be.
TEST(Dialogue, UnreadableAnswerIsAskedAgainAtATerminal) {
  // Each retry prints the prompt again: four tries for Omega1 and two for n. Only "0,8" gets the
  // decimal-point hint; "1,5,2" gets the plain message.
  ScriptedDialogue d("0,8\nabc\n1,5,2\n0.8\n2,5\n3\n", /*interactive=*/true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(d->ask_double("Omega1 ? "), 0.8);
  EXPECT_EQ(d->ask_int("n ? "), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dialogue_test: risposta \"0,8\" a \"Omega1 ?\" illeggibile: serve un numero "
            "(il separatore decimale e' il punto: 0.8)\n"
            "dialogue_test: risposta \"abc\" a \"Omega1 ?\" illeggibile: serve un numero\n"
            "dialogue_test: risposta \"1,5,2\" a \"Omega1 ?\" illeggibile: serve un numero\n"
            "dialogue_test: risposta \"2,5\" a \"n ?\" illeggibile: serve un numero intero\n");
  EXPECT_EQ(d.console(), "Omega1 ? Omega1 ? Omega1 ? Omega1 ? n ? n ? ");
}

TEST(Dialogue, EchoesLinesOfAnyLength) {
  ScriptedDialogue d("");
  // %lf of ±1e300 writes about 300 digits each, so the line exceeds 900 characters; a 2048-byte
  // buffer holds the expected text.
  d->say("Phi(0) == %lf, V(0) == %lf, v(0) == %lf\n", 1e300, -1e300, 1e300);
  const std::string line = d.console();
  EXPECT_GT(line.size(), 900u);
  char expected[2048];
  std::snprintf(expected, sizeof expected, "Phi(0) == %lf, V(0) == %lf, v(0) == %lf\n", 1e300, -1e300,
                1e300);
  EXPECT_EQ(line, expected);
}

TEST(Dialogue, UnreadableAnswersAndEndOfInputStop) {
  struct Case {
    std::string answers;
    bool integer;
    std::string message;
  };
  // Cases cover text, a decimal comma, a non-integer, an integer beyond int's range, empty and
  // blank input, an answer over 4096 characters and an embedded NUL byte. The six-character
  // constructor keeps the NULs in the string.
  const Case cases[] = {
      {"abc\n", false, "risposta \"abc\" a \"BetaC ?\" illeggibile: serve un numero"},
      // From a file too, the decimal comma is named with the number it means.
      {"1,5\n", false, "risposta \"1,5\" a \"BetaC ?\" illeggibile: serve un numero "
                       "(il separatore decimale e' il punto: 1.5)"},
      {"2.5\n", true, "risposta \"2.5\" a \"BetaC ?\" illeggibile: serve un numero intero"},
      {"99999999999\n", true, "risposta \"99999999999\" a \"BetaC ?\" illeggibile: serve un numero intero"},
      {"", false, "fine dell'input prima della risposta a \"BetaC ?\""},
      {"  \n\n", true, "fine dell'input prima della risposta a \"BetaC ?\""},
      {std::string(5000, '7'), false, "risposta a \"BetaC ?\" illeggibile: piu' lunga di 4096 caratteri"},
      {std::string("3.\0\0 4\n", 6), false, "risposta a \"BetaC ?\" illeggibile: contiene un byte NUL"},
  };
  for (const Case& c : cases) {
    ScriptedDialogue d(c.answers);
    EXPECT_EQ(stop_message([&] {
                c.integer ? d->ask_int("BetaC ? ") : d->ask_double("BetaC ? ");
              }),
              c.message);
  }
}

// An empty string means the answer is accepted; otherwise the string says what was needed.
const AnswerCheck<double> non_zero = [](double x) {
  return x != 0 ? std::string() : "un numero diverso da zero";
};

TEST(Dialogue, RefusedAnswerStopsWhenNotAtATerminal) {
  ScriptedDialogue d("0\n3\n");
  // Not at a terminal, the first refused answer stops the dialogue and the 3 is never read.
  EXPECT_EQ(stop_message([&] { d->ask_double("BetaC ? ", non_zero); }),
            "risposta \"0\" a \"BetaC ?\" rifiutata: un numero diverso da zero");
}

// Each refusal is told on standard error behind the program's name.
TEST(Dialogue, RefusedAnswerIsAskedAgainAtATerminal) {
  ScriptedDialogue d("0\n0.0\n3\n", /*interactive=*/true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(d->ask_double("BetaC ? ", non_zero), 3.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dialogue_test: risposta \"0\" a \"BetaC ?\" rifiutata: un numero diverso da zero\n"
            "dialogue_test: risposta \"0.0\" a \"BetaC ?\" rifiutata: un numero diverso da zero\n");
  EXPECT_EQ(d.console(), "BetaC ? BetaC ? BetaC ? ");
}

TEST(Dialogue, MenuRefusalNamesTheChoicesAndTheMenuLine) {
  ScriptedDialogue d("7\n");
  d->say("0 = Random, 1 = Continuo da zero\n");
  // With an empty prompt, the refusal quotes the last line said. Two choices are joined with "e",
  // and more are joined with commas and a final "e".
  EXPECT_EQ(stop_message([&] { d->ask_choice("", 0, 1); }),
            "risposta \"7\" a \"0 = Random, 1 = Continuo da zero\" rifiutata: "
            "valori accettati: 0 e 1");
  ScriptedDialogue five("-1\n");
  EXPECT_EQ(stop_message([&] { five->ask_choice("Metodo ? ", 0, 4); }),
            "risposta \"-1\" a \"Metodo ?\" rifiutata: valori accettati: 0, 1, 2, 3 e 4");
}

TEST(DataFile, UncreatableFileStopsWithPathAndReason) {
  EXPECT_EQ(stop_message([] { DataFile("/nonexistent-folder/iv.dat"); }),
            "impossibile creare il file di output \"/nonexistent-folder/iv.dat\": No such file or directory");
}

TEST(DataFile, FailedWritesAreReportedNotLost) {
  // The write into /dev/full can sit in a buffer, so the failure surfaces when the file is closed.
  DataFile full("/dev/full");
  full.write("%.10lf\n", 1.0);
  EXPECT_EQ(stop_message([&] { full.close(); }),
            "scrittura del file di output \"/dev/full\" fallita: No space left on device");
}

TEST(DataFile, FirstFailedWriteStopsTheRun) {
  DataFile full("/dev/full");
  EXPECT_EQ(stop_message([&] {
              // The loop stops at the first failed write, well before its 100,000 lines.
              for (int line = 0; line < 100000; ++line) full.write("%.10lf\n", 1.0);
            }),
            "scrittura del file di output \"/dev/full\" fallita: No space left on device");
}

TEST(DataFile, WritesWhatItIsGiven) {
  const auto path = std::filesystem::temp_directory_path() / "jj_data_file_test.dat";
  DataFile file(path.string());
  file.write("# BetaC = %lf\n%.10lf\t%d\n", 2.0, -0.5, 3);
  file.close();
  std::FILE* in = std::fopen(path.c_str(), "r");
  char text[64] = {};
  // 35 bytes: "# BetaC = 2.000000\n" is 19 and "-0.5000000000\t3\n" is 16.
  ASSERT_EQ(std::fread(text, 1, sizeof text - 1, in), 35u);
  std::fclose(in);
  std::filesystem::remove(path);
  EXPECT_STREQ(text, "# BetaC = 2.000000\n-0.5000000000\t3\n");
}

TEST(RunProgram, StopsBecomeAMessageAndStatusOne) {
  testing::internal::CaptureStderr();
  // A RunStopped becomes "name: message" on standard error and status 1; a normal return gives 0.
  EXPECT_EQ(run_program("jj_test", [] { throw RunStopped("end of input"); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "jj_test: end of input\n");
  EXPECT_EQ(run_program("jj_test", [] {}), 0);
}

}  // namespace
}  // namespace jj
