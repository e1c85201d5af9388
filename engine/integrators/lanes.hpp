// Lanes: B independent trajectories of one system advanced side by side with
// the same tau and h, such as the bias points of a sweep that all start from
// rest at tau = 0. A step evaluates each stage for every lane before the next
// stage, so the sine chains of different lanes overlap in the processor
// instead of waiting on one another, and the model computes what depends on
// tau alone (the rf drive) once for all lanes. Each lane sees exactly the
// arithmetic of the one-trajectory stepper: every result keeps its bits.
//
// Every method of the suite, with the start-up of either depth.
#pragma once

#include "integrators.hpp"

namespace jj {

// The multistep memory of MultistepHistory, for every lane.
template <std::size_t N, std::size_t B>
struct LaneHistory {
  std::array<Lanes<N, B>, 6> derivative_rows{};
  Lanes<N, B> previous_state{};
  ScaledSteps scaled_steps{};
};

// f(tau, y) of every lane into the history row D.
template <std::size_t N, std::size_t B, LaneDerivativeFn<N, B> F>
inline void evaluate_row(const F& f, double tau, const Lanes<N, B>& y, Lanes<N, B>& D) {
  LaneValues<B> slope;
  for (std::size_t k = 0; k < N; ++k) {
    f(tau, y, int(k), slope);
    for (std::size_t l = 0; l < B; ++l) D[l][k] = slope[l];
  }
}

// The rows age by one step: row j takes row j - 1, from row `depth` down to row 1.
template <std::size_t N, std::size_t B>
inline void shift_rows(LaneHistory<N, B>& history, std::size_t depth) {
  auto& D = history.derivative_rows;
  for (std::size_t j = depth; j >= 1; --j) D[j] = D[j - 1];
}

// Runge-Kutta: the stages of the one-trajectory step, each for every lane.
template <std::size_t N, std::size_t B, LaneDerivativeFn<N, B> F>
inline void rk4_step(const F& f, double tau, Lanes<N, B>& y, double h) {
  const double h2 = h * 0.5;
  const double h6 = h * (1.0 / 6.0);
  const double t_half = tau + h2;
  const double t_full = tau + h;
  Lanes<N, B> a1, a2, a3, y1, y2, y3;
  LaneValues<B> slope;
  for (std::size_t k = 0; k < N; ++k) {
    f(tau, y, int(k), slope);  // a1 = f(tau, y)
    for (std::size_t l = 0; l < B; ++l) {
      a1[l][k] = slope[l];
      y1[l][k] = y[l][k] + h2 * a1[l][k];
    }
  }
  for (std::size_t k = 0; k < N; ++k) {
    f(t_half, y1, int(k), slope);  // a2 = f(tau + h/2, y1)
    for (std::size_t l = 0; l < B; ++l) {
      a2[l][k] = slope[l];
      y2[l][k] = y[l][k] + h2 * a2[l][k];
    }
  }
  for (std::size_t k = 0; k < N; ++k) {
    f(t_half, y2, int(k), slope);  // a3 = f(tau + h/2, y2)
    for (std::size_t l = 0; l < B; ++l) {
      a3[l][k] = slope[l];
      y3[l][k] = y[l][k] + h * a3[l][k];
    }
  }
  std::array<LaneValues<B>, N> a4;
  for (std::size_t k = 0; k < N; ++k) f(t_full, y3, int(k), a4[k]);  // a4 = f(tau + h, y3)
  for (std::size_t l = 0; l < B; ++l)
    for (std::size_t k = 0; k < N; ++k)
      y[l][k] = y[l][k] + h6 * (((2.0 * (a2[l][k] + a3[l][k])) + a1[l][k]) + a4[k][l]);
}

// Rows 1 .. start_depth for the lanes at tau, as the one-trajectory start-up
// writes them; y is restored exactly.
template <std::size_t N, std::size_t B, LaneDerivativeFn<N, B> F>
void multistep_start(const F& f, LaneHistory<N, B>& history, double tau, Lanes<N, B>& y,
                     double h, int start_depth) {
  history.scaled_steps = {h * (1.0 / 12.0), h * (1.0 / 24.0), h * (1.0 / 90.0),
                          h * (1.0 / 720.0), h * (1.0 / 1440.0)};
  const Lanes<N, B> initial = y;
  for (int j = 1; j <= start_depth; ++j) {
    rk4_step(f, tau - double(j - 1) * h, y, -h);  // y now at tau - j h
    evaluate_row(f, tau - double(j) * h, y, history.derivative_rows[j]);
    if (j == 1 && start_depth == 5) history.previous_state = y;
  }
  y = initial;
}

// Adams-Bashforth of `Method`'s weights, every lane.
template <class Method, std::size_t N, std::size_t B, LaneDerivativeFn<N, B> F>
inline void adams_bashforth_step(const F& f, LaneHistory<N, B>& history, double tau,
                                 Lanes<N, B>& y) {
  constexpr std::size_t depth = Method::weights::size;
  const double scaled_step = Method::scaled_step(history.scaled_steps);
  auto& D = history.derivative_rows;
  evaluate_row(f, tau, y, D[0]);
  for (std::size_t l = 0; l < B; ++l)
    for (std::size_t k = 0; k < N; ++k)
      y[l][k] = y[l][k] + scaled_step * weighted_sum(typename Method::weights{},
                                                     [&](std::size_t j) { return D[j][l][k]; });
  shift_rows(history, depth - 1);
}

// Predictor and corrector of `Method`'s weights, every lane.
template <class Method, std::size_t N, std::size_t B, LaneDerivativeFn<N, B> F>
inline void adams_moulton_step(const F& f, LaneHistory<N, B>& history, double tau,
                               Lanes<N, B>& y, double h) {
  constexpr std::size_t depth = Method::predictor::size;
  const double predictor_step = Method::predictor_step(history.scaled_steps);
  const double corrector_step = Method::corrector_step(history.scaled_steps);
  auto& D = history.derivative_rows;
  evaluate_row(f, tau, y, D[0]);
  const Lanes<N, B> start = y;
  for (std::size_t l = 0; l < B; ++l)
    for (std::size_t k = 0; k < N; ++k)
      y[l][k] = history.previous_state[l][k]
                + predictor_step * weighted_sum(typename Method::predictor{},
                                                [&](std::size_t j) { return D[j][l][k]; });
  history.previous_state = start;
  shift_rows(history, depth - 1);
  Lanes<N, B> predicted_slope;
  evaluate_row(f, tau + h, y, predicted_slope);
  for (std::size_t l = 0; l < B; ++l)
    for (std::size_t k = 0; k < N; ++k)
      y[l][k] = start[l][k]
                + corrector_step * weighted_sum(typename Method::corrector{}, predicted_slope[l][k],
                                                [&](std::size_t j) { return D[j][l][k]; });
}

// A method bound to a lane model and its history, as Stepper is to one
// trajectory's.
template <IntegrationMethod M, std::size_t N, std::size_t B, class F>
struct LaneStepper {
  using Formula = formula_of<M>;
  const F& f;
  LaneHistory<N, B>& history;

  void operator()(double tau, Lanes<N, B>& y, double h) const {
    if constexpr (ExplicitAdams<Formula>) adams_bashforth_step<Formula>(f, history, tau, y);
    else if constexpr (PredictorCorrector<Formula>) adams_moulton_step<Formula>(f, history, tau, y, h);
    else rk4_step(f, tau, y, h);
  }

  // Rebuilds the history for the lanes y at tau; Runge-Kutta keeps none.
  void start(double tau, Lanes<N, B>& y, double h, int depth) const {
    if constexpr (is_multistep(M)) multistep_start(f, history, tau, y, h, depth);
  }
};

// Calls run(stepper) with the lane stepper of `method`, once per run.
template <std::size_t N, std::size_t B, class F, class Run>
decltype(auto) with_lane_stepper(IntegrationMethod method, const F& f, LaneHistory<N, B>& history,
                                 Run&& run) {
  return with_method(method, [&](auto m) -> decltype(auto) {
    return run(LaneStepper<decltype(m)::value, N, B, F>{f, history});
  });
}

}  // namespace jj
