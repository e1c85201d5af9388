// The questions on the current sweeps, and the console side of a sweep run:
// the time stamp and number of every sweep, its comment block in the file,
// the progress line.
#pragma once

#include "data_file.hpp"
#include "dialogue.hpp"
#include "progress.hpp"
#include "sweep_sink.hpp"
#include "sweeps.hpp"

#include <functional>

namespace jj {

// "-- Parametri caratteristica --", `unit_line`, then the lowest and highest
// current and the step, typed in units in which the critical current is
// `critical_current` (1 when typed in units of Ic) and kept in units of Ic.
void ask_current_range(Dialogue& dialogue, SweepPlan& plan, const char* unit_line,
                       double critical_current = 1.0);

// "-- Parametri Sweep di corrente --" and the number of sweeps.
void ask_sweep_count(Dialogue& dialogue, SweepPlan& plan);

// What a sweep program prints around its points: at the start of every sweep
// its time stamp and number on the console and its four-line comment block
// in the file (`column_titles` is the fourth line); after every point the
// progress line and a flush of the file, so that a long run keeps what it has
// computed and a full disk stops it early.
class SweepReport {
 public:
  SweepReport(Dialogue& console, DataFile& file, const char* column_titles,
              const SweepPlan& plan, int passes);
  void sweep_begins(int index);
  void point_done(int sweep_index, double I0);
  void finish();

 private:
  Dialogue& console_;
  DataFile& file_;
  const char* column_titles_;
  ProgressLine line_;
  int sweeps_;
  double expected_points_;
  double done_points_ = 0;
};

// The sink of a sweep program whose points are one line each: `write_line`
// writes a point's line, the report does the rest.
template <class Point>
class PointLines final : public SweepSink<Point> {
 public:
  using WriteLine = std::function<void(DataFile&, const Point&)>;
  PointLines(Dialogue& console, DataFile& file, const char* column_titles, const SweepPlan& plan,
             int passes, WriteLine write_line)
      : file_(file),
        report_(console, file, column_titles, plan, passes),
        write_line_(std::move(write_line)) {}
  void sweep_begins(int index) override { report_.sweep_begins(index); }
  void point(const Point& p) override {
    write_line_(file_, p);
    report_.point_done(p.sweep, p.I0);
  }
  void finish() { report_.finish(); }

 private:
  DataFile& file_;
  SweepReport report_;
  WriteLine write_line_;
};

}  // namespace jj
