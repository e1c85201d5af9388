// jjsim._engine: the engine's runs for Python. Every run releases the GIL
// while it computes; its results come back as numpy arrays. The keyword
// interface, the argument checks and the units live in jjsim/simulate.py:
// these functions take the engine's own records, already checked.
#include "iv_sweeps.hpp"
#include "noise_module.hpp"
#include "parallel.hpp"
#include "physical_model.hpp"
#include "run_requests.hpp"
#include "random_start.hpp"
#include "rf_sweeps.hpp"
#include "sweeps.hpp"
#include "time_loop.hpp"
#include "trajectories.hpp"
#include "voltage_average.hpp"
#include "voltage_bound.hpp"
#include "watched_run.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace py = pybind11;
using namespace jj;

namespace {

// Allocates a one-dimensional numpy array of the vector's length and copies every element into it,
// so the array owns its data and the vector can be dropped afterwards; an empty vector gives a
// zero-length array.
py::array_t<double> to_array(const std::vector<double>& values) {
  py::array_t<double> array(py::ssize_t(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// The int counterpart of the copy above, used for the sweep indices and the ±1 directions.
py::array_t<int> to_array(const std::vector<int>& values) {
  py::array_t<int> array(py::ssize_t(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// ---- IV sweeps ------------------------------------------------------------------

struct IvCollector final : SweepSink<IvPoint> {
  // Parallel columns, one entry per point in the order the engine reports them: index k of every
  // vector belongs to the same point.
  std::vector<int> sweep, direction;
  std::vector<double> I0, v, phi0, v0;
  Heartbeat& heartbeat;
  explicit IvCollector(Heartbeat& h) : heartbeat(h) {}
  void point(const IvPoint& p) override {
    sweep.push_back(p.sweep);
    // The direction is stored as +1 for up and −1 for down, so it fits in an int column beside the
    // sweep index.
    direction.push_back(p.direction == SweepDirection::up ? 1 : -1);
    I0.push_back(p.I0);
    v.push_back(p.v_mean);
    phi0.push_back(p.phi_start);
    v0.push_back(p.v_start);
    // Progress is counted in points delivered: after the fifth point this reports 5.0, which the
    // Heartbeat divides by the expected total. Only this atomic store and the vectors are touched
    // here, because point() runs while the GIL is released.
    heartbeat.advance(double(I0.size()));
  }
  // Called after the run, with the GIL held again, to copy each column into a numpy array under
  // the key names jjsim reads.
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

// Shared by both junction models. An up-and-down sweep expects twice the plan's points, and each
// point costs N_tr + N_avg + 1 mesh steps. For example, N_tr = 1000 and N_avg = 2000 give 3001
// steps a point, and 20 expected points give 60,020 steps in all, which lets the Heartbeat measure
// progress by steps as well as by points.
template <class Params, class Run>
py::dict iv_run(const Params& junction, IvRunSettings run, py::object progress, Run&& engine_run) {
  const int passes = run.sweep_mode == IvSweepMode::up_and_down ? 2 : 1;
  Heartbeat heartbeat(std::move(progress), expected_points(run.plan, passes),
                      double(run.spans.N_tr) + run.spans.N_avg + 1);
  IvCollector points(heartbeat);
  // The engine runs inside heartbeat.run with the GIL released. run() rethrows a failure or a
  // Ctrl-C, so finish() below reports 1.0 only for a run that returned.
  heartbeat.run([&] { engine_run(junction, run, points); });
  heartbeat.finish();
  py::dict d = points.arrays();
  // The spans in whole mesh steps, as settings_of rounded them, so the caller sees the spans
  // actually run.
  d["n_avg"] = run.spans.N_avg;
  d["n_tr"] = run.spans.N_tr;
  return d;
}

// settings_of turns the checked request into the engine's run settings; the engine function is
// passed to iv_run as the callable.
py::dict normalized_iv_run(const NormalizedParams& junction, const IvRequest& request,
                           py::object progress) {
  return iv_run(junction, settings_of(request), std::move(progress), normalized_iv);
}

// ---- Physical model ---------------------------------------------------------------

PhysicalEntries entries_of(const py::dict& e) {
  // Each key is read and cast on its own, so a missing key or a value of the wrong type raises a
  // Python error before any computation starts.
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
  // The codata flag chooses between the two constant tables used to turn the entries into model
  // parameters.
  return physical_params(entries_of(entries), codata ? codata_constants : program_constants);
}

py::dict derived(const py::dict& entries, bool codata) {
  // Converts the entries with the chosen constants and returns the derived quantities as a dict
  // keyed by jjsim's names; damping_scale is computed from the same parameters.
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
  d["damping_scale"] = damping_scale(p);
  return d;
}

Verdict entries_refused(const py::dict& entries, bool codata) {
  // Returns the check's Verdict instead of throwing, so jjsim can word any refusal itself.
  return check(entries_of(entries), codata ? codata_constants : program_constants);
}

py::dict physical_iv_run(const py::dict& entries, bool codata, const IvRequest& request,
                         py::object progress) {
  // The same IV path as the normalized model, with parameters built from the dict entries first.
  return iv_run(params_of(entries, codata), settings_of(request), std::move(progress),
                physical_iv);
}

// ---- Trajectories -----------------------------------------------------------------

// Writes a trace's samples straight into numpy arrays of the length the
// engine announces: a trace at the size cap is held once, not grown in
// vectors and copied. The currents only for the physical model.
struct TraceCollector final : TrajectorySink<TraceSample> {
  // size is the sample count the engine announces. written counts every sample() call, including
  // any past size, so the run can be checked against the announcement afterwards.
  py::ssize_t size, written = 0;
  py::array_t<double> tau, phi, v, i, is, ir;
  // Raw pointers are taken once here, while the GIL is held, so sample() can write without
  // touching Python objects. The three current pointers stay null unless currents were asked for.
  double *tau_, *phi_, *v_, *i_ = nullptr, *is_ = nullptr, *ir_ = nullptr;
  Heartbeat& heartbeat;
  TraceCollector(Heartbeat& h, long long samples, bool currents)
      : size(py::ssize_t(samples)), tau(size), phi(size), v(size), heartbeat(h) {
    tau_ = tau.mutable_data();
    phi_ = phi.mutable_data();
    v_ = v.mutable_data();
    if (currents) {
      // The current arrays are allocated only for runs that record currents.
      i = py::array_t<double>(size);
      is = py::array_t<double>(size);
      ir = py::array_t<double>(size);
      i_ = i.mutable_data();
      is_ = is.mutable_data();
      ir_ = ir.mutable_data();
    }
  }
  void sample(const TraceSample& s) override {
    // written is incremented before the bound test, so an overshoot is still counted and caught by
    // the check in trace_run.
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
  // Trace progress is measured in simulated time, the unit of the Heartbeat's total.
  void reached(double t) override { heartbeat.advance(t); }
};

template <class Params, class Run>
py::dict trace_run(const Params& junction, JunctionState start, const TraceSettings& run,
                   bool currents, py::object progress, Run&& engine_run) {
  // The total is T_end when averaging and T_rec otherwise, in time units. steps_per_unit is left
  // at 0, so only reached() drives the fraction.
  Heartbeat heartbeat(std::move(progress), run.averaging ? run.T_end : run.T_rec);
  // The collector's arrays are sized from trace_sample_count before the run, so the engine's
  // samples must match that count exactly.
  TraceCollector samples(heartbeat, trace_sample_count(run), currents);
  double mean = 0;
  heartbeat.run([&] { mean = engine_run(junction, start, run, samples); });
  // A shortfall would leave the tail of each array unwritten, and an overshoot has been dropped;
  // either way the run is refused. This check comes before finish(), so progress never reaches 1.0
  // for such a run.
  if (samples.written != samples.size) throw std::logic_error("trace_sample_count");
  heartbeat.finish();
  py::dict d;
  // The preallocated arrays are placed in the dict as they are, with no further copy.
  d["tau"] = samples.tau;
  d["phi"] = samples.phi;
  d["v"] = samples.v;
  if (currents) {
    d["i"] = samples.i;
    d["i_s"] = samples.is;
    d["i_r"] = samples.ir;
  }
  // mean_v is the value the engine call returned.
  d["mean_v"] = mean;
  d["n_rec"] = run.N_rec;
  d["n_avg"] = run.N_avg;
  d["n_tr"] = run.N_tr;
  return d;
}

// Normalized traces carry no currents.
py::dict normalized_trace_run(const NormalizedParams& junction, JunctionState start,
                              const TraceRequest& request, py::object progress) {
  return trace_run(junction, start, settings_of(request), false, std::move(progress),
                   normalized_trace);
}

py::dict physical_trace_run(const py::dict& entries, bool codata, JunctionState start,
                            const TraceRequest& request, py::object progress) {
  // Physical traces also record the three currents.
  return trace_run(params_of(entries, codata), start, settings_of(request), true,
                   std::move(progress), physical_trace);
}

struct StrobeCollector final : TrajectorySink<StrobeSample> {
  // The number of strobe samples is not announced in advance, so these vectors grow and are copied
  // into arrays at the end.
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

py::dict stroboscopic_run(const NormalizedParams& junction, JunctionState start,
                          const RfRequest& request, py::object progress) {
  // The settings are derived with the junction's Omega1, which fixes the rf period. Progress is
  // measured in time across the transient and recording spans.
  const StroboscopicSettings run = stroboscopic_settings_of(request, junction.Omega1);
  Heartbeat heartbeat(std::move(progress), run.rf.T_tr + run.rf.T_rec);
  StrobeCollector samples(heartbeat);
  heartbeat.run([&] { stroboscopic(junction, start, run, samples); });
  heartbeat.finish();
  py::dict d;
  d["tau"] = to_array(samples.tau);
  d["phi"] = to_array(samples.phi);
  d["v"] = to_array(samples.v);
  // m is the rf recording's M as derived in the settings, returned with the spans in mesh steps.
  d["m"] = run.rf.M;
  d["n_rec"] = run.rf.N_rec;
  d["n_tr"] = run.rf.N_tr;
  return d;
}

// ---- Sweeps sampled per rf period ----------------------------------------------------

struct BifurcationCollector final : SweepSink<BifurcationSample> {
  // Several samples can share one I0, so progress counts distinct currents rather than samples.
  std::vector<int> sweep;
  std::vector<double> I0, v;
  Heartbeat& heartbeat;
  double points = 0;
  explicit BifurcationCollector(Heartbeat& h) : heartbeat(h) {}
  void point(const BifurcationSample& s) override {
    // A new point starts whenever I0 differs from the previous sample's. For samples at 0.1, 0.1,
    // 0.1, 0.2, points goes 1, 1, 1, 2.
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
  // a and b hold the two exponents, returned as lyap_phi and lyap_v.
  std::vector<double> I0, a, b, v_end;
  Heartbeat& heartbeat;
  explicit LyapunovCollector(Heartbeat& h) : heartbeat(h) {}
  void point(const LyapunovPoint& p) override {
    sweep.push_back(p.sweep);
    I0.push_back(p.I0);
    a.push_back(p.lyap_phi);
    b.push_back(p.lyap_v);
    v_end.push_back(p.v_end);
    // One entry per point, so progress is simply the number of points delivered.
    heartbeat.advance(double(I0.size()));
  }
  py::dict arrays() const {
    py::dict d;
    d["sweep"] = to_array(sweep);
    d["i0"] = to_array(I0);
    d["lyap_phi"] = to_array(a);
    d["lyap_v"] = to_array(b);
    d["v_end"] = to_array(v_end);
    return d;
  }
};

// A sweep sampled per rf period, run by `engine_run` into a Collector with
// the GIL released: its arrays, M and the spans in mesh steps.
template <class Collector, class Run>
py::dict sampled_sweep_run(Run&& engine_run, const NormalizedParams& junction,
                           const RfRequest& request, py::object progress) {
  // The settings are derived with Omega1, as for the stroboscopic run. There is a single pass, and
  // each point costs N_tr + N_rec + 1 mesh steps.
  const SampledSweepSettings run = sweep_settings_of(request, junction.Omega1);
  Heartbeat heartbeat(std::move(progress), expected_points(run.plan, 1),
                      double(run.rf.N_tr) + run.rf.N_rec + 1);
  Collector collected(heartbeat);
  heartbeat.run([&] { engine_run(junction, run, collected); });
  heartbeat.finish();
  py::dict d = collected.arrays();
  d["m"] = run.rf.M;
  d["n_rec"] = run.rf.N_rec;
  d["n_tr"] = run.rf.N_tr;
  return d;
}

template <class Collector, class Run>
auto sampled_sweep(Run engine_run) {
  return [engine_run](const NormalizedParams& junction, const RfRequest& request,
                      py::object progress) {
    return sampled_sweep_run<Collector>(engine_run, junction, request, std::move(progress));
  };
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
  // The enums and record classes are registered before the functions that take them, so pybind11
  // can convert their arguments.
  m.doc() = "The junction engine's runs; use the keyword functions of jjsim instead.";
  // The refusals, each None or a Refusal that jjsim words.
  py::enum_<Quantity>(m, "Quantity")
      .value("beta_c", Quantity::beta_c)
      .value("rf_amplitude", Quantity::rf_amplitude)
      .value("mesh_length", Quantity::mesh_length)
      .value("rf_frequency", Quantity::rf_frequency)
      .value("cycles_tr", Quantity::cycles_tr)
      .value("cycles_rec", Quantity::cycles_rec)
      .value("averaging_span", Quantity::averaging_span)
      .value("transient_span", Quantity::transient_span)
      .value("recording_span", Quantity::recording_span)
      .value("current", Quantity::current)
      .value("current_step", Quantity::current_step)
      .value("sweep_count", Quantity::sweep_count)
      .value("critical_current", Quantity::critical_current)
      .value("capacitance", Quantity::capacitance)
      .value("gap_width", Quantity::gap_width)
      .value("gap_voltage", Quantity::gap_voltage)
      .value("subgap_resistance", Quantity::subgap_resistance)
      .value("normal_resistance", Quantity::normal_resistance)
      .value("bias_mA", Quantity::bias_mA)
      .value("rf_frequency_GHz", Quantity::rf_frequency_GHz)
      .value("rf_amplitude_mA", Quantity::rf_amplitude_mA);
  // Each Rule names the condition a refused quantity broke.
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
      .value("holds_a_step", Rule::holds_a_step)
      .value("fits_int", Rule::fits_int)
      .value("stretched_window_steps", Rule::stretched_window_steps)
      .value("run_fits", Rule::run_fits)
      .value("bounded_voltage", Rule::bounded_voltage)
      .value("scales_positive_finite", Rule::scales_positive_finite)
      .value("scales_finite", Rule::scales_finite);
  // numbers is read-only and always returns exactly the two stored values as a tuple.
  py::class_<Refusal>(m, "Refusal")
      .def_readonly("quantity", &Refusal::quantity)
      .def_readonly("rule", &Refusal::rule)
      .def_property_readonly("numbers", [](const Refusal& r) {
        return py::make_tuple(r.numbers[0], r.numbers[1]);
      });

  // The records of a run, filled by field name.
  py::enum_<IntegrationMethod> methods(m, "Method");
  // The enum's names and values come from method_table, so Method and the method_table() rows
  // share one source.
  for (const MethodDescriptor& d : method_table) methods.value(d.key, d.method);
  // The methods' table, one dict per method in the order of their numbers.
  m.def("method_table", [] {
    // Builds a fresh list of dicts on each call; the rows follow method_table's order.
    py::list rows;
    for (const MethodDescriptor& d : method_table) {
      py::dict row;
      row["number"] = int(d.method);
      row["key"] = d.key;
      row["order"] = d.order;
      row["history_rows"] = d.history_rows;
      row["stable_h"] = d.stable_h;
      row["reference"] = d.reference;
      rows.append(row);
    }
    return rows;
  });
  py::enum_<IvStart>(m, "IvStart")
      .value("random", IvStart::random)
      .value("continuous", IvStart::continuous)
      .value("rest", IvStart::rest);
  py::enum_<IvSweepMode>(m, "IvSweepMode")
      .value("up", IvSweepMode::up)
      .value("up_and_down", IvSweepMode::up_and_down);
  py::enum_<SweepDirection>(m, "SweepDirection")
      .value("up", SweepDirection::up)
      .value("down", SweepDirection::down);
  // Exposes the normalized parameters under lowercase names; each field can be written from
  // Python.
  py::class_<NormalizedParams>(m, "Junction")
      .def(py::init<>())
      .def_readwrite("beta_c", &NormalizedParams::BetaC)
      .def_readwrite("i0", &NormalizedParams::I0)
      .def_readwrite("i1", &NormalizedParams::I1)
      .def_readwrite("omega1", &NormalizedParams::Omega1);
  // start_depth is read-only. accurate maps the bool onto Bookkeeping: true gives accurate, false
  // gives faithful.
  py::class_<Integration>(m, "Integration")
      .def(py::init<>())
      .def_readwrite("h", &Integration::h)
      .def_readwrite("method", &Integration::method)
      .def_readonly("start_depth", &Integration::start_depth)
      .def_property(
          "accurate", [](const Integration& i) { return i.bookkeeping == Bookkeeping::accurate; },
          [](Integration& i, bool accurate) {
            i.bookkeeping = accurate ? Bookkeeping::accurate : Bookkeeping::faithful;
          });
  py::class_<SweepPlan>(m, "SweepPlan")
      .def(py::init<>())
      .def_readwrite("i_min", &SweepPlan::I_min)
      .def_readwrite("i_max", &SweepPlan::I_max)
      .def_readwrite("di", &SweepPlan::DeltaI0)
      .def_readwrite("sweeps", &SweepPlan::sweeps)
      .def_readwrite("listed", &SweepPlan::listed);
  py::class_<IvRequest>(m, "IvRequest")
      .def(py::init<>())
      .def_readwrite("integration", &IvRequest::integration)
      .def_readwrite("t_avg", &IvRequest::T_avg)
      .def_readwrite("t_tr", &IvRequest::T_tr)
      .def_readwrite("plan", &IvRequest::plan)
      .def_readwrite("start", &IvRequest::start)
      .def_readwrite("sweep_mode", &IvRequest::sweep_mode)
      .def_readwrite("seed", &IvRequest::seed)
      .def_readwrite("threads", &IvRequest::threads);
  py::class_<TraceRequest>(m, "TraceRequest")
      .def(py::init<>())
      .def_readwrite("integration", &TraceRequest::integration)
      .def_readwrite("t_rec", &TraceRequest::T_rec)
      .def_readwrite("averaging", &TraceRequest::averaging)
      .def_readwrite("t_avg", &TraceRequest::T_avg)
      .def_readwrite("t_tr", &TraceRequest::T_tr)
      .def_readwrite("every", &TraceRequest::every)
      .def_property_readonly("n_rec", [](const TraceRequest& r) { return settings_of(r).N_rec; });
  py::class_<RfRequest>(m, "RfRequest")
      .def(py::init<>())
      .def_readwrite("integration", &RfRequest::integration)
      .def_readwrite("cycles_tr", &RfRequest::cycles_tr)
      .def_readwrite("cycles_rec", &RfRequest::cycles_rec)
      .def_readwrite("plan", &RfRequest::plan)
      .def_readwrite("threads", &RfRequest::threads)
      .def_readwrite("carry", &RfRequest::carry)
      .def_readwrite("direction", &RfRequest::direction);

  // One check per record: every rule of the engine on it, once.
  m.def("check_junction", &check_junction);
  // overload_cast picks the check overload for each record type; the stroboscopic check also takes
  // a double.
  m.def("check_iv", py::overload_cast<const IvRequest&>(&check));
  m.def("check_trace", py::overload_cast<const TraceRequest&>(&check));
  m.def("check_stroboscopic", py::overload_cast<const RfRequest&, double>(&check));
  m.def("check_bifurcation", &check_sweep);
  m.def("check_lyapunov", &check_lyapunov);

  // The engine's rounding of a span to whole mesh steps and its rf period,
  // for the advice jjsim gives on spans.
  m.def("span_to_steps", &span_to_steps);
  // The divergence rule of voltage_bound.hpp: the bound drive and damping
  // give |v|, and the factor beyond it that is divergence.
  m.def("voltage_bound", [](double scale, double I0, double I1, double v0) {
    return voltage_bound(scale, I0, I1, v0);
  });
  m.attr("voltage_bound_margin") = voltage_bound_margin;
  m.def("rf_period", &rf_period);
  m.def("default_threads", &default_thread_count);
  // The noisy runs are registered on this same module.
  add_noise_runs(m);
  m.def("normalized_iv", &normalized_iv_run);
  m.def("physical_iv", &physical_iv_run);
  m.def("physical_params", &derived);
  m.def("check_physical_entries", &entries_refused);
  m.def("normalized_trace", &normalized_trace_run);
  m.def("physical_trace", &physical_trace_run);
  m.def("stroboscopic", &stroboscopic_run);
  // Bifurcation and Lyapunov share sampled_sweep_run and differ only in the collector type and the
  // engine function.
  m.def("bifurcation", sampled_sweep<BifurcationCollector>(&bifurcation));
  m.def("lyapunov", sampled_sweep<LyapunovCollector>(&lyapunov));
  // The programs' random start drawn from a seed: (phase, value).
  m.def("random_start", [](unsigned seed) {
    // A StartDraws seeded with the same value gives the same (phase, value) pair.
    const RandomStart s = StartDraws(seed).start();
    return py::make_tuple(s.phase, s.value);
  });
}
