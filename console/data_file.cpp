#include "data_file.hpp"

#include "dialogue.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace jj {
namespace {

// Whole lines reach the file at least this often during a long trace...
constexpr auto flush_interval = std::chrono::seconds(1);
// ...the clock being read only every so many writes (a line each, usually).
constexpr unsigned writes_between_clock_reads = 256;
// Past this many bytes pending, the whole lines among them are written.
constexpr std::size_t largest_pending = 1 << 16;

// What the signal handler needs of the file being written, set before any
// signal can find it and read with async-signal-safe calls only: the
// handler may run on any thread, while the main thread writes.
struct Interrupted {
  std::atomic<bool> active{false};
  std::atomic<int> fd{-1};
  std::atomic<long long> written{0};
  std::atomic<bool> holds_data{false};  // a data line among the bytes written
  char temporary[PATH_MAX + 32] = {};
  char report[2 * PATH_MAX + 256] = {};
  std::size_t report_length = 0;
};
Interrupted interrupted;
static_assert(std::atomic<long long>::is_always_lock_free);

// Cuts a line that a write on another thread may have left half done, keeps
// the whole lines under their name, told on standard error (or removes a
// file that holds no data line, only a header), then dies of the signal as
// it would have.
extern "C" void keep_partial_file(int signal) {
  if (interrupted.active.load()) {
    const long long written = interrupted.written.load();
    if (!interrupted.holds_data.load()) {
      ::unlink(interrupted.temporary);
    } else {
      [[maybe_unused]] const int truncated = ::ftruncate(interrupted.fd.load(), written);
      [[maybe_unused]] const ssize_t said =
          ::write(STDERR_FILENO, interrupted.report, interrupted.report_length);
    }
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Signals ignored by whoever started the run (nohup) stay ignored.
void catch_interruptions() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = keep_partial_file;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The system's own names (/dev/stdout, /dev/fd/3, /proc/self/fd/1) stand
// for a stream already open, whatever it is: written directly.
bool system_name(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// The file a name stands for: symbolic links followed (the file they point
// to is replaced, never the link), even to a file not yet there; a system
// name is not followed.
std::string followed(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat status {};
    if (system_name(path) || ::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return path;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
    if (length < 0) return path;
    const std::string link(target.data(), std::size_t(length));
    path = link.front() == '/' ? link : folder_of(path) + "/" + link;
  }
  return path;
}

[[noreturn]] void cannot_create(const std::string& path, int error) {
  throw RunStopped("impossibile creare il file di output \"" + path + "\": " + std::strerror(error));
}

}  // namespace

DataFile::DataFile(const std::string& path)
    : path_(path), target_(followed(path)), last_flush_(std::chrono::steady_clock::now()) {
  struct stat status {};
  const bool exists = ::stat(target_.c_str(), &status) == 0;
  if ((exists && !S_ISREG(status.st_mode)) || system_name(target_)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) cannot_create(path_, errno);
    return;
  }
  // A file that may not be written is not replaced either.
  if (exists && ::access(target_.c_str(), W_OK) != 0) cannot_create(path_, errno);
  // The name of the temporary file, shortened to fit where the named file's
  // own name would just fit.
  constexpr std::size_t suffix_length = std::char_traits<char>::length(".XXXXXX.partial");
  const std::size_t name_start = target_.rfind('/') + 1;  // 0 without a folder
  std::string name = target_.substr(name_start);
  if (name.size() > NAME_MAX) cannot_create(path_, ENAMETOOLONG);
  if (name.size() + suffix_length > NAME_MAX) name.resize(NAME_MAX - suffix_length);
  std::string temporary = target_.substr(0, name_start) + name + ".XXXXXX.partial";
  if (temporary.size() >= sizeof interrupted.temporary) cannot_create(path_, ENAMETOOLONG);
  fd_ = ::mkostemps(temporary.data(), int(std::strlen(".partial")), O_CLOEXEC | O_APPEND);
  if (fd_ < 0) cannot_create(path_, errno);
  temporary_ = temporary;
  mode_t mode = status.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);

  std::strcpy(interrupted.temporary, temporary_.c_str());
  const int length = std::snprintf(interrupted.report, sizeof interrupted.report,
                                   "%s: interrotto: \"%s\" e' rimasto com'era; le righe scritte "
                                   "finora sono in \"%s\"\n",
                                   program_invocation_short_name, path_.c_str(), temporary_.c_str());
  interrupted.report_length = std::min(std::size_t(std::max(length, 0)), sizeof interrupted.report - 1);
  interrupted.fd = fd_;
  interrupted.written = 0;
  interrupted.holds_data = false;
  interrupted.active = true;
  catch_interruptions();
}

DataFile::~DataFile() {
  if (fd_ >= 0) abandon();
}

// The run failed: the named file stays as it was; the whole lines written
// are kept (or nothing, when no data line is among them: the dialogue or
// the header was all).
void DataFile::abandon() {
  if (!temporary_.empty()) {
    // The whole lines computed before the failure are kept too, when they
    // can still be written.
    try {
      write_whole_lines();
    } catch (const RunStopped&) {
    }
    interrupted.active = false;
    if (!holds_data_) {
      ::unlink(temporary_.c_str());
    } else {
      [[maybe_unused]] const int truncated = ::ftruncate(fd_, written_);
      add_to_stop_message("\"" + path_ + "\" e' rimasto com'era; le righe scritte finora sono in \"" +
                          temporary_ + "\"");
    }
  }
  ::close(fd_);
  fd_ = -1;
}

// The first failed write stops the run: the file can no longer be complete,
// and a long run writing to a full disk would otherwise compute on for nothing.
void DataFile::write(const char* format, ...) {
  std::va_list args, measure;
  va_start(args, format);
  va_copy(measure, args);
  char line[256];
  const int length = std::vsnprintf(line, sizeof line, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    stop_on_write_error(errno);
  }
  if (std::size_t(length) < sizeof line) {
    pending_.append(line, std::size_t(length));
  } else {
    const std::size_t start = pending_.size();
    pending_.resize(start + std::size_t(length) + 1);
    std::vsnprintf(pending_.data() + start, std::size_t(length) + 1, format, args);
    pending_.resize(start + std::size_t(length));
  }
  va_end(args);
  refuse_non_finite(pending_.size() - std::size_t(length));
  if (pending_.size() > largest_pending) {
    write_whole_lines();
  } else if (++writes_since_clock_ >= writes_between_clock_reads) {
    writes_since_clock_ = 0;
    if (std::chrono::steady_clock::now() - last_flush_ >= flush_interval) write_whole_lines();
  }
}

// A data line holds numbers only, and every value printf writes that is not
// a finite number holds an n (nan, inf, -nan, -inf; NAN, INF in capitals):
// the integration has diverged (a mesh length too long for a small BetaC,
// currents far beyond Ic), and nothing after it means anything. The search
// is memchr's, since a trace writes a line at every mesh step.
void DataFile::refuse_non_finite(std::size_t from) {
  const char* text = pending_.data();
  const std::size_t size = pending_.size();
  std::size_t line = from == 0 ? 0 : pending_.rfind('\n', from - 1);
  line = line == std::string::npos || from == 0 ? 0 : line + 1;
  while (line < size) {
    const std::size_t newline = pending_.find('\n', line);
    const std::size_t end = newline == std::string::npos ? size : newline;
    const std::size_t scan = std::max(line, from);
    if (text[line] != '#' && scan < end &&
        (std::memchr(text + scan, 'n', end - scan) || std::memchr(text + scan, 'N', end - scan))) {
      pending_.resize(line);
      throw RunStopped("l'integrazione diverge: un valore da scrivere non e' un numero finito; "
                       "una lunghezza di mesh h piu' corta, o correnti piu' piccole, lo tengono "
                       "finito");
    }
    line = end + 1;
  }
}

void DataFile::check_written() { write_whole_lines(); }

void DataFile::write_whole_lines() {
  const auto end = pending_.rfind('\n');
  if (end != std::string::npos) write_out(end + 1);
  last_flush_ = std::chrono::steady_clock::now();
}

// Writes the first `length` bytes pending, which end a line.
void DataFile::write_out(std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t count = ::write(fd_, pending_.data() + done, length - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) stop_on_write_error(errno);
    if (count == 0) stop_on_write_error(0);
    done += std::size_t(count);
  }
  for (std::size_t line = 0; !holds_data_ && line < length;) {
    holds_data_ = pending_[line] != '#';
    const std::size_t end = pending_.find('\n', line);
    if (end == std::string::npos) break;
    line = end + 1;
  }
  pending_.erase(0, length);
  written_ += (long long)length;
  interrupted.written = written_;
  if (holds_data_) interrupted.holds_data = true;
}

void DataFile::close() {
  if (!pending_.empty()) write_out(pending_.size());
  if (!temporary_.empty()) {
    if (::fsync(fd_) != 0) stop_on_write_error(errno);
    interrupted.active = false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      interrupted.active = true;
      throw RunStopped("impossibile sostituire il file di output \"" + path_ + "\": " + std::strerror(error));
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) stop_on_write_error(errno);
}

void DataFile::stop_on_write_error(int error) {
  throw RunStopped("scrittura del file di output \"" + path_ + "\" fallita: " +
                   (error != 0 ? std::strerror(error) : "errore di scrittura"));
}

}  // namespace jj
