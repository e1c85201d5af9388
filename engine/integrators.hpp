// The five integration methods of the suite, what every layer knows of each
// (one row of method_table and its formula's type), and the one dispatch per
// run that turns a method into a stepper whose derivative calls inline.
#pragma once

#include "integrators/adams_bashforth.hpp"
#include "integrators/adams_moulton.hpp"
#include "integrators/multistep_history.hpp"
#include "integrators/rk4.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

namespace jj {

// The number the user types in the method menus.
enum class IntegrationMethod : int {
  runge_kutta4 = 0,
  adams3 = 1,
  adams4 = 2,
  adams_moulton5 = 3,
  adams_moulton6 = 4,
};

// The formula of each method, a type every layer's stepper takes: the
// families are told apart by what their formulas hold (one weight row, or a
// predictor and a corrector).
template <IntegrationMethod M>
struct FormulaOf;
template <> struct FormulaOf<IntegrationMethod::runge_kutta4> { using type = RungeKutta4; };
template <> struct FormulaOf<IntegrationMethod::adams3> { using type = AdamsBashforth3; };
template <> struct FormulaOf<IntegrationMethod::adams4> { using type = AdamsBashforth4; };
template <> struct FormulaOf<IntegrationMethod::adams_moulton5> { using type = AdamsMoulton5; };
template <> struct FormulaOf<IntegrationMethod::adams_moulton6> { using type = AdamsMoulton6; };
template <IntegrationMethod M>
using formula_of = typename FormulaOf<M>::type;

template <class Formula>
concept ExplicitAdams = requires { typename Formula::weights; };
template <class Formula>
concept PredictorCorrector = requires { typename Formula::predictor; };

// The derivative rows before the step's own that the formula reads (the
// widest weight row, less one): what the multistep start-up rebuilds.
template <IntegrationMethod M>
constexpr int formula_rows() {
  using Formula = formula_of<M>;
  if constexpr (ExplicitAdams<Formula>) return int(Formula::weights::size) - 1;
  else if constexpr (PredictorCorrector<Formula>) return int(Formula::predictor::size) - 1;
  else return 0;
}

// One method as every layer sees it. history_rows: formula_rows, which the
// multistep start-up must rebuild. stable_h: the stability bound on the real
// axis, in units of the damping time T of y' = -y / T (BetaC for the normalized junction, sqrt(BetaC) for the
// physical one): the method decays for h below stable_h T and blows up
// beyond (tests/integrators_test.cpp integrates both sides).
struct MethodDescriptor {
  IntegrationMethod method;  // also its number in the menus and in jjsim
  const char* key;           // its name in jjsim's method=
  int order;                 // of the global error
  int history_rows;
  double stable_h;
  const char* reference;
};

// Indexed by the method's number.
inline constexpr std::array<MethodDescriptor, 5> method_table{{
    {IntegrationMethod::runge_kutta4, "rk4", 4, formula_rows<IntegrationMethod::runge_kutta4>(),
     2.78,
     "Kutta 1901; Hairer, Norsett and Wanner, Solving ODEs I, sec. II.1"},
    {IntegrationMethod::adams3, "adams3", 3, formula_rows<IntegrationMethod::adams3>(),
     0.54,
     "Bashforth and Adams 1883; Hairer, Norsett and Wanner I, sec. III.1"},
    {IntegrationMethod::adams4, "adams4", 4, formula_rows<IntegrationMethod::adams4>(),
     0.30,
     "Bashforth and Adams 1883; Hairer, Norsett and Wanner I, sec. III.1"},
    {IntegrationMethod::adams_moulton5, "am5", 5, formula_rows<IntegrationMethod::adams_moulton5>(),
     1.38,
     "Moulton 1926, with a Nystrom predictor (PEC); Hairer, Norsett and Wanner I, sec. III.1"},
    {IntegrationMethod::adams_moulton6, "am6", 6, formula_rows<IntegrationMethod::adams_moulton6>(),
     0.83,
     "Moulton 1926, with a Nystrom predictor (PEC); Hairer, Norsett and Wanner I, sec. III.1"},
}};

constexpr const MethodDescriptor& descriptor(IntegrationMethod method) {
  return method_table[std::size_t(method)];
}

// descriptor() indexes the table by the method's number.
constexpr bool table_follows_the_numbers() {
  for (std::size_t i = 0; i < method_table.size(); ++i)
    if (std::size_t(method_table[i].method) != i) return false;
  return true;
}
static_assert(table_follows_the_numbers());

// Backward rows the multistep start-up rebuilds: every row any of the five
// methods reads (the Adams-Moulton VI predictor reaches five back), or the two
// of Adams III when it is the only multistep method offered.
inline constexpr int deepest_start_depth =
    std::max_element(method_table.begin(), method_table.end(), [](const auto& a, const auto& b) {
      return a.history_rows < b.history_rows;
    })->history_rows;
inline constexpr int adams3_start_depth = descriptor(IntegrationMethod::adams3).history_rows;
static_assert(deepest_start_depth == 5 && adams3_start_depth == 2);

constexpr bool is_multistep(IntegrationMethod method) {
  return method != IntegrationMethod::runge_kutta4;
}

// Calls run(std::integral_constant<IntegrationMethod, M>{}) for the method's
// M: the one switch from a method's number to the code compiled for it.
template <class Run>
decltype(auto) with_method(IntegrationMethod method, Run&& run) {
  using enum IntegrationMethod;
  switch (method) {
    case adams3: return run(std::integral_constant<IntegrationMethod, adams3>{});
    case adams4: return run(std::integral_constant<IntegrationMethod, adams4>{});
    case adams_moulton5: return run(std::integral_constant<IntegrationMethod, adams_moulton5>{});
    case adams_moulton6: return run(std::integral_constant<IntegrationMethod, adams_moulton6>{});
    case runge_kutta4: break;
  }
  return run(std::integral_constant<IntegrationMethod, runge_kutta4>{});
}

// One method bound to a right-hand side and a history: stepper(tau, y, h)
// replaces y(tau) by y(tau + h). The multistep methods take their step size
// from the history's latest start-up; h still sets the predictor's time.
template <IntegrationMethod M, std::size_t N, DerivativeFn<N> F>
struct Stepper {
  static constexpr IntegrationMethod method = M;
  using Formula = formula_of<M>;
  const F& f;
  MultistepHistory<N>& history;

  void operator()(double tau, State<N>& y, double h) const {
    if constexpr (ExplicitAdams<Formula>) adams_bashforth_step<Formula>(f, history, tau, y);
    else if constexpr (PredictorCorrector<Formula>) adams_moulton_step<Formula>(f, history, tau, y, h);
    else rk4_step(f, tau, y, h);
  }

  // Rebuilds the history for the state y at tau; Runge-Kutta keeps none.
  void start(double tau, State<N>& y, double h, int depth) const {
    if constexpr (is_multistep(M)) multistep_start(f, history, tau, y, h, depth);
  }
};

// Calls run(stepper) with the stepper of `method`: the whole integration
// inside `run` is instantiated once per method, so the choice costs one
// switch per run and every derivative call inlines.
template <std::size_t N, DerivativeFn<N> F, class Run>
decltype(auto) with_stepper(IntegrationMethod method, const F& f, MultistepHistory<N>& history,
                            Run&& run) {
  return with_method(method, [&](auto m) -> decltype(auto) {
    return run(Stepper<decltype(m)::value, N, F>{f, history});
  });
}

}  // namespace jj
