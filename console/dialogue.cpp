#include "dialogue.hpp"

#include "program_help.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace jj {
namespace {

// Longer answers are typing accidents or garbage, never a number or a name.
constexpr std::size_t longest_answer = 4096;

// The prompt as it reads in a message: without its trailing blanks and line ends.
std::string quoted(const char* prompt) {
  std::string text = prompt;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return "\"" + text + "\"";
}

std::optional<double> parse_double(const std::string& word) {
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0') return std::nullopt;
  return value;
}

std::optional<int> parse_int(const std::string& word) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(word.c_str(), &end, 10);
  if (end == word.c_str() || *end != '\0' || errno == ERANGE ||
      value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return std::nullopt;
  return int(value);
}

// An answer written with a decimal comma (0,8) is refused with the same
// number written with a point: asked again at a terminal, and named in the
// message that stops a run read from a file.
template <class T, class Parse>
std::string decimal_comma_hint(const std::string& word, Parse parse) {
  if (std::count(word.begin(), word.end(), ',') != 1) return {};
  std::string with_point = word;
  std::replace(with_point.begin(), with_point.end(), ',', '.');
  if (!parse(with_point)) return {};
  return " (il separatore decimale e' il punto: " + with_point + ")";
}

}  // namespace

Dialogue::Dialogue(std::FILE* in, std::FILE* out, bool interactive)
    : in_(in), out_(out), interactive_(interactive) {}

Dialogue::Dialogue() : Dialogue(stdin, stdout, isatty(STDIN_FILENO) == 1) {}

// Echoes of huge values ("%lf" of 1e300 has 300 digits) can make a line of
// any length: it is measured first, never cut.
void Dialogue::say(const char* format, ...) {
  std::va_list args, measure;
  va_start(args, format);
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(std::size_t(std::max(length, 0)), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  std::fputs(text.c_str(), out_);
  last_line_ = text;
}

// A menu answered right after its menu line has no prompt of its own: the
// menu line names the question.
std::string Dialogue::question(const char* prompt) const {
  return quoted(*prompt != '\0' ? prompt : last_line_.c_str());
}

std::string Dialogue::read_word(const char* prompt) {
  std::fputs(prompt, out_);
  std::fflush(out_);
  // No answer begins with '#': it starts a comment to the end of its line,
  // so that an answers file can say what each answer means.
  int c;
  for (;;) {
    do c = std::getc(in_);
    while (c != EOF && std::isspace(c));
    if (c != '#') break;
    do c = std::getc(in_);
    while (c != EOF && c != '\n');
  }
  if (c == EOF) throw RunStopped("fine dell'input prima della risposta a " + question(prompt));
  std::string word;
  for (; c != EOF && !std::isspace(c); c = std::getc(in_)) {
    if (word.size() == longest_answer)
      throw RunStopped("risposta a " + question(prompt) + " illeggibile: piu' lunga di " +
                       std::to_string(longest_answer) + " caratteri");
    // A C string would end at the NUL: the number or the file name read
    // would be only the part before it.
    if (c == '\0')
      throw RunStopped("risposta a " + question(prompt) + " illeggibile: contiene un byte NUL");
    word.push_back(char(c));
  }
  return word;
}

std::string Dialogue::ask_word(const char* prompt) { return read_word(prompt); }

template <class T, class Parse>
T Dialogue::ask(const char* prompt, Parse parse, const AnswerCheck<T>& check) {
  for (;;) {
    const std::string word = read_word(prompt);
    const std::optional<T> value = parse(word);
    if (!value) {
      const std::string message = "risposta \"" + word + "\" a " + question(prompt) +
                                  " illeggibile: serve un numero" +
                                  (std::is_same_v<T, int> ? " intero" : "");
      const std::string hinted = message + decimal_comma_hint<T>(word, parse);
      if (!interactive_) throw RunStopped(hinted);
      report(hinted);
      continue;
    }
    const std::string refusal = check ? check(*value) : std::string();
    if (refusal.empty()) return *value;
    const std::string message =
        "risposta \"" + word + "\" a " + question(prompt) + " rifiutata: " + refusal;
    if (!interactive_) throw RunStopped(message);
    report(message);
  }
}

double Dialogue::ask_double(const char* prompt, const AnswerCheck<double>& check) {
  return ask<double>(prompt, parse_double, check);
}

int Dialogue::ask_int(const char* prompt, const AnswerCheck<int>& check) {
  return ask<int>(prompt, parse_int, check);
}

int Dialogue::ask_choice(const char* prompt, int first, int last) {
  return ask_int(prompt, [first, last](int answer) -> std::string {
    if (answer >= first && answer <= last) return {};
    std::string accepted = "valori accettati:";
    for (int choice = first; choice <= last; ++choice)
      accepted += (choice == first ? " " : choice == last ? " e " : ", ") + std::to_string(choice);
    return accepted;
  });
}

namespace {
// Set by run_program; the executable's name until then.
std::string& program_name() {
  static std::string name = program_invocation_short_name;
  return name;
}
}  // namespace

void report(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program_name().c_str(), message.c_str());
}

namespace {
// What the run's stop message must also tell, set while the run unwinds.
std::string& stop_note() {
  static std::string note;
  return note;
}
}  // namespace

void add_to_stop_message(const std::string& note) { stop_note() = note; }

int run_program(const char* program, const std::function<void()>& body) {
  program_name() = program;
  stop_note().clear();
  std::string failure;
  try {
    body();
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
      failure = std::string("scrittura sullo standard output fallita: ") + std::strerror(errno);
  } catch (const std::exception& stop) {
    failure = stop.what();
  }
  if (failure.empty()) return EXIT_SUCCESS;
  if (!stop_note().empty()) failure += "; " + stop_note();
  report(failure);
  return EXIT_FAILURE;
}

}  // namespace jj

namespace jj {

int run_program(const char* program, int argc, char** argv, const std::function<void()>& body) {
  if (argc > 1) {
    const std::string option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) {
      std::fputs(program_help(program).c_str(), stdout);
      return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    if (argc == 2 && option == "--version") {
      std::printf("%s %s\n", program, suite_version);
      return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    std::fprintf(stderr, "%s: unknown option \"%s\": the answers are asked on the console or read from standard input; try %s --help\n",
                 program, option.c_str(), program);
    return 2;
  }
  return run_program(program, body);
}

}  // namespace jj
