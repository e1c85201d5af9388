// The two shapes of a sweep run. Independent points (each starts afresh)
// are integrated side by side in lanes, four consecutive points at a time
// across sweep boundaries, the batches spread over threads. Continued
// points (each starts where the one before ended) run sweep by sweep, the
// sweeps spread over threads. Either way the results reach the caller in the
// order of the points, with the bits one thread would give them.
#pragma once

#include "parallel.hpp"
#include "random_start.hpp"
#include "sweeps.hpp"

#include <array>
#include <cstddef>
#include <deque>
#include <optional>

namespace jj {

inline constexpr std::size_t max_lanes = 4;
// The batches of the vector lanes (accurate_lanes.hpp) are wider.
inline constexpr std::size_t max_batch = 16;

struct PointSpec {
  int sweep = 0;
  double I0 = 0;
  RandomStart start{0.0, 0.0};
};

struct PointBatch {
  std::array<PointSpec, max_batch> points{};
  std::size_t count = 0;  // 4, 2 or 1; on vector lanes up to 16
};

// The currents of every sweep of a plan, one pass each, sweep after sweep.
class PlanWalk {
 public:
  PlanWalk(const SweepPlan& plan, Bookkeeping bookkeeping,
           SweepDirection direction = SweepDirection::up)
      : plan_(plan), bookkeeping_(bookkeeping), direction_(direction), sweeps_(sweep_count(plan)) {}
  bool next(int& sweep, double& I0);

 private:
  SweepPlan plan_;
  Bookkeeping bookkeeping_;
  SweepDirection direction_;
  int sweeps_;
  int k_ = -1;
  std::optional<CurrentWalk> walk_;
};

// How the last points of a run are batched: `halves` splits them into
// batches of 2 and 1, so that no scalar lane computes a point nobody asked
// for; `whole` keeps them in one batch, since a vector lane left idle costs
// nothing.
enum class BatchTail { halves, whole };

// Batches of `width` consecutive points (4, 2 or 1, or up to max_batch with
// a whole tail). With `draws`, every point takes a random start, drawn in
// the order of the points.
class BatchMaker {
 public:
  BatchMaker(PlanWalk walk, std::size_t width, StartDraws* draws,
             BatchTail tail = BatchTail::halves)
      : walk_(std::move(walk)), width_(width), draws_(draws), tail_(tail) {}
  std::optional<PointBatch> next();

 private:
  PlanWalk walk_;
  std::size_t width_;
  StartDraws* draws_;
  BatchTail tail_;
  std::deque<PointSpec> pending_;
  bool exhausted_ = false;
};

// compute.template operator()<B>(batch, emit) for the batch's width B.
template <class Result, class Compute>
void compute_batch(Compute& compute, const PointBatch& batch, Emitter<Result>& emit) {
  switch (batch.count) {
    case 4: compute.template operator()<4>(batch, emit); break;
    case 2: compute.template operator()<2>(batch, emit); break;
    default: compute.template operator()<1>(batch, emit); break;
  }
}

// Independent points of `walk`, `width` at a time, on `threads` threads.
template <class Result, class Compute, class Deliver>
void run_point_batches(PlanWalk walk, std::size_t width, StartDraws* draws, int threads,
                       Compute&& compute, Deliver&& deliver) {
  BatchMaker batches(std::move(walk), width, draws);
  run_in_order<PointBatch, Result>(
      threads, std::size_t(4 * threads), [&] { return batches.next(); },
      [&](const PointBatch& batch, Emitter<Result>& emit) {
        compute_batch<Result>(compute, batch, emit);
      },
      deliver);
}

// One job per sweep, each computing its points in order.
template <class Result, class Compute, class Deliver>
void run_sweep_jobs(int sweeps, int threads, Compute&& compute, Deliver&& deliver) {
  int k = 0;
  run_in_order<int, Result>(
      threads, std::size_t(2 * threads),
      [&]() -> std::optional<int> {
        if (k >= sweeps) return std::nullopt;
        return k++;
      },
      compute, deliver);
}

}  // namespace jj
