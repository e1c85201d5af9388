// Independent pieces of a run computed on several threads and handed on in
// their order: the caller sees the results exactly as one thread would give
// them, whatever the number of threads and however long each piece takes.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "run_control.hpp"

namespace jj {

// All hardware threads, capped by the environment variable JJ_THREADS when it
// holds a positive whole number; at least 1.
int default_thread_count();

// A piece of work hands its results, in order, to an emitter; stopped() turns
// true once the run is being abandoned (its results are no longer wanted).
template <class Result>
class Emitter {
 public:
  virtual void operator()(Result result) = 0;
  virtual bool stopped() const = 0;

 protected:
  ~Emitter() = default;
};

namespace detail {

template <class Job, class Result>
struct Slot {
  Job job;
  std::vector<Result> results;  // emitted, not yet delivered
  bool started = false;
  bool done = false;
  std::exception_ptr error;
};

}  // namespace detail

// Runs the jobs that next_job() returns (std::optional<Job>, empty at the
// end; called on the calling thread, in order) with compute(job, emit) on
// `threads` threads, at most `window` jobs ahead of the one being delivered,
// and calls deliver(result) on the calling thread for every result in the
// order of the jobs and, within a job, in the order emitted. With one thread
// everything runs on the calling thread, each result delivered as emitted.
// An exception from deliver stops the workers at their next check of
// stopped() and is rethrown; one from compute is rethrown when its job's
// turn comes.
template <class Job, class Result, class NextJob, class Compute, class Deliver>
void run_in_order(int threads, std::size_t window, NextJob&& next_job, Compute&& compute,
                  Deliver&& deliver) {
  if (threads <= 1) {
    struct Direct final : Emitter<Result> {
      Deliver& deliver;
      explicit Direct(Deliver& d) : deliver(d) {}
      void operator()(Result result) override { deliver(std::move(result)); }
      bool stopped() const override { return false; }
    } direct(deliver);
    while (std::optional<Job> job = next_job()) compute(*job, direct);
    return;
  }

  using Slot = detail::Slot<Job, Result>;
  std::mutex mutex;
  std::condition_variable work_ready, result_ready;
  std::deque<std::shared_ptr<Slot>> slots;  // not yet delivered, in order
  bool no_more_jobs = false, abandon = false, main_waiting = false;

  struct ToSlot final : Emitter<Result> {
    std::mutex& mutex;
    std::condition_variable& result_ready;
    const std::deque<std::shared_ptr<Slot>>& slots;
    Slot& slot;
    const bool& abandon;
    const bool& main_waiting;
    ToSlot(std::mutex& m, std::condition_variable& r, const std::deque<std::shared_ptr<Slot>>& s,
           Slot& sl, const bool& a, const bool& w)
        : mutex(m), result_ready(r), slots(s), slot(sl), abandon(a), main_waiting(w) {}
    void operator()(Result result) override {
      std::lock_guard lock(mutex);
      slot.results.push_back(std::move(result));
      if (main_waiting && slots.front().get() == &slot) result_ready.notify_one();
    }
    bool stopped() const override {
      std::lock_guard lock(mutex);
      return abandon;
    }
  };

  RunControl* const control = current_run_control();
  auto work = [&] {
    RunControlScope scope(control);
    std::unique_lock lock(mutex);
    for (;;) {
      std::shared_ptr<Slot> mine;
      work_ready.wait(lock, [&] {
        if (abandon) return true;
        for (const auto& slot : slots)
          if (!slot->started) return true;
        return no_more_jobs;
      });
      if (abandon) return;
      for (const auto& slot : slots)
        if (!slot->started) {
          mine = slot;
          break;
        }
      if (!mine) return;  // no more jobs
      mine->started = true;
      lock.unlock();
      ToSlot emit(mutex, result_ready, slots, *mine, abandon, main_waiting);
      std::exception_ptr error;
      try {
        compute(mine->job, emit);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      mine->done = true;
      mine->error = error;
      result_ready.notify_one();
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(std::size_t(threads));
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  auto stop_workers = [&] {
    {
      std::lock_guard lock(mutex);
      abandon = true;
    }
    work_ready.notify_all();
    for (auto& worker : workers) worker.join();
  };

  try {
    std::vector<Result> ready;
    std::unique_lock lock(mutex);
    for (;;) {
      while (!no_more_jobs && slots.size() < std::max<std::size_t>(window, 1)) {
        std::optional<Job> job = next_job();
        if (!job) {
          no_more_jobs = true;
          work_ready.notify_all();
          break;
        }
        auto slot = std::make_shared<Slot>();
        slot->job = std::move(*job);
        slots.push_back(std::move(slot));
        work_ready.notify_one();
      }
      if (slots.empty()) break;
      Slot& head = *slots.front();
      main_waiting = true;
      result_ready.wait(lock, [&] { return !head.results.empty() || head.done; });
      main_waiting = false;
      ready.clear();
      ready.swap(head.results);
      const bool finished = head.done && ready.empty();
      if (finished) {
        if (head.error) std::rethrow_exception(head.error);
        slots.pop_front();
        continue;
      }
      lock.unlock();
      for (Result& result : ready) deliver(std::move(result));
      lock.lock();
    }
  } catch (...) {
    stop_workers();
    throw;
  }
  stop_workers();
}

}  // namespace jj
