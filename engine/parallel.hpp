// Independent pieces of a run computed on several threads and handed on in
// their order: the caller sees the results exactly as one thread would give
// them, whatever the number of threads and however long each piece takes.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <latch>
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

// Runs task() once on each of `count` threads kept from earlier runs (started
// when none is idle) and returns at once; each thread counts `done` down once
// its task has returned.
void run_on_pool(std::size_t count, const std::function<void()>& task, std::latch& done);

}  // namespace detail

// How often a calling thread that waits for a worker looks at its RunWatch.
inline constexpr std::chrono::milliseconds watch_interval{50};

// Runs the jobs that next_job() returns (std::optional<Job>, empty at the
// end; called on the calling thread, in order) with compute(job, emit) on
// `threads` threads, at most `window` jobs ahead of the one being delivered,
// and calls deliver(result) on the calling thread for every result in the
// order of the jobs and, within a job, in the order emitted. With one thread
// everything runs on the calling thread, each result delivered as emitted.
// With more, the calling thread is one of them: while the job to deliver is
// not done it computes one not yet started, else it waits, looking at its
// RunWatch (if any) every watch_interval; so `threads` threads compute, and
// one spawned thread fewer than `threads` (fewer still when there are fewer
// jobs) is all a run costs beyond its work.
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

  // With the lock held: hands on the results of the jobs in their order as
  // far as they are ready, up to a job still computing, or one that failed
  // (its error is rethrown at its turn).
  auto deliver_ready = [&](std::unique_lock<std::mutex>& lock) {
    while (!slots.empty()) {
      Slot& head = *slots.front();
      if (!head.results.empty()) {
        std::vector<Result> ready;
        ready.swap(head.results);
        lock.unlock();
        for (Result& result : ready) deliver(std::move(result));
        lock.lock();
        continue;
      }
      if (!head.done || head.error) return;
      slots.pop_front();
    }
  };

  // The caller's share of the work: a job computed on its own thread. At
  // each of its results the caller first hands on what the jobs before it
  // have ready, so that a long job here never holds back the lines of the
  // one before it; an exception from deliver then stops the run.
  std::exception_ptr delivery_error;
  using DeliverReady = decltype(deliver_ready);
  struct CallerSlot final : Emitter<Result> {
    std::mutex& mutex;
    Slot& slot;
    const bool& abandon;
    std::exception_ptr& delivery_error;
    DeliverReady& hand_on;
    CallerSlot(std::mutex& m, Slot& sl, const bool& a, std::exception_ptr& e, DeliverReady& d)
        : mutex(m), slot(sl), abandon(a), delivery_error(e), hand_on(d) {}
    void operator()(Result result) override {
      std::unique_lock lock(mutex);
      slot.results.push_back(std::move(result));
      try {
        hand_on(lock);
      } catch (...) {
        delivery_error = std::current_exception();
        throw RunCancelled();
      }
    }
    bool stopped() const override {
      std::lock_guard lock(mutex);
      return abandon || delivery_error;
    }
  };
  auto compute_here = [&](Slot& slot, std::unique_lock<std::mutex>& lock) {
    slot.started = true;
    lock.unlock();
    CallerSlot emit(mutex, slot, abandon, delivery_error, deliver_ready);
    std::exception_ptr error;
    try {
      compute(slot.job, emit);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    slot.done = true;
    slot.error = error;
    if (delivery_error) std::rethrow_exception(delivery_error);
  };

  // The workers come from the pool; the run ends once every one has left
  // `work`, which reads this frame.
  std::size_t workers = 0;
  std::latch workers_done(std::ptrdiff_t(threads - 1));
  bool workers_started = false;
  auto stop_workers = [&] {
    {
      std::lock_guard lock(mutex);
      abandon = true;
    }
    work_ready.notify_all();
    workers_done.count_down(std::ptrdiff_t(std::size_t(threads - 1) - workers));
    workers_done.wait();
  };

  RunWatch* const watch = current_run_watch();
  try {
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
      if (!workers_started) {
        // Workers for the jobs beside the caller's own, once the first jobs
        // are known: none for a run of one job (starting a thread costs as
        // much as a small job).
        const std::size_t beside =
            no_more_jobs ? (slots.empty() ? 0 : slots.size() - 1) : std::size_t(threads - 1);
        workers = std::min(beside, std::size_t(threads - 1));
        detail::run_on_pool(workers, work, workers_done);
        workers_started = true;
      }
      deliver_ready(lock);
      if (slots.empty()) {
        if (no_more_jobs) break;
        continue;
      }
      Slot& head = *slots.front();
      if (head.done) std::rethrow_exception(head.error);
      const auto unstarted =
          std::find_if(slots.begin(), slots.end(), [](const auto& slot) { return !slot->started; });
      if (unstarted != slots.end()) {
        compute_here(**unstarted, lock);
        continue;
      }
      auto head_has_news = [&] { return !head.results.empty() || head.done; };
      main_waiting = true;
      if (watch == nullptr) {
        result_ready.wait(lock, head_has_news);
      } else {
        while (!result_ready.wait_for(lock, watch_interval, head_has_news)) {
          lock.unlock();
          watch->look();
          lock.lock();
        }
      }
      main_waiting = false;
    }
  } catch (...) {
    stop_workers();
    throw;
  }
  stop_workers();
}

}  // namespace jj
