/*
 * Redraws one console line in place: each draw sends a carriage return and the clear-to-end
 * escape, then the new text, and erase leaves the line blank so the next console line starts
 * clean. SpanProgress turns a tau into a fraction of its end, and format_duration writes the
 * elapsed and remaining times.
 */
#include "progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace jj {

namespace {
constexpr auto redraw_interval = std::chrono::milliseconds(250);
constexpr const char* erase_line = "\r\033[K";
}  // namespace

// Active only when isatty reports the stream as a terminal, so redirected output gets nothing.
ProgressLine::ProgressLine(std::FILE* terminal) : ProgressLine(terminal, isatty(fileno(terminal)) == 1) {}

ProgressLine::ProgressLine(std::FILE* terminal, bool active)
    : terminal_(terminal), active_(active) {}

ProgressLine::~ProgressLine() { erase(); }

void ProgressLine::show(const std::string& what, double fraction) {
  if (!active_) return;
  const Clock::time_point now = Clock::now();
  // A draw within 250 ms of the last is skipped, except the first draw and any fraction of 1 or
  // more, so the final 100% always shows.
  if (drawn_ && fraction < 1 && now - last_draw_ < redraw_interval) return;
  last_draw_ = now;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string line = what + ", " + std::to_string(int(100 * fraction)) + "% done, " +
                     format_duration(elapsed) + " elapsed";
  // Assumes a steady rate: 60 s elapsed at 25% leaves 60 * 0.75 / 0.25 = 180 s; at 0 no estimate
  // is printed, which avoids dividing by zero.
  if (fraction > 0 && fraction < 1)
    line += ", about " + format_duration(elapsed * (1 - fraction) / fraction) + " left";
  std::fprintf(terminal_, "%s%s", erase_line, line.c_str());
  std::fflush(terminal_);
  drawn_ = true;
}

void ProgressLine::erase() {
  if (!drawn_) return;
  std::fputs(erase_line, terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

void SpanProgress::show(double tau) {
  char what[64];
  std::snprintf(what, sizeof what, "tau = %.6g of %.6g rad", tau, tau_end_);
  // A non-positive end counts as finished.
  line_.show(what, tau_end_ > 0 ? tau / tau_end_ : 1.0);
}

std::string format_duration(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  // For example, 3725 s gives 01:02:05; 100 hours or more prints three hour digits.
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

}  // namespace jj
