#include "rf_sampling.hpp"

#include <cmath>
#include <limits>

namespace jj {
namespace {

// The largest count in 0 .. INT_MAX that `accepts`, given that it accepts 0
// and that once it refuses a count it refuses every larger one.
template <class Accepts>
int largest_accepted(Accepts accepts) {
  int accepted = 0, refused = std::numeric_limits<int>::max();
  if (accepts(refused)) return refused;
  while (refused - accepted > 1) {
    const int middle = accepted + (refused - accepted) / 2;
    (accepts(middle) ? accepted : refused) = middle;
  }
  return accepted;
}

// A span of whole rf cycles in whole mesh steps, as the run counts it.
int cycle_steps(int cycles, double T_rf, double h) {
  return span_to_steps(double(cycles) * T_rf, h);
}

// Cycles from 0 up whose span fits an int of mesh steps and ends where tau,
// having already covered `before` rad, still advances by h.
bool cycles_fit(int cycles, double T_rf, double h, double before) {
  const double span = double(cycles) * T_rf;
  return cycles >= 0 && span_fits_int(span, h) &&
         addition_advances(before + span_to_steps(span, h) * h, h);
}

}  // namespace

Verdict check_rf_frequency(double Omega1) {
  const double T_rf = rf_period(Omega1);
  if (Omega1 > 0 && std::isfinite(Omega1) && T_rf > 0 && std::isfinite(T_rf)) return {};
  return Refusal{Quantity::rf_frequency, Rule::finite_rf_period};
}

Verdict check_steps_per_rf_period(double T_rf, double h) {
  if (span_fits_int(T_rf, h) && span_to_steps(T_rf, h) >= 1) return {};
  return Refusal{Quantity::mesh_length, Rule::steps_per_rf_period, {T_rf, 2 * T_rf}};
}

Verdict check_rf_cycles(Quantity which, int cycles, double T_rf, double h, double before) {
  if (cycles_fit(cycles, T_rf, h, before)) return {};
  const int most = largest_accepted([=](int count) { return cycles_fit(count, T_rf, h, before); });
  return Refusal{which, Rule::at_most, {double(most), 0}};
}

RfRecording rf_recording(int C_tr, int C_rec, double T_rf, double h) {
  RfRecording r;
  r.N_rec = cycle_steps(C_rec, T_rf, h);
  r.T_rec = r.N_rec * h;
  r.N_tr = cycle_steps(C_tr, T_rf, h);
  r.T_tr = r.N_tr * h;
  r.M = span_fits_int(T_rf, h) ? span_to_steps(T_rf, h) : 0;
  return r;
}

}  // namespace jj
