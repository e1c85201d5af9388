// Runs an engine computation with the GIL released while the calling thread,
// the one Python delivers signals to, watches it: every 50 ms it looks for
// Ctrl-C (the run stops within a stride of the time loops) and every quarter
// second it calls progress(fraction). A run on one thread is computed on the
// calling thread itself, which looks from the time loops' check-ins (a run of
// 20 points of 1,700 steps took 0.49 ms with a thread of its own, 0.32 ms so);
// a run on several threads computes beside the calling thread, which waits.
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

class Heartbeat final : public RunWatch {
 public:
  // `total` in the unit of advance(); `steps_per_unit` mesh steps each, or 0
  // when advance() alone measures the progress (traces, in time).
  Heartbeat(pybind11::object progress, double total, double steps_per_unit = 0)
      : progress_(std::move(progress)), total_(total), steps_total_(total * steps_per_unit) {}

  // From the computation's thread: this much of `total` is done.
  void advance(double done) { done_.store(done, std::memory_order_relaxed); }

  // Runs compute() with the GIL released on `threads` threads (the run's
  // own count); rethrows its exception, or raises KeyboardInterrupt (or the
  // progress callback's exception) having stopped it.
  template <class Compute>
  void run(int threads, Compute&& compute) {
    if (threads <= 1) {
      run_here(compute);
    } else {
      run_beside(compute);
    }
  }

  void finish() {
    if (!progress_.is_none()) progress_(1.0);
  }

 private:
  using clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds look_interval{50};
  static constexpr std::chrono::milliseconds report_interval{250};

  // On this thread: look() runs at the time loops' check-ins.
  template <class Compute>
  void run_here(Compute& compute) {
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
    end(error);
  }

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

  // On a thread of its own while this one waits, looking every look_interval.
  template <class Compute>
  void run_beside(Compute& compute) {
    std::exception_ptr error;
    {
      pybind11::gil_scoped_release release;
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
      last_report_ = clock::now();
      for (;;) {
        {
          std::unique_lock lock(mutex);
          if (ended.wait_for(lock, look_interval, [&] { return finished; })) break;
        }
        pybind11::gil_scoped_acquire gil;
        if (check_python()) {
          control_.request_stop();
          break;
        }
      }
      worker.join();
    }
    end(error);
  }

  // The Python error first: the run's own is then the RunCancelled it caused.
  void end(const std::exception_ptr& error) {
    if (python_error_) throw pybind11::error_already_set();
    if (error) std::rethrow_exception(error);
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
