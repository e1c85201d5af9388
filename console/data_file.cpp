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

[[noreturn]] void cannot_create(const std::string& path, int error, const std::string& why = "") {
  throw RunStopped("impossibile creare il file di output \"" + path + "\": " + std::strerror(error) +
                   (why.empty() ? "" : " (" + why + ")"));
}

// The descriptor the system's names of a stream already open stand for
// (/dev/stdout, /dev/fd/3, /proc/self/fd/1), or -1: such a name is the
// only one taken by its letters, since opening it again would start a file
// of its own (truncating a console written to a file) where the stream is
// meant.
int stream_named(const std::string& path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.size() <= folder.size() || path.size() > folder.size() + 9 ||
        path.compare(0, folder.size(), folder) != 0)
      continue;
    const std::string number = path.substr(folder.size());
    if (std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::stoi(number);
  }
  return -1;
}

// What a name stands for: the file its symbolic links lead to (the links
// are kept and that file replaced), or a stream already open.
struct Followed {
  std::string path;
  int stream = -1;
};

// Follows the symbolic links of a name as the kernel would for the run's
// user, with the rule it applies where protected_symlinks is set, here
// applied always: a link in a sticky world-writable folder (/tmp) is
// followed only when it belongs to the user or to the folder's owner, since
// anyone may plant one there, pointing to a file of the user's that a run
// would then replace. A link must lead to an existing file: one that does
// not exist would be created wherever its author chose. The name itself
// need not exist.
Followed followed(const std::string& name) {
  std::string path = name;
  for (int links = 0; links <= 40; ++links) {
    if (const int stream = stream_named(path); stream >= 0) return {path, stream};
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (links == 0) return {path};
      const int error = errno;
      cannot_create(name, error, error == ENOENT ? "un collegamento simbolico a un file che non esiste" : "");
    }
    if (!S_ISLNK(status.st_mode)) return {path};
    struct stat folder {};
    if (::stat(folder_of(path).c_str(), &folder) == 0 &&
        (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
        status.st_uid != ::geteuid() && status.st_uid != folder.st_uid)
      cannot_create(name, EACCES,
                    "\"" + path + "\" e' un collegamento simbolico di un altro utente in una cartella "
                    "che chiunque puo' scrivere e con lo sticky bit: non e' seguito");
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
    if (length <= 0) cannot_create(name, length < 0 ? errno : ENOENT);
    const std::string link(target.data(), std::size_t(length));
    path = link.front() == '/' ? link : folder_of(path) + "/" + link;
  }
  cannot_create(name, ELOOP);
}

}  // namespace

DataFile::DataFile(const std::string& path) : path_(path), last_flush_(std::chrono::steady_clock::now()) {
  const Followed resolved = followed(path);
  if (resolved.stream >= 0) {
    fd_ = ::fcntl(resolved.stream, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) cannot_create(path_, errno);
    shares_stream_ = true;
    return;
  }
  target_ = resolved.path;
  // What the name is decides, not how it is spelt: a device, a pipe or a
  // socket is written directly (never created nor cut), a regular file
  // (in /dev/shm too) is replaced at the end.
  struct stat status {};
  bool exists = ::stat(target_.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) cannot_create(path_, errno);
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;
    // Made a regular file since: replaced like one.
    ::close(fd_);
    fd_ = -1;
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
  // The console's lines before these, when both go to one stream.
  if (shares_stream_) std::fflush(stdout);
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
    // The console's last lines go out first: a run that fails to write
    // them fails before the named file is replaced, and leaves it as it was.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
      throw RunStopped(std::string("scrittura sullo standard output fallita: ") +
                       std::strerror(errno != 0 ? errno : EIO));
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
