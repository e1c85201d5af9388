// A run's stop request and step count, for a caller that watches the run
// from another thread (e.g. to stop it on Ctrl-C and show its progress).
// The time loops count their steps in a StepMeter: one counter check a step,
// and every `stride` steps a look at the control of the thread's run.
#pragma once

#include <atomic>
#include <exception>

namespace jj {

class RunControl {
 public:
  void request_stop() { stop_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }
  // Steps taken so far by every thread of the run (lanes count once a step).
  long long steps() const { return steps_.load(std::memory_order_relaxed); }
  void add_steps(long long n) { steps_.fetch_add(n, std::memory_order_relaxed); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long long> steps_{0};
};

// What a caller that computes a run on its own thread does now and then
// meanwhile (look for an interruption, report progress): the time loops of
// that thread call look() at their check-ins, every StepMeter::stride steps.
// Workers a run starts never call it. look() may request the stop.
class RunWatch {
 public:
  virtual void look() = 0;

 protected:
  ~RunWatch() = default;
};

// The watch of the run this thread computes for its caller, or none.
RunWatch* current_run_watch();

// Makes `watch` this thread's for the scope's life.
class RunWatchScope {
 public:
  explicit RunWatchScope(RunWatch* watch);
  ~RunWatchScope();
  RunWatchScope(const RunWatchScope&) = delete;
  RunWatchScope& operator=(const RunWatchScope&) = delete;

 private:
  RunWatch* previous_;
};

// Thrown out of a time loop once its run's stop is requested.
struct RunCancelled : std::exception {};

// The control of the run this thread computes, or none; run_in_order hands
// the caller's to its workers.
RunControl* current_run_control();

// Makes `control` this thread's for the scope's life.
class RunControlScope {
 public:
  explicit RunControlScope(RunControl* control);
  ~RunControlScope();
  RunControlScope(const RunControlScope&) = delete;
  RunControlScope& operator=(const RunControlScope&) = delete;

 private:
  RunControl* previous_;
};

// Put in a time loop, tick() once a step. Without a control the check-in
// costs a thread-local read every `stride` steps; the numbers never change.
class StepMeter {
 public:
  static constexpr int stride = 2048;
  void tick() {
    if (--left_ == 0) check_in();
  }

 private:
  void check_in();
  int left_ = stride;
};

}  // namespace jj
