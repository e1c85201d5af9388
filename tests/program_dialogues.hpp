// The dialogue of every program under one set of tests, a row per program:
// whole-run transcripts, refused answers, the end of input at every
// question and a data file that cannot be created. Each program's test
// file gives its rows (its answers and transcripts); the checks are here.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace jj::test {

// A program and the data file its answers name.
struct Program {
  const char* name;       // jj_ivnorm, ...
  const char* data_file;  // as its answers name it
};

// fixtures/<folder>/<name>.in against golden/<folder>/<name>.console and
// .dat, the clock stopped; a name with "off_menu" answers a unit question
// off its menu and is told so `off_menu_warnings` times.
struct Transcript {
  Program program;
  std::string folder, name;
  int off_menu_warnings = 0;
};
void PrintTo(const Transcript& t, std::ostream* out);
std::vector<Transcript> transcripts_of(Program program, const std::string& folder,
                                       std::initializer_list<const char*> names,
                                       int off_menu_warnings = 0);
std::string transcript_name(const ::testing::TestParamInfo<Transcript>& info);

// An answer the program refuses (Refusal: the answers and the message).
struct RefusedAnswer {
  Program program;
  Refusal refusal;
};
void PrintTo(const RefusedAnswer& r, std::ostream* out);
std::vector<RefusedAnswer> refusals_of(Program program, std::initializer_list<Refusal> refusals);
std::string refusal_name(const ::testing::TestParamInfo<RefusedAnswer>& info);

// A valid dialogue, its data file's name first: cut short at every question
// it stops; with its first answer a name in no folder it stops there.
struct Dialogue {
  Program program;
  std::vector<std::string> answers;
  const char* first_question;
};
void PrintTo(const Dialogue& d, std::ostream* out);
std::string dialogue_name(const ::testing::TestParamInfo<Dialogue>& info);

class TranscriptTest : public ::testing::TestWithParam<Transcript> {};
class RefusalTest : public ::testing::TestWithParam<RefusedAnswer> {};
class DialogueTest : public ::testing::TestWithParam<Dialogue> {};

}  // namespace jj::test
