#include "parallel.hpp"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace jj {
namespace detail {
namespace {

// Threads kept between runs. Starting a thread costs 40 to 220 us on the
// development machine and waking a waiting one 10 to 60: in a 2 ms run on two
// cores the start alone took 5 to 10 % of the gain. A worker waits in its own
// seat for a task, runs it, and sits down again; a run takes the idle seats
// and starts a thread only when none is idle (a run nested in a worker's task,
// or runs on several threads at once), so the pool grows to the most threads
// ever used together and no further.
struct Seat {
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> task;  // empty while idle
  std::latch* done = nullptr;  // counted down once the seat is idle again
  pthread_t thread{};
  int kept_off = -1;  // the processor its thread may not run on, or -1
};

// Keeps a seat's thread off the processor the caller runs on. Linux wakes a
// thread on its waker's processor when it guesses they share data, and a
// worker woken so shares the caller's processor until the balancer moves one
// of them, milliseconds later: on the development machine, after 10 ms idle,
// two threads then took as long as one (4.0 ms for 4.1 ms). The worker may
// run wherever the caller may, but there.
void keep_off_callers_processor(Seat& seat) {
  const int here = sched_getcpu();
  if (here < 0 || here == seat.kept_off) return;
  cpu_set_t allowed;
  if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return;
  if (!CPU_ISSET(here, &allowed) || CPU_COUNT(&allowed) < 2) return;
  CPU_CLR(here, &allowed);
  if (pthread_setaffinity_np(seat.thread, sizeof allowed, &allowed) == 0) seat.kept_off = here;
}

class Pool {
 public:
  void run(std::size_t count, const std::function<void()>& task, std::latch& done) {
    std::unique_lock lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
      Seat* seat;
      if (idle_.empty()) {
        seat = new Seat;  // owned by its thread, which never ends
        try {
          std::thread worker(&Pool::serve, this, seat);
          seat->thread = worker.native_handle();
          worker.detach();
        } catch (const std::system_error&) {
          // No thread to be had (a process or user limit): the run goes on
          // with the workers it has, the caller computing the rest.
          delete seat;
          done.count_down(std::ptrdiff_t(count - i));
          return;
        }
      } else {
        seat = idle_.back();
        idle_.pop_back();
      }
      keep_off_callers_processor(*seat);
      {
        std::lock_guard seated(seat->mutex);
        seat->task = task;
        seat->done = &done;
      }
      seat->wake.notify_one();
    }
  }

  // fork() copies the calling thread alone: in the child no worker is left,
  // and the pool's lock is held by the thread that forked (prepare), which is
  // the child's only thread. The child forgets the seats, whose threads are
  // gone, and starts new ones when a run asks.
  void before_fork() { mutex_.lock(); }
  void after_fork_in_parent() { mutex_.unlock(); }
  void after_fork_in_child() {
    idle_.clear();
    mutex_.unlock();
  }

 private:
  // The seat is idle again before its run hears that the task is done, so
  // that the run after it finds the seat and starts no thread.
  void serve(Seat* seat) {
    for (;;) {
      std::function<void()> task;
      std::latch* done;
      {
        std::unique_lock lock(seat->mutex);
        seat->wake.wait(lock, [&] { return bool(seat->task); });
        task.swap(seat->task);
        done = seat->done;
      }
      task();
      task = nullptr;
      {
        std::lock_guard lock(mutex_);
        idle_.push_back(seat);
      }
      done->count_down();
    }
  }

  std::mutex mutex_;
  std::vector<Seat*> idle_;
};

// Never destroyed: its threads wait for tasks until the process ends.
Pool& pool() {
  static Pool* const p = [] {
    Pool* made = new Pool;
    pthread_atfork([] { pool().before_fork(); }, [] { pool().after_fork_in_parent(); },
                   [] { pool().after_fork_in_child(); });
    return made;
  }();
  return *p;
}

}  // namespace

void run_on_pool(std::size_t count, const std::function<void()>& task, std::latch& done) {
  if (count > 0) pool().run(count, task, done);
}

}  // namespace detail

int default_thread_count() {
  const unsigned hardware = std::thread::hardware_concurrency();
  int threads = hardware > 0 ? int(hardware) : 1;
  if (const char* cap = std::getenv("JJ_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(cap, &end, 10);
    if (end != cap && *end == '\0' && value > 0) threads = int(std::min<long>(threads, value));
  }
  return threads;
}

}  // namespace jj
