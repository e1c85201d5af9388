// Runs an engine computation on the calling thread, the one Python delivers
// signals to, with the GIL released. Every 50 ms at most it looks for Ctrl-C
// (the run stops within a stride of the time loops) and every quarter second
// it calls progress(fraction): from the time loops' check-ins while it
// computes, and between waits while workers compute (run_in_order). No
// thread of its own: a call of 20 points of 1,700 steps took 0.49 ms with
// one, 0.32 ms without.
#pragma once

#include "run_control.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

namespace jj {

class Heartbeat final : public RunWatch {
 public:
  // `total` in the unit of advance(); `steps_per_unit` mesh steps each, or 0
  // when advance() alone measures the progress (traces, in time).
  Heartbeat(pybind11::object progress, double total, double steps_per_unit = 0)
      : progress_(std::move(progress)), total_(total), steps_total_(total * steps_per_unit) {}

  // From the computation's thread: this much of `total` is done.
  void advance(double done) { done_.store(done, std::memory_order_relaxed); }

  // Runs compute() on this thread with the GIL released; rethrows its
  // exception, or raises KeyboardInterrupt (or the progress callback's
  // exception) having stopped it.
  template <class Compute>
  void run(Compute&& compute) {
    std::exception_ptr error;
    {
      pybind11::gil_scoped_release release;
      RunControlScope control(&control_);
      RunWatchScope watch(this);
      last_look_ = last_report_ = clock::now();
      try {
        compute();
      } catch (...) {
        error = std::current_exception();
      }
    }
    // The Python error first: the run's own is then the RunCancelled it caused.
    if (python_error_) throw pybind11::error_already_set();
    if (error) std::rethrow_exception(error);
  }

  void finish() {
    if (!progress_.is_none()) progress_(1.0);
  }

 private:
  using clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds look_interval{50};
  static constexpr std::chrono::milliseconds report_interval{250};

  // Every look_interval at most: Ctrl-C, then progress; either stops the run
  // by a Python exception, raised when compute() has come back.
  void look() override {
    const clock::time_point now = clock::now();
    if (python_error_ || now - last_look_ < look_interval) return;
    last_look_ = now;
    pybind11::gil_scoped_acquire gil;
    if (check_python()) control_.request_stop();
  }

  // With the GIL: true (the Python error set) on a signal's exception or
  // one from the progress callback.
  bool check_python() {
    if (PyErr_CheckSignals() != 0) {
      python_error_ = true;
    } else if (!progress_.is_none() && clock::now() - last_report_ >= report_interval) {
      last_report_ = clock::now();
      try {
        progress_(fraction());
      } catch (pybind11::error_already_set& e) {
        e.restore();
        python_error_ = true;
      }
    }
    return python_error_;
  }

  // Points done and steps done each understate the work done (steps count
  // once for a batch of lanes): the larger, kept below 1 until the end.
  double fraction() const {
    double f = total_ > 0 ? done_.load(std::memory_order_relaxed) / total_ : 0.0;
    if (steps_total_ > 0) f = std::max(f, double(control_.steps()) / steps_total_);
    return std::clamp(f, 0.0, 0.999);
  }
  pybind11::object progress_;
  double total_, steps_total_;
  std::atomic<double> done_{0};
  RunControl control_;
  bool python_error_ = false;
  clock::time_point last_look_, last_report_;
};

}  // namespace jj
