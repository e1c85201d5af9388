// Threads never change a bit or the order of lines: every program whose bias
// points or sweeps are independent writes the same console and file with one
// thread as with every core, and lanes filled across sweep boundaries give
// every point the bits it has alone.
#include "iv_sweeps.hpp"
#include "parallel.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

namespace jj::test {
namespace {

struct Case {
  const char* what;
  const char* program;
  const char* fixture;  // under tests/fixtures/
  const char* file;     // the data file the answers name
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ThreadCount : public ::testing::TestWithParam<Case> {};

TEST_P(ThreadCount, OneThreadAndEveryCoreWriteTheSameBytes) {
  const Case& c = GetParam();
  const std::string answers = test_data(std::string("fixtures/") + c.fixture);
  const ProgramRun one = run_program_at_clock(c.program, answers, c.file, "JJ_THREADS=1");
  const ProgramRun all = run_program_at_clock(c.program, answers, c.file, "JJ_THREADS=64");
  ASSERT_EQ(one.status, 0) << one.errors;
  ASSERT_EQ(all.status, 0) << all.errors;
  EXPECT_FALSE(one.file.empty());
  EXPECT_EQ(one.console, all.console);
  EXPECT_EQ(one.file, all.file);
}

// Random starts of every method, continuous sweeps of 1.5 (two) sweeps up
// and down, and sampled sweeps whose batches straddle sweep boundaries.
INSTANTIATE_TEST_SUITE_P(
    IndependentPointsAndSweeps, ThreadCount,
    ::testing::Values(Case{"ivnorm random rk4", "jj_ivnorm", "ivnorm/random_method0.in", "iv.dat"},
                      Case{"ivnorm random am6", "jj_ivnorm", "ivnorm/random_method4.in", "iv.dat"},
                      Case{"ivnorm two pingpong sweeps", "jj_ivnorm",
                           "ivnorm/pingpong_fractional_spans.in", "iv.dat"},
                      Case{"iv random am5", "jj_iv", "iv/random_law2_am5_rf.in", "iv.dat"},
                      Case{"iv random adams3", "jj_iv", "iv/random_law1_adams3_rf_plasma.in", "iv.dat"},
                      Case{"scatter two sweeps", "jj_scatter", "scatter/rk4_two_sweeps.in", "scatter.dat"},
                      Case{"scatter fractional sweeps", "jj_scatter",
                           "scatter/adams_fractional_sweeps.in", "scatter.dat"},
                      Case{"lyap grid", "jj_lyap", "lyap/grid_rk4.in", "lyap.dat"},
                      Case{"lyap adams transient", "jj_lyap", "lyap/chaos_adams_transient.in", "lyap.dat"}),
    case_name<Case>);

TEST(DefaultThreadCount, AllHardwareThreadsCappedByTheEnvironment) {
  const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
  ::setenv("JJ_THREADS", "1", 1);
  EXPECT_EQ(default_thread_count(), 1);
  ::setenv("JJ_THREADS", "100000", 1);
  EXPECT_EQ(default_thread_count(), hardware);
  for (const char* ignored : {"0", "-2", "two", "3x", ""}) {
    ::setenv("JJ_THREADS", ignored, 1);
    EXPECT_EQ(default_thread_count(), hardware) << ignored;
  }
  ::unsetenv("JJ_THREADS");
  EXPECT_EQ(default_thread_count(), hardware);
}

}  // namespace
}  // namespace jj::test

namespace jj {
namespace {

// ---- The ordered pool -------------------------------------------------------------

// Jobs of very different lengths, many threads: the results come in the order
// of the jobs, each job's in the order emitted.
TEST(RunInOrder, ResultsInTheOrderOfTheJobsWhateverTheirLengths) {
  for (int threads : {1, 2, 7}) {
    int next = 0;
    std::vector<int> delivered;
    run_in_order<int, int>(
        threads, 5, [&]() -> std::optional<int> { return next < 40 ? std::optional(next++) : std::nullopt; },
        [](int job, Emitter<int>& emit) {
          volatile double spin = 0;
          for (int i = 0; i < (job % 7) * 20000; ++i) spin = spin + i;
          for (int k = 0; k < job % 3; ++k) emit(100 * job + k);
        },
        [&](int result) { delivered.push_back(result); });
    std::vector<int> expected;
    for (int job = 0; job < 40; ++job)
      for (int k = 0; k < job % 3; ++k) expected.push_back(100 * job + k);
    EXPECT_EQ(delivered, expected) << threads << " threads";
  }
}

// Workers are kept between runs: a thousand runs on 3 threads, and runs
// nested in a worker's job, leave the process with no more threads than the
// most used at once (2 workers, and 2 more for each of the 3 jobs running a
// nested run).
TEST(RunInOrder, RunsReuseTheirWorkers) {
  const auto thread_count = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      ++n;
    return n;
  };
  const std::size_t before = thread_count();
  auto run = [](int threads, auto&& inner) {
    int next = 0, sum = 0;
    run_in_order<int, int>(
        threads, 4, [&]() -> std::optional<int> { return next < 6 ? std::optional(next++) : std::nullopt; },
        [&](int job, Emitter<int>& emit) { emit(job + inner()); }, [&](int r) { sum += r; });
    return sum;
  };
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(run(3, [] { return 0; }), 15);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(run(3, [&] { return run(3, [] { return 0; }); }), 15 + 6 * 15);
  EXPECT_LE(thread_count(), before + 2 + 3 * 2);
}

// The calling thread computes too. It takes job 0 and, done with it while
// the worker still computes job 1, the long job 2: the last result of job 1
// is handed on while job 2 runs (at job 2's next result at the latest), not
// held back until it ends, so a data file keeps its lines as they come.
TEST(RunInOrder, ALongJobDoesNotHoldBackTheResultsBeforeIt) {
  using std::chrono::milliseconds;
  std::atomic<bool> last_of_job_1{false}, seen_while_running{false};
  int next = 0;
  std::vector<int> delivered;
  run_in_order<int, int>(
      2, 4, [&]() -> std::optional<int> { return next < 3 ? std::optional(next++) : std::nullopt; },
      [&](int job, Emitter<int>& emit) {
        if (job == 0) {
          std::this_thread::sleep_for(milliseconds(50));
          emit(0);
        } else if (job == 1) {
          emit(10);
          std::this_thread::sleep_for(milliseconds(150));
          emit(11);
        } else {
          for (int k = 0; k < 500 && !seen_while_running; ++k) {  // 5 s at most
            std::this_thread::sleep_for(milliseconds(10));
            if (last_of_job_1) seen_while_running = true;
            emit(100 + k);
          }
        }
      },
      [&](int result) {
        delivered.push_back(result);
        if (result == 11) last_of_job_1 = true;
      });
  EXPECT_TRUE(seen_while_running);
  EXPECT_EQ(std::vector<int>(delivered.begin(), delivered.begin() + 3), (std::vector<int>{0, 10, 11}));
  EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
}

TEST(RunInOrder, AFailureStopsTheRunAndReachesTheCaller) {
  int next = 0;
  auto jobs = [&]() -> std::optional<int> { return next < 1000 ? std::optional(next++) : std::nullopt; };
  auto failing_delivery = [&] {
    run_in_order<int, int>(
        3, 8, jobs, [](int job, Emitter<int>& emit) { emit(job); },
        [](int result) {
          if (result == 10) throw std::runtime_error("disk full");
        });
  };
  EXPECT_THROW(failing_delivery(), std::runtime_error);
  next = 0;
  int delivered = 0;
  auto failing_job = [&] {
    run_in_order<int, int>(
        3, 8, jobs,
        [](int job, Emitter<int>& emit) {
          if (job == 20) throw std::runtime_error("no memory");
          emit(job);
        },
        [&](int) { ++delivered; });
  };
  EXPECT_THROW(failing_job(), std::runtime_error);
  EXPECT_EQ(delivered, 20);  // every job before the failing one
}

// ---- Sweeps --------------------------------------------------------------------------

struct Collected final : SweepSink<IvPoint> {
  std::vector<std::string> events;
  std::vector<IvPoint> points;
  void sweep_begins(int k) override { events.push_back("begin " + std::to_string(k)); }
  void point(const IvPoint& p) override {
    events.push_back("point " + std::to_string(p.sweep));
    points.push_back(p);
  }
  void sweep_ends(int k) override { events.push_back("end " + std::to_string(k)); }
};

IvRunSettings short_run(IvStart start, double sweeps, int threads) {
  IvRunSettings run;
  run.h = 0.05;
  run.method = IntegrationMethod::adams4;
  run.spans = averaging_spans(5.0, 2.0, run.h);
  run.plan = {0.125, 0.375, 0.125, sweeps, {}};
  run.start = start;
  run.seed = 99;
  run.threads = threads;
  return run;
}

bool same_bits(const std::vector<IvPoint>& a, const std::vector<IvPoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i].I0, &b[i].I0, sizeof(double)) != 0 ||
        std::memcmp(&a[i].v_mean, &b[i].v_mean, sizeof(double)) != 0 ||
        a[i].phi_start != b[i].phi_start || a[i].sweep != b[i].sweep)
      return false;
  return true;
}

// Three sweeps of three points: batches of 4, 4 and 1 across the sweep
// boundaries; the same points, draws and bits on any number of threads.
TEST(SweepThreads, IndependentPointsKeepTheirBitsAndOrderOnAnyNumberOfThreads) {
  const NormalizedParams junction{1.5, 0.0, 0.8, 0.6};
  for (IvStart start : {IvStart::random, IvStart::rest, IvStart::continuous}) {
    Collected one;
    normalized_iv(junction, short_run(start, 3, 1), one);
    for (int threads : {2, 5}) {
      Collected many;
      normalized_iv(junction, short_run(start, 3, threads), many);
      EXPECT_TRUE(same_bits(one.points, many.points)) << threads << " threads";
      EXPECT_EQ(one.events, many.events);
    }
    EXPECT_EQ(one.points.size(), 9u);
  }
}

// A point in a lane of four has the bits it has computed alone.
TEST(SweepThreads, APointInALaneHasTheBitsItHasAlone) {
  const NormalizedParams junction{1.5, 0.0, 0.8, 0.6};
  Collected batch;
  normalized_iv(junction, short_run(IvStart::rest, 3, 1), batch);
  for (const IvPoint& p : batch.points) {
    IvRunSettings alone = short_run(IvStart::rest, 1, 1);
    alone.plan.listed = {p.I0};
    Collected single;
    normalized_iv(junction, alone, single);
    ASSERT_EQ(single.points.size(), 1u);
    EXPECT_EQ(std::memcmp(&single.points[0].v_mean, &p.v_mean, sizeof(double)), 0) << p.I0;
  }
}

TEST(SweepThreads, SweepsWithoutPointsStillOpenAndClose) {
  const NormalizedParams junction{1.5, 0.0, 0.8, 0.6};
  IvRunSettings run = short_run(IvStart::random, 2, 2);
  run.plan = {0.3, 0.1, 0.1, 2, {}};  // I_max < I_min
  Collected events;
  normalized_iv(junction, run, events);
  EXPECT_EQ(events.events, (std::vector<std::string>{"begin 0", "end 0", "begin 1", "end 1"}));
}

}  // namespace
}  // namespace jj
