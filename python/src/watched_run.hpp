// Runs an engine computation on a thread of its own while the calling thread,
// the one Python delivers signals to, watches it: every 50 ms it looks for
// Ctrl-C (the run stops within a stride of the time loops) and at least once
// a second it calls progress(fraction). The computation never takes the GIL.
#pragma once

#include "run_control.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace jj {

class Heartbeat {
 public:
  // `total` in the unit of advance(); `steps_per_unit` mesh steps each, or 0
  // when advance() alone measures the progress (traces, in time).
  Heartbeat(pybind11::object progress, double total, double steps_per_unit = 0)
      : progress_(std::move(progress)), total_(total), steps_total_(total * steps_per_unit) {}

  // From the computation's thread: this much of `total` is done.
  void advance(double done) { done_.store(done, std::memory_order_relaxed); }

  // Runs compute() with the GIL released; rethrows its exception, or raises
  // KeyboardInterrupt (or the progress callback's exception) having stopped it.
  template <class Compute>
  void run(Compute&& compute) {
    namespace py = pybind11;
    using clock = std::chrono::steady_clock;
    std::exception_ptr error;
    bool python_error = false;
    {
      py::gil_scoped_release release;
      std::mutex mutex;
      std::condition_variable ended;
      bool finished = false;
      std::thread worker([&] {
        RunControlScope scope(&control_);
        try {
          compute();
        } catch (...) {
          error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        finished = true;
        ended.notify_one();
      });
      auto last_report = clock::now();
      for (;;) {
        {
          std::unique_lock lock(mutex);
          if (ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; })) break;
        }
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
          python_error = true;
        } else if (!progress_.is_none() && clock::now() - last_report >= report_interval) {
          last_report = clock::now();
          try {
            progress_(fraction());
          } catch (py::error_already_set& e) {
            e.restore();
            python_error = true;
          }
        }
        if (python_error) {
          control_.request_stop();
          break;
        }
      }
      worker.join();
    }
    if (python_error) throw py::error_already_set();
    if (error) std::rethrow_exception(error);
  }

  void finish() {
    if (!progress_.is_none()) progress_(1.0);
  }

 private:
  static constexpr std::chrono::milliseconds report_interval{250};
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
};

}  // namespace jj
