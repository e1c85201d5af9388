#include "voltage_average.hpp"

#include "time_loop.hpp"

#include <algorithm>
#include <cmath>

namespace jj {

AveragingSpans averaging_spans(double T_avg, double T_tr, double h) {
  AveragingSpans a;
  a.N_avg = span_to_steps(T_avg, h);
  a.T_avg = a.N_avg * h;
  a.N_tr = span_to_steps(T_tr, h);
  a.T_tr = a.N_tr * h;
  return a;
}

std::string check_averaging_span(double T, double h) {
  return span_fits_int(T, h) && span_to_steps(T, h) >= 1
             ? std::string()
             : "un intervallo di almeno mezzo mesh step e al massimo 2147483647 mesh step";
}

std::string check_transient_span(double T, double T_avg, double h) {
  const bool fits = span_fits_int(T, h);
  const double T_tr = fits ? span_to_steps(T, h) * h : 0;
  return fits && addition_advances(std::max(std::fabs(T_tr), std::fabs(T_tr + T_avg)), h)
             ? std::string()
             : "un intervallo di al massimo 2147483647 mesh step, abbastanza breve perche' "
               "tau avanzi di h fino alla sua fine";
}

}  // namespace jj
