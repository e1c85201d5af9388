// Independent IV points of the normalized junction in the accurate mode, on
// vector lanes: sixteen points side by side, every sine of a step one call of
// the deterministic vector sines (vector_sine.hpp), so a lane's bits never
// depend on the vector width the processor has, nor on its neighbours.
//
// Three things make a step cheap without costing accuracy:
// - the phase is kept in [-pi, pi) with a whole winding count: the sines see
//   small arguments (their fast path), and the mean voltage keeps its digits
//   over long runs (an unreduced phase of 10^6 loses nine of them);
// - the drive is evaluated at the mesh's half-step times t = j h / 2 alone,
//   a block of them in one vector call, or read from a table of one rf
//   period when h divides it;
// - the state is held lane by lane (structure of arrays), so the arithmetic
//   of the methods runs on whole vectors too.
//
// The methods are the suite's, with the same formulas, start-up and order of
// operations as integrators/; only the sine and the reduced phase differ.
#pragma once

#include "integrators.hpp"
#include "normalized_model.hpp"
#include "vector_sine.hpp"
#include "voltage_average.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace jj {

// Two vectors of the widest unit side by side: their sine chains overlap in
// the processor; a batch of eight or fewer runs on half the lanes.
inline constexpr std::size_t accurate_lane_count = 2 * vector_block;
using AccurateLanes = std::array<double, accurate_lane_count>;

// The drive I1 sin(Omega1 t) at the half-step times t = j (h / 2) of a mesh
// with tau = k h. When M whole steps make one rf period 2 pi / Omega1 (to a
// relative 1e-13, as h = 2 pi / (Omega1 M) computed in doubles gives), the
// values of one period are tabulated once; otherwise they are computed a
// block of 32 times at a time.
class HalfStepDrive {
 public:
  HalfStepDrive(double I1, double Omega1, double h);

  // Mostly a few half steps past the last index: its remainder moves on
  // without the division (40 cycles), and the table is refilled only when
  // the index leaves it.
  [[gnu::always_inline]] double operator()(long long j) {
    if (period_ > 0) {
      const long long ahead = j - cursor_j_;
      long long r = cursor_r_ + ahead;
      if (ahead < 0 || ahead >= period_) {
        r = j % period_;
        if (r < 0) r += period_;
      } else if (r >= period_) {
        r -= period_;
      }
      cursor_j_ = j;
      cursor_r_ = r;
      return table_[std::size_t(r)];
    }
    if (j < first_ || j >= first_ + block) fill(j);
    return table_[std::size_t(j - first_)];
  }

  // Steps per rf period when the table holds one, else 0.
  long long period_steps() const { return period_ / 2; }

 private:
  static constexpr long long block = 32;
  void fill(long long j);

  double I1_, Omega1_, half_h_;
  long long period_ = 0;  // half steps per rf period, or 0
  long long first_ = 0;   // half-step index of table_[0] without a period
  long long cursor_j_ = 0, cursor_r_ = 0;  // the last index and its remainder
  std::vector<double> table_;
};

// Steps per rf period when h divides it (see HalfStepDrive), else 0.
long long rf_period_steps(double Omega1, double h);

// The mean voltages (phi(T_tr + T_avg) - phi(T_tr)) / T_avg of up to 16
// points of junction (its I0 unused) with their own I0 and start, after
// N_tr steps from tau = 0; the lanes past `count` repeat the last point.
struct AccurateLaneBatch {
  AccurateLanes I0{}, phi0{}, v0{};
  std::size_t count = 0;
};
AccurateLanes accurate_lane_means(const NormalizedParams& junction, double h,
                                  IntegrationMethod method, int start_depth,
                                  const AveragingSpans& spans, const AccurateLaneBatch& batch);

// A continuous sweep of the accurate mode: one trajectory from rest, each
// point going on from the state the one before left (the multistep history
// rebuilt, tau from 0), on the same sines, drive and reduced phase as the
// lanes, so a point computed here and one on a lane from the same start are
// the same bits.
class AccurateContinuousSweep {
 public:
  AccurateContinuousSweep(const NormalizedParams& junction, double h, IntegrationMethod method,
                          int start_depth, const AveragingSpans& spans);
  // The mean voltage at I0.
  double point(double I0);

 private:
  double BetaC_, h_;
  IntegrationMethod method_;
  int start_depth_;
  AveragingSpans spans_;
  HalfStepDrive drive_;
  double phi_ = 0, v_ = 0;
};

}  // namespace jj
