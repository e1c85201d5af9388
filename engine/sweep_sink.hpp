// Where a sweep run hands its results: every sweep opens and closes, in
// order, even one without points, and between them come its points in the
// order of the currents.
#pragma once

namespace jj {

template <class Point>
class SweepSink {
 public:
  virtual ~SweepSink() = default;
  virtual void sweep_begins(int /*index*/) {}  // sweeps counted from 0
  virtual void point(const Point& point) = 0;
  virtual void sweep_ends(int /*index*/) {}
};

// Hands points that arrive in order, each with its sweep index, to a sink,
// opening and closing the sweeps they pass, the empty ones included.
template <class Point>
class SweepSequence {
 public:
  SweepSequence(SweepSink<Point>& sink, int sweeps) : sink_(sink), sweeps_(sweeps) {}
  void point(const Point& p) {
    advance_to(p.sweep);
    sink_.point(p);
  }
  // Opens and closes every sweep left.
  void finish() {
    advance_to(sweeps_);
  }

 private:
  void advance_to(int sweep) {
    while (open_ < sweep) {
      if (open_ >= 0) sink_.sweep_ends(open_);
      ++open_;
      if (open_ < sweeps_) sink_.sweep_begins(open_);
    }
  }
  SweepSink<Point>& sink_;
  int sweeps_;
  int open_ = -1;
};

}  // namespace jj
