/*
 * Runs a built program as a child of bash under `timeout`, inside a fresh scratch folder beneath
 * the system temp directory, with the answers written to a file and redirected to standard input.
 * Both `run_program` overloads and `run_program_at_clock` go through `run_in_scratch`, which reads
 * back the console, standard error, the named data file and every other entry left behind, then
 * deletes the folder. The console and data file have their clock stamps masked so they can be
 * compared with golden transcripts. The remaining helpers turn answers into input text and split
 * data files into fields or numbers.
 */
#include "program_runner.hpp"

#include <sys/wait.h>

#include <csignal>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace jj::test {

namespace fs = std::filesystem;

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string lines(const std::vector<std::string>& answers) {
  std::string text;
  // Every answer gets its own "\n", the last one included, so {"a","b"} becomes "a\nb\n".
  for (const std::string& answer : answers) text += answer + "\n";
  return text;
}

std::vector<std::vector<std::string>> data_fields(const std::string& file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);) {
    // Skips blank lines and '#' header lines; a line ending in a tab produces no extra empty
    // field, but two adjacent tabs produce one.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream columns(line);
    rows.emplace_back();
    for (std::string field; std::getline(columns, field, '\t');) rows.back().push_back(field);
  }
  return rows;
}

std::vector<std::vector<double>> data_rows(const std::string& file) {
  std::vector<std::vector<double>> rows;
  for (const auto& fields : data_fields(file)) {
    rows.emplace_back();
    for (const std::string& field : fields)
      if (!field.empty()) rows.back().push_back(std::strtod(field.c_str(), nullptr));
  }
  return rows;
}

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.what; }

std::string identifier(const std::string& what) {
  std::string name = what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::string test_data(const std::string& relative_path) {
  return read_text(std::string(JJ_TEST_DATA_DIR) + "/" + relative_path);
}

std::string mask_clock(const std::string& text) {
  // The \b anchors replace only whole times, such as "12:34:56", and the date is replaced only
  // after "# Data: ", which $1 keeps.
  static const std::regex time_of_day(R"(\b\d\d:\d\d:\d\d\b)");
  static const std::regex date(R"((# Data: )\d\d/\d\d/\d\d)");
  return std::regex_replace(std::regex_replace(text, time_of_day, "hh:mm:ss"), date,
                            "$1mm/dd/yy");
}

namespace {

// A shell word that quotes `text`.
std::string quoted(const std::string& text) {
  std::string word = "'";
  // Closes the quote, adds an escaped quote, then reopens it, so a'b becomes 'a'\''b'.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

ProgramRun run_in_scratch(const std::string& environment, const std::string& program,
                          const std::string& answers, const std::string& data_file,
                          const RunOptions& options) {
  // The pid keeps concurrent test processes apart, and rand() keeps successive runs within one
  // process apart.
  const fs::path scratch = fs::temp_directory_path() /
                           ("jj_test_" + std::to_string(::getpid()) + "_" +
                            std::to_string(std::rand()));
  fs::create_directories(scratch);
  {
    // The block scope closes the stream, so the answers are flushed before the shell reads them.
    std::ofstream(scratch / "answers.txt", std::ios::binary) << answers;
  }
  std::string invocation = quoted(std::string(JJ_PROGRAM_DIR) + "/" + program);
  for (const std::string& argument : options.arguments) invocation += " " + quoted(argument);
  // timeout's --preserve-status gives the program's own status, 128 + n
  // when signal n stopped it.
  const std::string signal = options.signal != 0 ? std::to_string(options.signal) : "KILL";
  std::string input = "< answers.txt";
  if (options.input_stays_open)
    input = "< <(cat answers.txt; sleep " + std::to_string(int(options.seconds) + 2) + ")";
  const std::string command =
      "cd '" + scratch.string() + "' && " +
      (options.prepare.empty() ? "" : "{ " + options.prepare + "; } && ") + environment +
      " timeout --preserve-status -s " + signal + " " + std::to_string(options.seconds) + " " +
      invocation + " " + input + (options.console_on_full_device ? " > /dev/full" : " > console.txt") +
      " 2> errors.txt";
  // bash is required for the `<(...)` process substitution; system returns bash's wait status.
  const int raw = std::system(("bash -c " + quoted(command)).c_str());
  ProgramRun run;
  // With the default KILL signal, 137 means the run timed out and becomes -1; with a chosen signal
  // n, 128 + n is kept as the status.
  run.status = WIFEXITED(raw) && !(options.signal == 0 && WEXITSTATUS(raw) == 128 + SIGKILL)
                   ? WEXITSTATUS(raw)
                   : -1;
  run.console = mask_clock(read_text((scratch / "console.txt").string()));
  run.errors = read_text((scratch / "errors.txt").string());
  if (!data_file.empty() && fs::exists(scratch / data_file))
    run.file = mask_clock(read_text((scratch / data_file).string()));
  // The iterator descends into subfolders, so nested entries are keyed as "folder/name".
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    const std::string name = entry.path().lexically_relative(scratch).string();
    if (name == "answers.txt" || name == "console.txt" || name == "errors.txt") continue;
    run.folder[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                       : entry.is_directory() ? "/"
                                              : read_text(entry.path().string());
  }
  fs::remove_all(scratch);
  return run;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::string& answers,
                       const std::string& data_file, int seconds) {
  RunOptions options;
  options.seconds = seconds;
  return run_in_scratch("", program, answers, data_file, options);
}

ProgramRun run_program(const std::string& program, const std::string& answers,
                       const std::string& data_file, const RunOptions& options) {
  return run_in_scratch("", program, answers, data_file, options);
}

// A sanitizer runtime must otherwise come first among the loaded libraries.
ProgramRun run_program_at_clock(const std::string& program, const std::string& answers,
                                const std::string& data_file, const std::string& environment) {
  const std::string clock =
      "JJ_FIXED_CLOCK=" + std::to_string(fixed_clock) + " LD_PRELOAD='" +
      JJ_FIXED_CLOCK_LIBRARY + "' ASAN_OPTIONS=\"verify_asan_link_order=0:${ASAN_OPTIONS}\"";
  return run_in_scratch(clock + " " + environment, program, answers, data_file, RunOptions{});
}

}  // namespace jj::test
