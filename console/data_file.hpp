// The one output file of a run. Its name is checked as soon as it is given;
// the data go to a temporary file beside it, which replaces the named file
// only when the run ends well. A failed or interrupted run (Ctrl-C, SIGTERM,
// SIGHUP) leaves the named file untouched and keeps the whole lines written
// so far under a name it reports on standard error; a run stopped before any
// line was written leaves nothing. A name that is not a regular file
// (/dev/null, a pipe) is written directly, and the standard streams' names
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) write to the stream already
// open. A symbolic link is followed to an existing file, unless another user
// planted it in a sticky folder anyone may write (/tmp).
#pragma once

#include <chrono>
#include <string>

namespace jj {

class DataFile {
 public:
  // Stops the run, with the path and the system's reason, when the file
  // cannot be written.
  explicit DataFile(const std::string& path);
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  // Without close(): the run failed.
  ~DataFile();

  // Stops the run at the first write that fails, and at a data line that
  // holds a number that is not finite. Whole lines reach the file at least
  // once a second.
  void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Called after every bias point: the lines so far reach the file; stops
  // the run if any write so far has failed.
  void check_written();
  // Writes the rest and puts the file in place of the named one; a failure
  // stops the run.
  void close();

 private:
  void refuse_non_finite(std::size_t from);
  void write_whole_lines();
  void write_out(std::size_t length);
  void abandon();
  [[noreturn]] void stop_on_write_error(int error);

  std::string path_;       // as given, for messages
  std::string target_;     // the file replaced at the end (symbolic links followed)
  std::string temporary_;  // empty when written directly
  bool shares_stream_ = false;  // a standard stream's descriptor, duplicated
  int fd_ = -1;
  std::string pending_;    // formatted, not yet written
  long long written_ = 0;  // bytes written, whole lines
  bool holds_data_ = false;  // a data line among them
  unsigned writes_since_clock_ = 0;
  std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace jj
