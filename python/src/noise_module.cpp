// The noisy runs of jjsim._engine (engine/noisy_runs.hpp). Each takes one
// record of settings by field name, already checked by jjsim, and releases
// the GIL while it computes.
#include "noise_module.hpp"

#include "noisy_runs.hpp"
#include "rf_sampling.hpp"
#include "voltage_average.hpp"
#include "watched_run.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace py = pybind11;

namespace jj {
namespace {

// One template serves every element type used below.
template <class T>
py::array_t<T> to_array(const std::vector<T>& values) {
  py::array_t<T> array(py::ssize_t(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Ctrl-C and progress(fraction): watched_run.hpp.
using Beat = Heartbeat;

// Reads one key and casts it to T; a missing key or a value of the wrong type raises a Python
// error. It must be called with the GIL held.
template <class T>
T get(const py::dict& d, const char* name) {
  return d[name].cast<T>();
}

// The positional order matters: the fields are beta_c, then the bias taken from i0_initial, then
// i1 and omega1.
NormalizedParams junction_of(const py::dict& s) {
  return NormalizedParams{get<double>(s, "beta_c"), get<double>(s, "i0_initial"),
                          get<double>(s, "i1"), get<double>(s, "omega1")};
}

struct Points final : SweepSink<IvPoint> {
  std::vector<int> sweep, direction;
  std::vector<double> I0, v, phi0, v0;
  Beat& beat;
  explicit Points(Beat& b) : beat(b) {}
  // Same columns and progress by points as the IV collector of the engine module; it runs with the
  // GIL released.
  void point(const IvPoint& p) override {
    sweep.push_back(p.sweep);
    direction.push_back(p.direction == SweepDirection::up ? 1 : -1);
    I0.push_back(p.I0);
    v.push_back(p.v_mean);
    phi0.push_back(p.phi_start);
    v0.push_back(p.v_start);
    beat.advance(double(I0.size()));
  }
};

// settings: beta_c, omega1, i1, i0_initial, gamma, noise_seed, h, t_avg,
// t_tr, i_min, i_max, di, sweeps, listed, start, sweep_mode, seed, threads.
py::dict noisy_iv(const py::dict& s, py::object progress) {
  // The settings are assembled from the dict rather than from an IvRequest, and the bookkeeping is
  // always accurate here.
  IvRunSettings run;
  run.h = get<double>(s, "h");
  // The spans are rounded to whole mesh steps with the same h the run uses.
  run.spans = averaging_spans(get<double>(s, "t_avg"), get<double>(s, "t_tr"), run.h);
  // sweeps is read as a double, together with the listed currents.
  run.plan = SweepPlan{get<double>(s, "i_min"), get<double>(s, "i_max"), get<double>(s, "di"),
                       get<double>(s, "sweeps"), get<std::vector<double>>(s, "listed")};
  run.start = IvStart(get<int>(s, "start"));
  run.sweep_mode = IvSweepMode(get<int>(s, "sweep_mode"));
  run.seed = get<unsigned>(s, "seed");
  run.bookkeeping = Bookkeeping::accurate;
  run.threads = get<int>(s, "threads");
  const int passes = run.sweep_mode == IvSweepMode::up_and_down ? 2 : 1;
  // No steps_per_unit is given, so progress comes from points alone.
  Beat beat(std::move(progress), expected_points(run.plan, passes));
  Points points(beat);
  // Read from the dict while the GIL is held.
  const NormalizedParams junction = junction_of(s);
  const double gamma = get<double>(s, "gamma");
  const auto noise_seed = get<std::uint32_t>(s, "noise_seed");
  beat.run([&] { noisy_normalized_iv(junction, gamma, noise_seed, run, points); });
  beat.finish();
  py::dict d;
  d["sweep"] = to_array(points.sweep);
  d["direction"] = to_array(points.direction);
  d["i0"] = to_array(points.I0);
  d["v"] = to_array(points.v);
  d["phi0"] = to_array(points.phi0);
  d["v0"] = to_array(points.v0);
  d["n_avg"] = run.spans.N_avg;
  d["n_tr"] = run.spans.N_tr;
  return d;
}

struct Samples final : TrajectorySink<TraceSample> {
  std::vector<double> tau, phi, v;
  Beat& beat;
  explicit Samples(Beat& b) : beat(b) {}
  void sample(const TraceSample& s) override {
    tau.push_back(s.tau);
    phi.push_back(s.y[0]);
    v.push_back(s.y[1]);
  }
  void reached(double t) override { beat.advance(t); }
};

// settings: beta_c, omega1, i1, i0_initial (the bias), gamma, noise_seed, h,
// n_rec, every, phi0, v0.
py::dict noisy_trace(const py::dict& s, py::object progress) {
  TraceSettings run;
  run.h = get<double>(s, "h");
  // The span is given directly in steps, and the time total follows from it: n_rec = 1000 with h =
  // 0.01 gives T_rec = 10 as the progress total.
  run.N_rec = get<int>(s, "n_rec");
  run.T_rec = run.N_rec * run.h;
  run.every = get<int>(s, "every");
  // Noisy traces always use accurate bookkeeping.
  run.bookkeeping = Bookkeeping::accurate;
  Beat beat(std::move(progress), run.T_rec);
  Samples samples(beat);
  const NormalizedParams junction = junction_of(s);
  const double gamma = get<double>(s, "gamma");
  const auto noise_seed = get<std::uint32_t>(s, "noise_seed");
  // The initial phase and voltage, read while the GIL is still held.
  const JunctionState start{get<double>(s, "phi0"), get<double>(s, "v0")};
  beat.run([&] { noisy_normalized_trace(junction, gamma, noise_seed, start, run, samples); });
  beat.finish();
  py::dict d;
  d["tau"] = to_array(samples.tau);
  d["phi"] = to_array(samples.phi);
  d["v"] = to_array(samples.v);
  return d;
}

struct Strobes final : TrajectorySink<StrobeSample> {
  std::vector<double> tau, phi, v;
  Beat& beat;
  explicit Strobes(Beat& b) : beat(b) {}
  void sample(const StrobeSample& s) override {
    tau.push_back(s.tau);
    phi.push_back(s.y[0]);
    v.push_back(s.y[1]);
  }
  void reached(double t) override { beat.advance(t); }
};

// settings: beta_c, omega1, i1, i0_initial (the bias), gamma, noise_seed, h,
// cycles_tr, cycles_rec, phi0, v0, trajectory (its number: 0 for a section,
// k for point k of a bifurcation diagram).
py::dict noisy_stroboscopic(const py::dict& s, py::object progress) {
  const double h = get<double>(s, "h");
  // The rf period comes from omega1. rf_recording turns the cycle counts into spans with that
  // period and h.
  const RfRecording rf = rf_recording(get<int>(s, "cycles_tr"), get<int>(s, "cycles_rec"),
                                      rf_period(get<double>(s, "omega1")), h);
  Beat beat(std::move(progress), rf.T_tr + rf.T_rec);
  Strobes samples(beat);
  const NormalizedParams junction = junction_of(s);
  const double gamma = get<double>(s, "gamma");
  const auto noise_seed = get<std::uint32_t>(s, "noise_seed");
  // A 64-bit trajectory number is handed to the engine with the noise seed.
  const auto trajectory = get<std::uint64_t>(s, "trajectory");
  const JunctionState start{get<double>(s, "phi0"), get<double>(s, "v0")};
  beat.run([&] {
    noisy_normalized_stroboscopic(junction, gamma, noise_seed, trajectory, start, h, rf, samples);
  });
  beat.finish();
  py::dict d;
  d["tau"] = to_array(samples.tau);
  d["phi"] = to_array(samples.phi);
  d["v"] = to_array(samples.v);
  d["m"] = rf.M;
  d["n_rec"] = rf.N_rec;
  d["n_tr"] = rf.N_tr;
  return d;
}

struct Switches final : SwitchingSink {
  std::vector<double> i_sw;
  Beat& beat;
  explicit Switches(Beat& b) : beat(b) {}
  void event(const SwitchingEvent& e) override {
    i_sw.push_back(e.i_sw);
    // Progress counts the switching events recorded so far, against the requested count n.
    beat.advance(double(i_sw.size()));
  }
};

// settings: beta_c, gamma, h, seed, ramp, i_start, i_stop, v_switch,
// t_meter, n, threads.
py::array_t<double> switching(const py::dict& s, py::object progress) {
  // Only the switching settings and beta_c are read; the other junction fields are passed as zero.
  SwitchingSettings run;
  run.gamma = get<double>(s, "gamma");
  run.h = get<double>(s, "h");
  run.seed = get<std::uint32_t>(s, "seed");
  run.ramp = get<double>(s, "ramp");
  run.i_start = get<double>(s, "i_start");
  run.i_stop = get<double>(s, "i_stop");
  run.v_switch = get<double>(s, "v_switch");
  run.t_meter = get<double>(s, "t_meter");
  run.count = get<std::uint64_t>(s, "n");
  run.threads = get<int>(s, "threads");
  // The progress total is the number of ramps requested.
  Beat beat(std::move(progress), double(run.count));
  Switches got(beat);
  const NormalizedParams junction{get<double>(s, "beta_c"), 0.0, 0.0, 0.0};
  beat.run([&] { switching_ramps(junction, run, got); });
  beat.finish();
  // Returns a bare array of switching currents, one per recorded event, not a dict.
  return to_array(got.i_sw);
}

}  // namespace

// Called from the engine module's definition to register the four noisy runs under these names.
void add_noise_runs(py::module_& m) {
  m.def("noisy_iv", &noisy_iv);
  m.def("noisy_trace", &noisy_trace);
  m.def("noisy_stroboscopic", &noisy_stroboscopic);
  m.def("switching", &switching);
}

}  // namespace jj
