/*
 * Formats the local time of day and date through localtime_r and strftime, and returns the
 * calendar time as a seed.
 */
#include "clock.hpp"

#include <ctime>

namespace jj {
namespace {

std::string local_now(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Sixteen bytes hold either eight-character stamp and its terminator.
  char text[16];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::string time_stamp() { return local_now("%H:%M:%S"); }
std::string date_stamp() { return local_now("%m/%d/%y"); }

}  // namespace jj

namespace jj {

unsigned clock_seed() { return static_cast<unsigned>(std::time(nullptr)); }

}  // namespace jj
