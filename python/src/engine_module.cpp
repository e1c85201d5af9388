// jjsim._engine: the engine's runs for Python. Every run releases the GIL
// while it computes; its results come back as numpy arrays. The keyword
// interface, the argument checks and the units live in jjsim/simulate.py:
// these functions take the engine's own records, already checked.
#include "iv_sweeps.hpp"
#include "noise_module.hpp"
#include "parallel.hpp"
#include "physical_model.hpp"
#include "random_start.hpp"
#include "rf_sweeps.hpp"
#include "sweeps.hpp"
#include "time_loop.hpp"
#include "trajectories.hpp"
#include "voltage_average.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace py = pybind11;
using namespace jj;

namespace {

py::array_t<double> to_array(const std::vector<double>& values) {
  py::array_t<double> array(py::ssize_t(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::array_t<int> to_array(const std::vector<int>& values) {
  py::array_t<int> array(py::ssize_t(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Calls progress(fraction) at most four times a second, and lets Ctrl-C stop
// the run: both need the GIL, taken only then.
class Heartbeat {
 public:
  Heartbeat(py::object progress, double total) : progress_(std::move(progress)), total_(total) {}
  void advance(double done) {
    if (++calls_ % 64 != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    beat(done);
  }
  void finish() {
    if (!progress_.is_none()) {
      py::gil_scoped_acquire gil;
      progress_(1.0);
    }
  }

 private:
  void beat(double done) {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!progress_.is_none() && total_ > 0) progress_(std::min(done / total_, 1.0));
  }
  py::object progress_;
  double total_;
  unsigned long calls_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

SweepPlan plan_of(double i_min, double i_max, double di, double sweeps,
                  std::vector<double> listed) {
  SweepPlan plan{i_min, i_max, di, sweeps, std::move(listed)};
  return plan;
}

Bookkeeping bookkeeping_of(bool accurate) {
  return accurate ? Bookkeeping::accurate : Bookkeeping::faithful;
}

// ---- IV sweeps ------------------------------------------------------------------

struct IvCollector final : SweepSink<IvPoint> {
  std::vector<int> sweep, direction;
  std::vector<double> I0, v, phi0, v0;
  Heartbeat& heartbeat;
  explicit IvCollector(Heartbeat& h) : heartbeat(h) {}
  void point(const IvPoint& p) override {
    sweep.push_back(p.sweep);
    direction.push_back(p.direction == SweepDirection::up ? 1 : -1);
    I0.push_back(p.I0);
    v.push_back(p.v_mean);
    phi0.push_back(p.phi_start);
    v0.push_back(p.v_start);
    heartbeat.advance(double(I0.size()));
  }
  py::dict arrays() const {
    py::dict d;
    d["sweep"] = to_array(sweep);
    d["direction"] = to_array(direction);
    d["i0"] = to_array(I0);
    d["v"] = to_array(v);
    d["phi0"] = to_array(phi0);
    d["v0"] = to_array(v0);
    return d;
  }
};

IvRunSettings iv_settings(double h, int method, int start_depth, double t_avg, double t_tr,
                          SweepPlan plan, int start, int sweep_mode, unsigned seed, bool accurate,
                          int threads) {
  IvRunSettings run;
  run.h = h;
  run.method = IntegrationMethod(method);
  run.start_depth = start_depth;
  run.spans = averaging_spans(t_avg, t_tr, h);
  run.plan = std::move(plan);
  run.start = IvStart(start);
  run.sweep_mode = IvSweepMode(sweep_mode);
  run.seed = seed;
  run.bookkeeping = bookkeeping_of(accurate);
  run.threads = threads;
  return run;
}

template <class Params, class Run>
py::dict iv_run(const Params& junction, IvRunSettings run, py::object progress, Run&& engine_run) {
  const int passes = run.sweep_mode == IvSweepMode::up_and_down ? 2 : 1;
  Heartbeat heartbeat(std::move(progress), expected_points(run.plan, passes));
  IvCollector points(heartbeat);
  {
    py::gil_scoped_release release;
    engine_run(junction, run, points);
  }
  heartbeat.finish();
  py::dict d = points.arrays();
  d["n_avg"] = run.spans.N_avg;
  d["n_tr"] = run.spans.N_tr;
  return d;
}

py::dict normalized_iv_run(double beta_c, double omega1, double i1, double i0_initial, double h,
                           int method, int start_depth, double t_avg, double t_tr, double i_min,
                           double i_max, double di, double sweeps, std::vector<double> listed,
                           int start, int sweep_mode, unsigned seed, bool accurate, int threads,
                           py::object progress) {
  const NormalizedParams junction{beta_c, i0_initial, i1, omega1};
  return iv_run(junction,
                iv_settings(h, method, start_depth, t_avg, t_tr,
                            plan_of(i_min, i_max, di, sweeps, std::move(listed)), start,
                            sweep_mode, seed, accurate, threads),
                std::move(progress), normalized_iv);
}

// ---- Physical model ---------------------------------------------------------------

PhysicalEntries entries_of(const py::dict& e) {
  PhysicalEntries x;
  x.I_c = e["i_c"].cast<double>();
  x.C = e["c"].cast<double>();
  x.law = ResistanceLaw(e["law"].cast<int>());
  x.R_normal = e["r_normal"].cast<double>();
  x.R_subgap = e["r_subgap"].cast<double>();
  x.V_gap = e["v_gap"].cast<double>();
  x.V_depth = e["v_depth"].cast<double>();
  x.I_dc = e["i_dc"].cast<double>();
  x.rf_on = e["rf_on"].cast<int>();
  x.f_rf = e["f_rf"].cast<double>();
  x.I_rf = e["i_rf"].cast<double>();
  return x;
}

PhysicalParams params_of(const py::dict& entries, bool codata) {
  return physical_params(entries_of(entries), codata ? codata_constants : program_constants);
}

py::dict derived(const py::dict& entries, bool codata) {
  const PhysicalParams p = params_of(entries, codata);
  py::dict d;
  d["omega_p"] = p.omega_p;
  d["omega_c"] = p.omega_c;
  d["beta_c_normal"] = p.BetaC_normal;
  d["beta_c_subgap"] = p.BetaC_subgap;
  d["v_plasma"] = p.V_plasma;
  d["v_gap"] = p.v_gap;
  d["v_depth"] = p.v_depth;
  d["i0"] = p.I0;
  d["omega_rf"] = p.omega_rf;
  d["omega1"] = p.Omega1;
  d["i1"] = p.I1;
  return d;
}

py::dict physical_iv_run(const py::dict& entries, bool codata, double h, int method,
                         int start_depth, double t_avg, double t_tr, double i_min, double i_max,
                         double di, double sweeps, std::vector<double> listed, int start,
                         int sweep_mode, unsigned seed, bool accurate, int threads,
                         py::object progress) {
  const PhysicalParams junction = params_of(entries, codata);
  return iv_run(junction,
                iv_settings(h, method, start_depth, t_avg, t_tr,
                            plan_of(i_min, i_max, di, sweeps, std::move(listed)), start,
                            sweep_mode, seed, accurate, threads),
                std::move(progress), physical_iv);
}

// ---- Trajectories -----------------------------------------------------------------

// Writes a trace's samples straight into numpy arrays of the length the
// engine announces: a trace at the size cap is held once, not grown in
// vectors and copied. The currents only for the physical model.
struct TraceCollector final : TrajectorySink<TraceSample> {
  py::ssize_t size, written = 0;
  py::array_t<double> tau, phi, v, i, is, ir;
  double *tau_, *phi_, *v_, *i_ = nullptr, *is_ = nullptr, *ir_ = nullptr;
  Heartbeat& heartbeat;
  TraceCollector(Heartbeat& h, long long samples, bool currents)
      : size(py::ssize_t(samples)), tau(size), phi(size), v(size), heartbeat(h) {
    tau_ = tau.mutable_data();
    phi_ = phi.mutable_data();
    v_ = v.mutable_data();
    if (currents) {
      i = py::array_t<double>(size);
      is = py::array_t<double>(size);
      ir = py::array_t<double>(size);
      i_ = i.mutable_data();
      is_ = is.mutable_data();
      ir_ = ir.mutable_data();
    }
  }
  void sample(const TraceSample& s) override {
    const py::ssize_t k = written++;
    if (k >= size) return;  // refused after the run
    tau_[k] = s.tau;
    phi_[k] = s.y[0];
    v_[k] = s.y[1];
    if (i_ != nullptr) {
      i_[k] = s.currents.i;
      is_[k] = s.currents.is;
      ir_[k] = s.currents.ir;
    }
  }
  void reached(double t) override { heartbeat.advance(t); }
};

TraceSettings trace_settings(double h, int method, int start_depth, double t_rec,
                             bool averaging, double t_avg, double t_tr, int every, bool accurate) {
  TraceSettings run;
  run.h = h;
  run.method = IntegrationMethod(method);
  run.start_depth = start_depth;
  run.N_rec = span_to_steps(t_rec, h);
  run.T_rec = run.N_rec * h;
  run.averaging = averaging;
  // The run ends with the window: a window ending before the recording
  // would cut the trace, so it is stretched to the recording's end.
  if (!averaging || t_tr + t_avg < t_rec) t_avg = t_rec - t_tr;
  run.N_avg = span_to_steps(t_avg, h);
  run.T_avg = run.N_avg * h;
  run.N_tr = span_to_steps(t_tr, h);
  run.T_tr = run.N_tr * h;
  run.T_end = (run.N_tr + run.N_avg) * h;
  run.every = every;
  run.bookkeeping = bookkeeping_of(accurate);
  return run;
}

template <class Params, class Run>
py::dict trace_run(const Params& junction, JunctionState start, const TraceSettings& run,
                   bool currents, py::object progress, Run&& engine_run) {
  Heartbeat heartbeat(std::move(progress), run.averaging ? run.T_end : run.T_rec);
  TraceCollector samples(heartbeat, trace_sample_count(run), currents);
  double mean = 0;
  {
    py::gil_scoped_release release;
    mean = engine_run(junction, start, run, samples);
  }
  if (samples.written != samples.size) throw std::logic_error("trace_sample_count");
  heartbeat.finish();
  py::dict d;
  d["tau"] = samples.tau;
  d["phi"] = samples.phi;
  d["v"] = samples.v;
  if (currents) {
    d["i"] = samples.i;
    d["i_s"] = samples.is;
    d["i_r"] = samples.ir;
  }
  d["mean_v"] = mean;
  d["n_rec"] = run.N_rec;
  d["n_avg"] = run.N_avg;
  d["n_tr"] = run.N_tr;
  return d;
}

py::dict normalized_trace_run(double beta_c, double i0, double omega1, double i1, double h,
                              int method, int start_depth, double t_rec, bool averaging,
                              double t_avg, double t_tr, double phi0, double v0, int every,
                              bool accurate, py::object progress) {
  const NormalizedParams junction{beta_c, i0, i1, omega1};
  return trace_run(junction, JunctionState{phi0, v0},
                   trace_settings(h, method, start_depth, t_rec, averaging, t_avg, t_tr, every,
                                  accurate),
                   false, std::move(progress), normalized_trace);
}

py::dict physical_trace_run(const py::dict& entries, bool codata, double h, int method,
                            int start_depth, double t_rec, bool averaging, double t_avg,
                            double t_tr, double phi0, double v0, int every, bool accurate,
                            py::object progress) {
  const PhysicalParams junction = params_of(entries, codata);
  return trace_run(junction, JunctionState{phi0, v0},
                   trace_settings(h, method, start_depth, t_rec, averaging, t_avg, t_tr, every,
                                  accurate),
                   true, std::move(progress), physical_trace);
}

struct StrobeCollector final : TrajectorySink<StrobeSample> {
  std::vector<double> tau, phi, v;
  Heartbeat& heartbeat;
  explicit StrobeCollector(Heartbeat& h) : heartbeat(h) {}
  void sample(const StrobeSample& s) override {
    tau.push_back(s.tau);
    phi.push_back(s.y[0]);
    v.push_back(s.y[1]);
  }
  void reached(double t) override { heartbeat.advance(t); }
};

py::dict stroboscopic_run(double beta_c, double i0, double omega1, double i1, double h,
                          int method, int start_depth, int cycles_tr, int cycles_rec, double phi0,
                          double v0, bool accurate, py::object progress) {
  const NormalizedParams junction{beta_c, i0, i1, omega1};
  StroboscopicSettings run;
  run.h = h;
  run.method = IntegrationMethod(method);
  run.start_depth = start_depth;
  run.rf = rf_recording(cycles_tr, cycles_rec, rf_period(omega1), h);
  run.bookkeeping = bookkeeping_of(accurate);
  Heartbeat heartbeat(std::move(progress), run.rf.T_tr + run.rf.T_rec);
  StrobeCollector samples(heartbeat);
  {
    py::gil_scoped_release release;
    stroboscopic(junction, JunctionState{phi0, v0}, run, samples);
  }
  heartbeat.finish();
  py::dict d;
  d["tau"] = to_array(samples.tau);
  d["phi"] = to_array(samples.phi);
  d["v"] = to_array(samples.v);
  d["m"] = run.rf.M;
  d["n_rec"] = run.rf.N_rec;
  d["n_tr"] = run.rf.N_tr;
  return d;
}

// ---- Sweeps sampled per rf period ----------------------------------------------------

SampledSweepSettings sampled_settings(double omega1, double h, int method, int start_depth,
                                      int cycles_tr, int cycles_rec, SweepPlan plan,
                                      bool accurate, int threads, bool carry, bool down) {
  SampledSweepSettings run;
  run.h = h;
  run.method = IntegrationMethod(method);
  run.start_depth = start_depth;
  run.rf = rf_recording(cycles_tr, cycles_rec, rf_period(omega1), h);
  run.plan = std::move(plan);
  run.bookkeeping = bookkeeping_of(accurate);
  run.threads = threads;
  run.carry = carry;
  run.direction = down ? SweepDirection::down : SweepDirection::up;
  return run;
}

struct BifurcationCollector final : SweepSink<BifurcationSample> {
  std::vector<int> sweep;
  std::vector<double> I0, v;
  Heartbeat& heartbeat;
  double points = 0;
  explicit BifurcationCollector(Heartbeat& h) : heartbeat(h) {}
  void point(const BifurcationSample& s) override {
    if (I0.empty() || s.I0 != I0.back()) points += 1;
    sweep.push_back(s.sweep);
    I0.push_back(s.I0);
    v.push_back(s.v);
    heartbeat.advance(points);
  }
  py::dict arrays() const {
    py::dict d;
    d["sweep"] = to_array(sweep);
    d["i0"] = to_array(I0);
    d["v"] = to_array(v);
    return d;
  }
};

struct LyapunovCollector final : SweepSink<LyapunovPoint> {
  std::vector<int> sweep;
  std::vector<double> I0, a, b;
  Heartbeat& heartbeat;
  explicit LyapunovCollector(Heartbeat& h) : heartbeat(h) {}
  void point(const LyapunovPoint& p) override {
    sweep.push_back(p.sweep);
    I0.push_back(p.I0);
    a.push_back(p.lyap_phi);
    b.push_back(p.lyap_v);
    heartbeat.advance(double(I0.size()));
  }
  py::dict arrays() const {
    py::dict d;
    d["sweep"] = to_array(sweep);
    d["i0"] = to_array(I0);
    d["lyap_phi"] = to_array(a);
    d["lyap_v"] = to_array(b);
    return d;
  }
};

// A sweep sampled per rf period, run by `engine_run` into a Collector with
// the GIL released: its arrays, M and the spans in mesh steps.
template <class Collector, class Run>
py::dict sampled_sweep_run(Run&& engine_run, double beta_c, double omega1, double i1, double h,
                           int method, int start_depth, int cycles_tr, int cycles_rec,
                           double i_min, double i_max, double di, double sweeps,
                           std::vector<double> listed, bool accurate, int threads, bool carry,
                           bool down, py::object progress) {
  const NormalizedParams junction{beta_c, 0.0, i1, omega1};
  const SampledSweepSettings run =
      sampled_settings(omega1, h, method, start_depth, cycles_tr, cycles_rec,
                       plan_of(i_min, i_max, di, sweeps, std::move(listed)), accurate, threads,
                       carry, down);
  Heartbeat heartbeat(std::move(progress), expected_points(run.plan, 1));
  Collector collected(heartbeat);
  {
    py::gil_scoped_release release;
    engine_run(junction, run, collected);
  }
  heartbeat.finish();
  py::dict d = collected.arrays();
  d["m"] = run.rf.M;
  d["n_rec"] = run.rf.N_rec;
  d["n_tr"] = run.rf.N_tr;
  return d;
}

template <class Collector, class Run>
auto sampled_sweep(Run engine_run) {
  return [engine_run](double beta_c, double omega1, double i1, double h, int method,
                      int start_depth, int cycles_tr, int cycles_rec, double i_min, double i_max,
                      double di, double sweeps, std::vector<double> listed, bool accurate,
                      int threads, bool carry, bool down, py::object progress) {
    return sampled_sweep_run<Collector>(engine_run, beta_c, omega1, i1, h, method, start_depth,
                                        cycles_tr, cycles_rec, i_min, i_max, di, sweeps,
                                        std::move(listed), accurate, threads, carry, down,
                                        std::move(progress));
  };
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
  m.doc() = "The junction engine's runs; use the keyword functions of jjsim instead.";
  m.def("default_threads", &default_thread_count);
  add_noise_runs(m);
  m.def("normalized_iv", &normalized_iv_run);
  m.def("physical_iv", &physical_iv_run);
  m.def("physical_params", &derived);
  m.def("normalized_trace", &normalized_trace_run);
  m.def("physical_trace", &physical_trace_run);
  m.def("stroboscopic", &stroboscopic_run);
  m.def("bifurcation", sampled_sweep<BifurcationCollector>(&bifurcation));
  m.def("lyapunov", sampled_sweep<LyapunovCollector>(&lyapunov));
  // The refusals the programs use, each None or a Refusal that jjsim words.
  py::enum_<Quantity>(m, "Quantity")
      .value("mesh_length", Quantity::mesh_length)
      .value("rf_frequency", Quantity::rf_frequency)
      .value("cycles_tr", Quantity::cycles_tr)
      .value("cycles_rec", Quantity::cycles_rec)
      .value("averaging_span", Quantity::averaging_span)
      .value("transient_span", Quantity::transient_span)
      .value("recording_span", Quantity::recording_span)
      .value("current", Quantity::current)
      .value("current_step", Quantity::current_step)
      .value("sweep_count", Quantity::sweep_count);
  py::enum_<Rule>(m, "Rule")
      .value("positive_finite", Rule::positive_finite)
      .value("finite", Rule::finite)
      .value("finite_rf_period", Rule::finite_rf_period)
      .value("steps_per_rf_period", Rule::steps_per_rf_period)
      .value("whole_steps", Rule::whole_steps)
      .value("tau_advances", Rule::tau_advances)
      .value("at_most", Rule::at_most)
      .value("advances_every_sum", Rule::advances_every_sum)
      .value("positive_count", Rule::positive_count)
      .value("not_below", Rule::not_below)
      .value("holds_a_step", Rule::holds_a_step);
  py::class_<Refusal>(m, "Refusal")
      .def_readonly("quantity", &Refusal::quantity)
      .def_readonly("rule", &Refusal::rule)
      .def_property_readonly("numbers", [](const Refusal& r) {
        return py::make_tuple(r.numbers[0], r.numbers[1]);
      });
  m.def("check_mesh_length", &check_mesh_length);
  m.def("check_rf_frequency", &check_rf_frequency);
  m.def("check_steps_per_rf_period", &check_steps_per_rf_period);
  m.def("check_rf_cycles", &check_rf_cycles);
  m.def("check_averaging_span", &check_averaging_span);
  m.def("check_transient_span", &check_transient_span);
  m.def("check_current_step", &check_current_step);
  m.def("check_sweep_count", &check_sweep_count);
  m.def("span_fits_int", &span_fits_int);
  m.def("span_to_steps", &span_to_steps);
  m.def("addition_advances", &addition_advances);
  m.def("rf_period", &rf_period);
  // The programs' random start drawn from a seed: (phase, value).
  m.def("random_start", [](unsigned seed) {
    const RandomStart s = StartDraws(seed).start();
    return py::make_tuple(s.phase, s.value);
  });
}
