// Explicit Adams-Bashforth methods of third and fourth order (Hairer, Norsett
// and Wanner, Solving ODEs I, sec. III.1). One derivative evaluation per
// step, taken on the state on entry; the older ones come from the history.
#pragma once

#include "integrators/multistep_history.hpp"

namespace jj {

// y(tau + h) = y + h/12 (23 D0 - 16 D1 + 5 D2)
struct AdamsBashforth3 {
  using weights = Weights<23.0, -16.0, 5.0>;
  static double scaled_step(const ScaledSteps& s) { return s.h12; }
};

// y(tau + h) = y + h/24 (55 D0 - 59 D1 + 37 D2 - 9 D3)
struct AdamsBashforth4 {
  using weights = Weights<55.0, -59.0, 37.0, -9.0>;
  static double scaled_step(const ScaledSteps& s) { return s.h24; }
};

// y(tau + h) = y + scaled_step * sum_j weights_j D_j, the rows then aged by one.
template <class Method, std::size_t N, DerivativeFn<N> F>
inline void adams_bashforth_step(const F& f, MultistepHistory<N>& history, double tau,
                                 State<N>& y) {
  constexpr std::size_t depth = Method::weights::size;  // rows D0 .. D(depth - 1)
  auto& D = history.derivative_rows;
  const double scaled_step = Method::scaled_step(history.scaled_steps);
  for (std::size_t k = 0; k < N; ++k) D[0][k] = f(tau, y, int(k));
  for (std::size_t k = 0; k < N; ++k)
    y[k] = y[k] + scaled_step * weighted_sum(typename Method::weights{},
                                             [&](std::size_t j) { return D[j][k]; });
  for (std::size_t k = 0; k < N; ++k)
    for (std::size_t j = depth - 1; j >= 1; --j) D[j][k] = D[j - 1][k];
}

}  // namespace jj
