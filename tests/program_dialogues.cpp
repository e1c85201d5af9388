#include "program_dialogues.hpp"

namespace jj::test {

namespace {

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

void PrintTo(const Transcript& t, std::ostream* out) { *out << t.program.name << " " << t.name; }
void PrintTo(const RefusedAnswer& r, std::ostream* out) {
  *out << r.program.name << ": " << r.refusal.what;
}
void PrintTo(const Dialogue& d, std::ostream* out) { *out << d.program.name; }

std::vector<Transcript> transcripts_of(Program program, const std::string& folder,
                                       std::initializer_list<const char*> names,
                                       int off_menu_warnings) {
  std::vector<Transcript> rows;
  for (const char* name : names) {
    const bool off_menu = std::string(name).find("off_menu") != std::string::npos;
    rows.push_back({program, folder, name, off_menu ? off_menu_warnings : 0});
  }
  return rows;
}

// Test names carry the program: the tables of all programs share one fixture.
std::string transcript_name(const ::testing::TestParamInfo<Transcript>& info) {
  return identifier(std::string(info.param.program.name) + " " + info.param.name);
}

std::vector<RefusedAnswer> refusals_of(Program program, std::initializer_list<Refusal> refusals) {
  std::vector<RefusedAnswer> rows;
  for (const Refusal& r : refusals) rows.push_back({program, r});
  return rows;
}

std::string refusal_name(const ::testing::TestParamInfo<RefusedAnswer>& info) {
  return identifier(std::string(info.param.program.name) + " " + info.param.refusal.what);
}

std::string dialogue_name(const ::testing::TestParamInfo<Dialogue>& info) {
  return identifier(info.param.program.name);
}

// Console and file of a whole run, byte for byte against transcripts made by
// independent literal transcriptions of the models (tests/reference). The
// clock is stopped, so that random starts draw the transcription's sequence.
TEST_P(TranscriptTest, ConsoleAndFileMatchByteForByte) {
  const Transcript& t = GetParam();
  const ProgramRun run =
      run_program_at_clock(t.program.name, test_data("fixtures/" + t.folder + "/" + t.name + ".in"),
                           t.program.data_file);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console, test_data("golden/" + t.folder + "/" + t.name + ".console"));
  EXPECT_EQ(run.file, test_data("golden/" + t.folder + "/" + t.name + ".dat"));
  // Only a unit answer off its menu is told about, once per such answer.
  EXPECT_EQ(count_of(run.errors, std::string(t.program.name) + ": avviso: "), t.off_menu_warnings)
      << run.errors;
  EXPECT_EQ(count_of(run.errors, "\n"), t.off_menu_warnings) << run.errors;
}

// A refused answer stops the run with a message naming what is accepted,
// before any data line and without the closing line.
TEST_P(RefusalTest, StopsWithAMessageNamingTheAcceptedValues) {
  const RefusedAnswer& r = GetParam();
  const ProgramRun run =
      run_program(r.program.name, lines(r.refusal.answers), r.program.data_file, 20);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find(r.refusal.message), std::string::npos) << run.errors;
  EXPECT_TRUE(data_rows(run.file).empty());
  EXPECT_EQ(run.console.find("Finito"), std::string::npos);
}

TEST_P(DialogueTest, EndOfInputAtEveryQuestionStops) {
  const Dialogue& d = GetParam();
  for (std::size_t given = 0; given < d.answers.size(); ++given) {
    const ProgramRun run =
        run_program(d.program.name,
                    lines({d.answers.begin(), d.answers.begin() + std::ptrdiff_t(given)}), "", 20);
    EXPECT_EQ(run.status, 1) << given << " answers";
    EXPECT_NE(run.errors.find("fine dell'input prima della risposta a"), std::string::npos)
        << given;
  }
  const ProgramRun complete =
      run_program(d.program.name, lines(d.answers), d.program.data_file, 20);
  EXPECT_EQ(complete.status, 0) << complete.errors;
  EXPECT_FALSE(data_rows(complete.file).empty());
}

TEST_P(DialogueTest, UncreatableFileStopsBeforeAnyOtherQuestion) {
  const Dialogue& d = GetParam();
  std::vector<std::string> answers = d.answers;
  answers[0] = "no-such-folder/" + answers[0];
  const ProgramRun run = run_program(d.program.name, lines(answers));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, d.first_question);
  EXPECT_EQ(run.errors, std::string(d.program.name) + ": impossibile creare il file di output \"" +
                            answers[0] + "\": No such file or directory\n");
}

}  // namespace jj::test
