#include "parallel.hpp"

#include <cstdlib>
#include <string>

namespace jj {

int default_thread_count() {
  const unsigned hardware = std::thread::hardware_concurrency();
  int threads = hardware > 0 ? int(hardware) : 1;
  if (const char* cap = std::getenv("JJ_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(cap, &end, 10);
    if (end != cap && *end == '\0' && value > 0) threads = int(std::min<long>(threads, value));
  }
  return threads;
}

}  // namespace jj
