/*
 * Walks a plan's sweeps current by current, then groups consecutive points into batches from a
 * queue, giving each point a random start when draws are set.
 */
#include "point_runs.hpp"

#include <algorithm>

namespace jj {

bool PlanWalk::next(int& sweep, double& I0) {
  for (;;) {
    if (walk_ && walk_->next(I0)) {
      sweep = k_;
      return true;
    }
    // k_ starts at -1 with no walk, so the first call opens sweep 0; a plan of no sweeps yields
    // nothing.
    if (k_ + 1 >= sweeps_) return false;
    ++k_;
    walk_.emplace(sweep_span(plan_, k_), direction_, bookkeeping_);
  }
}

std::optional<PointBatch> BatchMaker::next() {
  while (!exhausted_ && pending_.size() < width_) {
    PointSpec point;
    if (!walk_.next(point.sweep, point.I0)) {
      exhausted_ = true;
      break;
    }
    if (draws_) point.start = draws_->start();
    pending_.push_back(point);
  }
  if (pending_.empty()) return std::nullopt;
  PointBatch batch;
  // With width 4 and halves, a tail of 3 points goes out as a batch of 2, then 1.
  if (pending_.size() >= width_ || tail_ == BatchTail::whole)
    batch.count = std::min(pending_.size(), width_);
  else
    batch.count = pending_.size() >= 2 ? 2 : 1;
  for (std::size_t l = 0; l < batch.count; ++l) {
    batch.points[l] = pending_.front();
    pending_.pop_front();
  }
  return batch;
}

}  // namespace jj
