// Predictor-corrector methods of fifth and sixth order: an explicit Nystrom
// predictor, which steps over two mesh intervals from the state one step
// back, followed by one Adams-Moulton correction (PEC mode: the derivative of
// the corrected state is the next step's D0). Hairer, Norsett and Wanner,
// Solving ODEs I, sec. III.1.
#pragma once

#include "integrators/multistep_history.hpp"

namespace jj {

// Predict: y* = y(tau - h) + h/90 (269 D0 - 266 D1 + 294 D2 - 146 D3 + 29 D4)
// Correct: y(tau + h) = y + h/720 (251 f(tau + h, y*) + 646 D0 - 264 D1 + 106 D2 - 19 D3)
struct AdamsMoulton5 {
  using predictor = Weights<269.0, -266.0, 294.0, -146.0, 29.0>;
  using corrector = Weights<251.0, 646.0, -264.0, 106.0, -19.0>;
  static double predictor_step(const ScaledSteps& s) { return s.h90; }
  static double corrector_step(const ScaledSteps& s) { return s.h720; }
};

// Predict: y* = y(tau - h) + h/90 (297 D0 - 406 D1 + 574 D2 - 426 D3 + 169 D4 - 28 D5)
// Correct: y(tau + h) = y + h/1440 (475 f(tau + h, y*) + 1427 D0 - 798 D1 + 482 D2
//                                   - 173 D3 + 27 D4)
struct AdamsMoulton6 {
  using predictor = Weights<297.0, -406.0, 574.0, -426.0, 169.0, -28.0>;
  using corrector = Weights<475.0, 1427.0, -798.0, 482.0, -173.0, 27.0>;
  static double predictor_step(const ScaledSteps& s) { return s.h90; }
  static double corrector_step(const ScaledSteps& s) { return s.h1440; }
};

template <class Method, std::size_t N, DerivativeFn<N> F>
inline void adams_moulton_step(const F& f, MultistepHistory<N>& history, double tau, State<N>& y,
                               double h) {
  constexpr std::size_t depth = Method::predictor::size;  // rows D0 .. D(depth - 1)
  const double predictor_step = Method::predictor_step(history.scaled_steps);
  const double corrector_step = Method::corrector_step(history.scaled_steps);
  auto& D = history.derivative_rows;
  auto& previous = history.previous_state;
  State<N> start, predicted_slope;
  for (std::size_t k = 0; k < N; ++k) D[0][k] = f(tau, y, int(k));
  for (std::size_t k = 0; k < N; ++k) {
    start[k] = y[k];
    y[k] = previous[k] + predictor_step * weighted_sum(typename Method::predictor{},
                                                       [&](std::size_t j) { return D[j][k]; });
  }
  for (std::size_t k = 0; k < N; ++k) {
    previous[k] = start[k];
    for (std::size_t j = depth - 1; j >= 1; --j) D[j][k] = D[j - 1][k];
  }
  for (std::size_t k = 0; k < N; ++k) predicted_slope[k] = f(tau + h, y, int(k));
  // The corrector's terms: the predicted slope, then D0 .. D(depth - 2),
  // which the history has shifted to rows 1 .. depth - 1 by now.
  for (std::size_t k = 0; k < N; ++k)
    y[k] = start[k] + corrector_step * weighted_sum(typename Method::corrector{}, predicted_slope[k],
                                                    [&](std::size_t j) { return D[j][k]; });
}

}  // namespace jj
