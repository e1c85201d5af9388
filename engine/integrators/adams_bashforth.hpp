// Explicit Adams-Bashforth methods of third and fourth order (Hairer, Norsett
// and Wanner, Solving ODEs I, sec. III.1). One derivative evaluation per
// step, taken on the state on entry; the older ones come from the history.
#pragma once

#include "integrators/multistep_history.hpp"

namespace jj {

// y(tau + h) = y + h/12 (23 D0 - 16 D1 + 5 D2)
struct AdamsBashforth3 {
  using weights = Weights<23.0, -16.0, 5.0>;  // times h/12
};

// y(tau + h) = y + h/24 (55 D0 - 59 D1 + 37 D2 - 9 D3)
struct AdamsBashforth4 {
  using weights = Weights<55.0, -59.0, 37.0, -9.0>;  // times h/24
};

template <std::size_t N, DerivativeFn<N> F>
inline void adams3_step(const F& f, MultistepHistory<N>& history, double tau, State<N>& y) {
  auto& D = history.derivative_rows;
  const double h12 = history.scaled_steps.h12;
  for (std::size_t k = 0; k < N; ++k) D[0][k] = f(tau, y, int(k));
  for (std::size_t k = 0; k < N; ++k)
    y[k] = y[k] + h12 * weighted_sum(AdamsBashforth3::weights{}, [&](std::size_t j) { return D[j][k]; });
  for (std::size_t k = 0; k < N; ++k) {
    D[2][k] = D[1][k];
    D[1][k] = D[0][k];
  }
}

template <std::size_t N, DerivativeFn<N> F>
inline void adams4_step(const F& f, MultistepHistory<N>& history, double tau, State<N>& y) {
  auto& D = history.derivative_rows;
  const double h24 = history.scaled_steps.h24;
  for (std::size_t k = 0; k < N; ++k) D[0][k] = f(tau, y, int(k));
  for (std::size_t k = 0; k < N; ++k)
    y[k] = y[k] + h24 * weighted_sum(AdamsBashforth4::weights{}, [&](std::size_t j) { return D[j][k]; });
  for (std::size_t k = 0; k < N; ++k) {
    D[3][k] = D[2][k];
    D[2][k] = D[1][k];
    D[1][k] = D[0][k];
  }
}

}  // namespace jj
