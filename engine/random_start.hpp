// Random starting points: a phase in [0, 2 pi] and a voltage in about
// [-1, 1], each from one draw of 15 uniform bits.
#pragma once

#include "integrators/state.hpp"

#include <algorithm>
#include <array>
#include <random>

namespace jj {

// A draw r in 0 .. 32767 mapped to a phase in [0, 2 pi] (the system's
// 6.28318530718) and to a voltage in about [-1, 1].
inline double phase_from_draw(int r) { return r * 0.00019175345033661917; }
inline double voltage_from_draw(int r) { return (r - 16383) * 6.103701895199438e-05; }

struct RandomStart {
  double phase;
  double value;
};

// The generator of the starts: the top 15 of 32 uniform bits of a Mersenne
// Twister, uniform in 0 .. 32767. The programs seed it with the calendar
// second; the library takes the caller's seed.
class StartDraws {
 public:
  explicit StartDraws(unsigned seed = 5489u) : engine_(seed) {}
  int next() { return int(engine_() >> 17); }
  // Two draws, the phase first.
  RandomStart start() {
    const double phase = phase_from_draw(next());
    const double value = voltage_from_draw(next());
    return {phase, value};
  }

 private:
  std::mt19937 engine_;
};

// The random starts of the first `count` points of a batch (integrators/
// lanes.hpp), drawn in the order of the points and set as their lanes'
// states; the unused lanes repeat the last start.
template <std::size_t B>
std::array<RandomStart, B> draw_lane_starts(StartDraws& draws, Lanes<2, B>& y, std::size_t count) {
  std::array<RandomStart, B> drawn{};
  for (std::size_t l = 0; l < count; ++l) drawn[l] = draws.start();
  for (std::size_t l = 0; l < B; ++l) {
    const RandomStart& start = drawn[std::min(l, count - 1)];
    y[l] = {start.phase, start.value};
  }
  return drawn;
}

}  // namespace jj
