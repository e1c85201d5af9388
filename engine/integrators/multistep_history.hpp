// The memory of the linear multistep methods, and its start-up: the past
// derivative values are produced by Runge-Kutta steps of length -h taken
// backward from the initial state, so a multistep run starts at full order
// from its first step.
#pragma once

#include "integrators/rk4.hpp"

#include <utility>

namespace jj {

// The weights of a multistep formula, as template arguments: in the code
// each is a constant like a literal, so the compiler multiplies by it from
// memory instead of keeping it in a register that every sine call would
// spill.
template <double... W>
struct Weights {
  static constexpr std::size_t size = sizeof...(W);
};

// first + W1 x(1) + W2 x(2) + ... summed left to right, as the formulas are
// written: a negative weight adds the negated product, which is the same
// number as subtracting the positive one.
template <double... W, class X, std::size_t... J>
inline double sum_after(double first, const X& x, std::index_sequence<J...>) {
  double sum = first;
  ((sum = sum + W * x(J + 1)), ...);
  return sum;
}

// W0 x(0) + W1 x(1) + ... + W(M-1) x(M-1), left to right.
template <double W0, double... W, class X>
inline double weighted_sum(Weights<W0, W...>, const X& x) {
  return sum_after<W...>(W0 * x(0), x, std::make_index_sequence<sizeof...(W)>{});
}

// W0 first + W1 x(1) + ...: the corrector's sum, whose first term is the
// predicted slope and the others history rows.
template <double W0, double... W, class X>
inline double weighted_sum(Weights<W0, W...>, double first, const X& x) {
  return sum_after<W...>(W0 * first, x, std::make_index_sequence<sizeof...(W)>{});
}

// Step sizes of the multistep formulas, each h times the double nearest to
// the reciprocal, fixed by the latest start-up.
struct ScaledSteps {
  double h12 = 0, h24 = 0, h90 = 0, h720 = 0, h1440 = 0;
};

// Invariant between two steps of a method of depth d, with y the state at
// tau: derivative_rows[j] = f(tau - j h, y(tau - j h)) for 1 <= j <= d, and
// previous_state = y(tau - h) for the predictor-corrector methods. Row 0 holds
// the derivative at the current point, written at the start of each step.
template <std::size_t N>
struct MultistepHistory {
  std::array<State<N>, 6> derivative_rows{};
  State<N> previous_state{};
  ScaledSteps scaled_steps{};
};

// Rows 1 .. start_depth for the state y at tau; y is returned bit for bit as
// it came in. A depth of 2 (Adams III alone) writes neither rows 3 to 5 nor
// previous_state.
template <std::size_t N, DerivativeFn<N> F>
void multistep_start(const F& f, MultistepHistory<N>& history, double tau, State<N>& y,
                     double h, int start_depth) {
  history.scaled_steps = {h * (1.0 / 12.0), h * (1.0 / 24.0), h * (1.0 / 90.0),
                          h * (1.0 / 720.0), h * (1.0 / 1440.0)};
  const State<N> initial = y;
  for (int j = 1; j <= start_depth; ++j) {
    rk4_step(f, tau - double(j - 1) * h, y, -h);  // y now at tau - j h
    const double t_back = tau - double(j) * h;
    for (std::size_t k = 0; k < N; ++k) history.derivative_rows[j][k] = f(t_back, y, int(k));
    if (j == 1 && start_depth == 5) history.previous_state = y;
  }
  y = initial;
}

}  // namespace jj
