"""The simulations' accurate mode against the junction's analytic results,
their continuation and sampling options, and results that do not depend on
the thread count."""

import math

import numpy as np
import pytest

TWO_PI = 2 * math.pi


# ---- Analytic results ---------------------------------------------------------------

@pytest.mark.parametrize("i0", [1.05, 1.2, 2.0, 3.0])
def test_overdamped_mean_voltage_is_sqrt_i0_squared_minus_one(jjsim, i0):
    """Without capacitance <v> = sqrt(I0^2 - 1); a small BetaC shifts it by
    O(BetaC^2). The window is whole periods of the running phase, the mesh
    length below BetaC (the explicit step's stability) and a whole fraction
    of the period, so the shift is the only error left: it falls with
    BetaC^2."""
    v = math.sqrt(i0 * i0 - 1)
    period = TWO_PI / v
    errors = []
    for beta_c in (1e-3, 3e-4):
        steps = math.ceil(period / beta_c)
        r = jjsim.iv_normalized(beta_c, [i0], h=period / steps, t_avg=10 * period,
                                t_tr=3 * period, start="rest")
        errors.append(r.v[0] - v)
    assert abs(errors[0]) <= i0 * 1e-6
    assert 9 < errors[0] / errors[1] < 13  # (1e-3 / 3e-4)^2 = 11.1


@pytest.mark.parametrize("beta_c, omega1, i0_steps", [
    (1, 1, {0.3: 0, 0.6: 0, 1.1: 1, 1.3: 1}),
    (4, 0.5, {0.0: 0, 0.08: 0, 1.0: 2}),
])
def test_mean_voltage_on_a_shapiro_step_is_n_omega1(jjsim, beta_c, omega1, i0_steps):
    """Phase-locked to the drive the phase gains 2 pi n per rf period; over a
    window of whole periods on a mesh dividing the period, <v> = n Omega1 up
    to rounding."""
    period = TWO_PI / omega1
    r = jjsim.iv_normalized(beta_c, list(i0_steps), omega1=omega1, i1=1.0, h=period / 400,
                            t_avg=50 * period, t_tr=50 * period, start="rest")
    for i0, v, n in zip(r.i0, r.v, i0_steps.values()):
        assert abs(v - n * omega1) < 1e-9, f"I0 = {i0}"


@pytest.mark.parametrize("h", [0.02, 0.05])
def test_lyapunov_exponents_sum_to_minus_one_over_beta_c(jjsim, h):
    """The flow contracts areas at the rate 1/BetaC everywhere, chaotic or
    locked: the two exponents add up to -1/BetaC at every bias. Runge-Kutta's
    step contracts them by exp(-h/BetaC) up to O(h^5); the multistep methods'
    do not follow the volume so closely."""
    r = jjsim.lyapunov(4, (0.0, 1.4, 0.2), omega1=0.5, i1=1.0, h=h, cycles_tr=10,
                       cycles_rec=100)
    assert len(r.sum) == 8
    assert np.ptp(r.lyap_phi) > 0.1  # locked and chaotic points alike
    np.testing.assert_allclose(r.sum, -0.25, rtol=0, atol=1e-8)


# BetaC 0.5 locked to the drive (Omega1 0.5, I1 1, I0 0.3): a periodic orbit
# with a negative Lyap(phi), so that fine meshes agree on it.
LOCKED_LYAPUNOV = dict(beta_c=0.5, i0=[0.3], omega1=0.5, i1=1.0, cycles_tr=20, cycles_rec=40)


@pytest.mark.parametrize("method, order, steps_per_period", [
    ("rk4", 4, 128), ("adams3", 3, 128), ("adams4", 4, 128), ("am5", 5, 64), ("am6", 6, 64)])
def test_lyapunov_exponents_converge_at_the_methods_order(jjsim, method, order, steps_per_period):
    """Halving h divides the errors of the sum (against -1/BetaC) and of a
    periodic Lyap(phi) (against Runge-Kutta on a 30 times finer mesh) by
    about 2^order: the multistep methods' history follows the tangent vectors
    through every Gram-Schmidt (with the old vectors' slopes kept, they fell
    to first order, 4% off the sum at h = 0.05). The predictor-corrector pairs
    are measured on coarser meshes, above the rounding floor."""
    period = TWO_PI / LOCKED_LYAPUNOV["omega1"]
    reference = jjsim.lyapunov(**LOCKED_LYAPUNOV, h=period / 4000).lyap_phi[0]
    errors = []
    for n in (steps_per_period, 2 * steps_per_period):
        r = jjsim.lyapunov(**LOCKED_LYAPUNOV, h=period / n, method=method)
        errors.append((abs(r.sum[0] + 2.0), abs(r.lyap_phi[0] - reference)))
    assert errors[0][1] < 1e-3
    for name, coarse, fine in zip(("sum", "Lyap(phi)"), *errors):
        assert math.log2(coarse / fine) > order - 0.3, f"{method} {name}: {coarse:.3g} -> {fine:.3g}"


# ---- Continuation ---------------------------------------------------------------------

# BetaC = 4 without rf: the junction retraps near I0 = 4 / (pi sqrt(BetaC)) = 0.64,
# so at I0 = 0.8 it is at rest when the bias comes from below and running when
# it comes from above. At rest (a stable focus) both exponents are
# -1/(2 BetaC); running, the phase direction is neutral (0) and the other
# takes the whole -1/BetaC.
HYSTERETIC = dict(omega1=1.0, i1=0.0, h=0.05)


@pytest.mark.parametrize("carry, direction, running", [
    (False, "up", False), (False, "down", False), (True, "up", False), (True, "down", True)])
def test_bifurcation_carries_the_state_in_its_direction(jjsim, carry, direction, running):
    r = jjsim.bifurcation(4, (0.7, 1.2, 0.1), cycles_tr=60, cycles_rec=5, carry=carry,
                          direction=direction, **HYSTERETIC)
    order = np.diff(r.i0[np.r_[True, np.diff(r.i0) != 0]])
    assert np.all(order > 0) if direction == "up" else np.all(order < 0)
    at = np.isclose(r.i0, 0.8)
    assert at.sum() > 1
    if running:
        assert np.all(r.v[at] > 0.3)
    else:
        np.testing.assert_allclose(r.v[at], 0, atol=1e-6)


@pytest.mark.parametrize("carry, direction, exponents", [
    (False, "down", (-0.125, -0.125)), (True, "up", (-0.125, -0.125)), (True, "down", (0, -0.25))])
def test_lyapunov_carries_the_state_in_its_direction(jjsim, carry, direction, exponents):
    r = jjsim.lyapunov(4, (0.7, 1.2, 0.1), cycles_tr=60, cycles_rec=200, carry=carry,
                       direction=direction, **HYSTERETIC)
    k = int(np.flatnonzero(np.isclose(r.i0, 0.8))[0])
    assert r.lyap_phi[k] == pytest.approx(exponents[0], abs=0.01)
    assert r.lyap_v[k] == pytest.approx(exponents[1], abs=0.01)


def test_points_from_rest_do_not_depend_on_the_direction(jjsim):
    kwargs = dict(omega1=0.5, i1=1.2, h=0.05, cycles_tr=20, cycles_rec=10, sweeps=2)
    up = jjsim.lyapunov(4, (0.1, 0.5, 0.1), **kwargs)
    down = jjsim.lyapunov(4, (0.1, 0.5, 0.1), direction="down", **kwargs)
    for sweep in (0, 1):
        mine, theirs = up.sweep == sweep, down.sweep == sweep
        np.testing.assert_array_equal(up.i0[mine], down.i0[theirs][::-1])
        np.testing.assert_array_equal(up.lyap_phi[mine], down.lyap_phi[theirs][::-1])


# ---- The default method ---------------------------------------------------------------

@pytest.mark.parametrize("beta_c, kwargs, method", [
    (1.0, dict(sweep="up_down"), "adams4"),         # continuous, h = 0.05 <= 0.15 BetaC
    (0.3, {}, "rk4"),                               # 0.05 > 0.15 * 0.3: beyond half Adams IV's bound
    (1.0, dict(h=0.2), "rk4"),
    (1.0, dict(start="rest"), "rk4"),               # independent points on lanes
    (1.0, dict(mode="faithful"), "rk4"),            # the programs' default
    (1.0, dict(method="am6"), "am6"),               # given, kept
])
def test_a_continuous_sweep_takes_the_cheapest_stable_method(jjsim, beta_c, kwargs, method):
    r = jjsim.iv_normalized(beta_c, (0.0, 1.5, 0.1), **kwargs)
    assert r.params["method"] == method
    if method == "adams4":
        # as accurate as Runge-Kutta at a tenth of the mesh, the hysteresis included
        fine = jjsim.iv_normalized(beta_c, (0.0, 1.5, 0.1), sweep="up_down", method="rk4",
                                   h=0.005)
        np.testing.assert_allclose(r.v, fine.v, rtol=0, atol=1e-4)


def test_the_physical_sweep_takes_its_bound_from_the_smaller_resistance(jjsim):
    """Piecewise law, R_subgap 10 Ohm, R_normal 1 Ohm: BetaC_normal 3.04 (1 mA,
    1 pF), whose sqrt 1.74 makes 0.15 sqrt(BetaC) = 0.26: h = 0.05 is inside."""
    kwargs = dict(law="piecewise", r_subgap=10, v_gap_mV=1, r_normal=1)
    assert jjsim.iv_physical(1, 1, (0, 1, 0.5), **kwargs).params["method"] == "adams4"
    assert jjsim.iv_physical(1, 1, (0, 1, 0.5), h=0.3, **kwargs).params["method"] == "rk4"


# ---- Sampling of traces -------------------------------------------------------------

def _thinned(full, every, mode):
    """full[::every], and in the accurate mode the last sample too."""
    kept = full[::every]
    if mode == "accurate" and (len(full) - 1) % every != 0:
        kept = np.append(kept, full[-1])
    return kept


@pytest.mark.parametrize("mode", ["accurate", "faithful"])
@pytest.mark.parametrize("every", [2, 7, 200, 201])
def test_every_keeps_one_sample_in_every(jjsim, mode, every):
    """Accurate traces hold the start and the end of the recording whatever
    ``every``; faithful ones the program's rows, one in every."""
    normalized = dict(omega1=0.7, i1=0.9, h=0.05, t_rec=10, mode=mode)
    full = jjsim.trace_normalized(2, 0.5, **normalized)
    thin = jjsim.trace_normalized(2, 0.5, every=every, **normalized)
    for name in ("tau", "phi", "v", "phi_mod"):
        np.testing.assert_array_equal(getattr(thin, name), _thinned(getattr(full, name), every,
                                                                    mode))
    physical = dict(law="piecewise", r_subgap=200, r_normal=20, v_gap_mV=2.8, f_rf_GHz=60,
                    i_rf_mA=0.05, h=0.05, t_rec=10, t_avg=20, t_tr=5, mode=mode)
    full = jjsim.trace_physical(0.1, 1, 0.12, **physical)
    thin = jjsim.trace_physical(0.1, 1, 0.12, every=every, **physical)
    for name in ("t", "i", "phi", "v", "i_s", "i_r", "i_c"):
        np.testing.assert_array_equal(getattr(thin, name), _thinned(getattr(full, name), every,
                                                                    mode))
    assert thin.mean_v == full.mean_v


@pytest.mark.parametrize("method", ["rk4", "am6"])
def test_an_accurate_trace_runs_from_its_start_to_its_end(jjsim, method):
    """The first sample is the start, the last the end of the recording, and
    every sample's currents are those of its own state: i_s = sin(phi) and
    i_c = (i - i_r) - i_s is the capacitive current dv/dtau."""
    r = jjsim.trace_normalized(2, 0.5, h=0.05, t_rec=10, phi0=0.3, v0=0.1, method=method)
    assert (r.tau[0], r.phi[0], r.v[0]) == (0.0, 0.3, 0.1)
    assert len(r.tau) == 201 and r.tau[-1] == 200 * 0.05
    p = jjsim.trace_physical(0.1, 1, 0.12, r_normal=20, h=0.01, t_rec=10, phi0=0.3, v0_mV=0.01,
                             method=method, time_unit="plasma", voltage_unit="plasma",
                             current_unit="Ic")
    assert (p.t[0], p.phi[0]) == (0.0, 0.3)
    assert p.v[0] == 0.01 / p.params["v_plasma"] and p.t[-1] == 1000 * 0.01
    np.testing.assert_allclose(p.i_s, np.sin(p.phi), rtol=0, atol=1e-15)  # within a rounding
    np.testing.assert_array_equal(p.i, p.params["i0"])
    # dv/dtau by fourth-order central differences of the samples
    dv = (p.v[:-4] - 8 * p.v[1:-3] + 8 * p.v[3:-1] - p.v[4:]) / (12 * 0.01)
    np.testing.assert_allclose(p.i_c[2:-2], dv, rtol=0, atol=1e-6)


def test_a_random_start_is_the_first_drawn_by_the_seed(jjsim):
    """A seeded random start is reproduced, recorded in params, and is the
    first start the same seed gives an IV sweep."""
    iv = jjsim.iv_normalized(2, [0.5, 0.6], t_avg=1, t_tr=0, start="random", seed=11)
    rf = dict(omega1=0.7, i1=0.9, cycles_tr=0, cycles_rec=3, start="random", seed=11)
    strobe, again = (jjsim.stroboscopic(2, 0.5, **rf) for _ in range(2))
    assert (strobe.phi[0], strobe.v[0]) == (iv.phi0[0], iv.v0[0])
    assert strobe.phi.tobytes() == again.phi.tobytes()
    assert (strobe.params["phi0"], strobe.params["v0"], strobe.params["seed"]) == (
        iv.phi0[0], iv.v0[0], 11)
    trace = jjsim.trace_physical(0.1, 1, 0.12, r_normal=20, t_rec=1, start="random", seed=11,
                                 voltage_unit="mV")
    # the programs read the drawn value as millivolts
    assert (trace.phi[0], trace.v[0], trace.params["v0_mV"]) == (iv.phi0[0], iv.v0[0], iv.v0[0])
    unseeded = jjsim.stroboscopic(2, 0.5, **{**rf, "seed": None})
    assert 0 <= unseeded.params["seed"] < 2**32


@pytest.mark.parametrize("unit, per_second", [("s", 1.0), ("ns", 1e9), ("ps", 1e12)])
def test_spans_in_seconds_are_the_spans_in_plasma_units(jjsim, unit, per_second):
    """Spans given in s, ns or ps are the same mesh steps as in 1/omega_p,
    and params holds them in 1/omega_p."""
    junction = dict(r_normal=20, f_rf_GHz=60, i_rf_mA=0.05)
    plasma = jjsim.trace_physical(0.1, 1, 0.12, h=0.05, t_rec=30, t_avg=20, t_tr=5,
                                  time_unit="s", **junction)
    seconds = per_second / plasma.params["omega_p"]
    given = jjsim.trace_physical(0.1, 1, 0.12, h=0.05 * seconds, t_rec=30 * seconds,
                                 t_avg=20 * seconds, t_tr=5 * seconds, span_unit=unit,
                                 time_unit="s", **junction)
    for name in ("n_rec", "n_avg", "n_tr"):
        assert given.params[name] == plasma.params[name]
    assert given.params["h"] == pytest.approx(0.05, rel=1e-15)
    np.testing.assert_allclose(given.t, plasma.t, rtol=1e-13)
    np.testing.assert_allclose(given.v, plasma.v, rtol=1e-9, atol=1e-12)
    iv = jjsim.iv_physical(0.1, 1, [0.12], t_avg=20 * seconds, t_tr=5 * seconds,
                           h=0.05 * seconds, span_unit=unit, **junction)
    assert (iv.params["n_avg"], iv.params["n_tr"]) == (400, 100)


@pytest.mark.parametrize("entries, undefined", [
    (dict(r_normal=20), {"beta_c_subgap", "v_gap", "v_depth", "omega_rf", "omega1", "i1"}),
    (dict(law="piecewise", r_normal=20, r_subgap=200, v_gap_mV=2.8, f_rf_GHz=60),
     {"omega_c", "v_depth"}),
    (dict(law="continuous", r_normal=20, r_subgap=200, v_gap_mV=2.8, v_depth_mV=0.1),
     {"omega_c", "omega_rf", "omega1", "i1"}),
])
def test_quantities_a_junction_does_not_define_are_none(jjsim, entries, undefined):
    derived = jjsim.physical_params(0.1, 1, **entries)
    assert {k for k, x in derived.items() if x is None} == undefined
    assert all(x > 0 for k, x in derived.items()
               if x is not None and k not in ("i0", "i1", "v_gap"))
    iv = jjsim.iv_physical(0.1, 1, [0.1], t_avg=1, t_tr=0, **entries)
    assert iv.params["i0"] is None and iv.params["omega_p"] == derived["omega_p"]


def test_stroboscopic_samples_lie_on_the_trace(jjsim):
    """On a mesh dividing the rf period the section is the trace's state
    every M steps, M the steps of a period, from the start on."""
    omega1, steps = 0.7, 40
    h = TWO_PI / omega1 / steps
    strobe = jjsim.stroboscopic(2, 0.5, omega1=omega1, i1=0.9, h=h, cycles_tr=0, cycles_rec=5,
                                phi0=0.3, v0=0.1)
    trace = jjsim.trace_normalized(2, 0.5, omega1=omega1, i1=0.9, h=h, t_rec=5 * steps * h,
                                   phi0=0.3, v0=0.1)
    assert strobe.params["m"] == steps
    assert (strobe.phi[0], strobe.v[0]) == (0.3, 0.1)
    np.testing.assert_array_equal(strobe.phi, trace.phi[::steps])
    np.testing.assert_array_equal(strobe.v, trace.v[::steps])
    np.testing.assert_allclose(strobe.tau, trace.tau[::steps], rtol=1e-15)


# ---- Threads ------------------------------------------------------------------------

THREADED = [
    pytest.param("iv_normalized", (2, (0.0, 1.2, 0.1)),
                 dict(omega1=0.6, i1=0.8, t_avg=20, t_tr=10, start="random", sweeps=3, seed=7),
                 id="iv-random-three-sweeps"),
    pytest.param("iv_normalized", (3, (0.5, 1.5, 0.25)),
                 dict(t_avg=20, t_tr=5, sweep="up_down", sweeps=2), id="iv-continuous-interleaved"),
    pytest.param("iv_normalized", (1, [1.1]), dict(t_avg=20, t_tr=5, start="rest"),
                 id="iv-one-point"),
    pytest.param("iv_normalized", (4, (0.0, 0.2, 0.1)),
                 dict(omega1=0.5, i1=1, t_avg=20, t_tr=5, start="rest", sweeps=5),
                 id="iv-sweeps-shorter-than-lanes"),
    pytest.param("iv_physical", (0.3, 0.7, (0, 0.6, 0.1)),
                 dict(law="continuous", v_depth_mV=0.07, v_gap_mV=0.4, r_subgap=3.3,
                      r_normal=2.5037, f_rf_GHz=121.08, i_rf_mA=0.45, t_avg=20, t_tr=5,
                      start="random", sweeps=2, seed=3),
                 id="iv-physical-random"),
    pytest.param("bifurcation", (4, (1.0, 1.3, 0.1)),
                 dict(omega1=0.5, i1=1, cycles_tr=10, cycles_rec=5, sweeps=3), id="bifurcation"),
    pytest.param("bifurcation", (4, (1.0, 1.3, 0.1)),
                 dict(omega1=0.5, i1=1, cycles_tr=10, cycles_rec=5, sweeps=2, carry=True,
                      direction="down"),
                 id="bifurcation-carried"),
    pytest.param("lyapunov", (4, [0.5, 1.1]),
                 dict(omega1=0.5, i1=1, cycles_tr=5, cycles_rec=10), id="lyapunov-two-points"),
    pytest.param("lyapunov", (4, (0.2, 0.4, 0.1)),
                 dict(omega1=0.5, i1=1, cycles_tr=5, cycles_rec=10, sweeps=3, carry=True),
                 id="lyapunov-carried-three-sweeps"),
]


@pytest.mark.parametrize("mode", ["accurate", "faithful"])
@pytest.mark.parametrize("function, args, kwargs", THREADED)
def test_the_thread_count_changes_no_bit(jjsim, function, args, kwargs, mode):
    run = getattr(jjsim, function)
    one, *more = (run(*args, mode=mode, threads=n, **kwargs) for n in (1, 2, 3))
    for other in more:
        for name in one._names:
            mine, theirs = getattr(one, name), getattr(other, name)
            if isinstance(mine, np.ndarray):
                assert mine.tobytes() == theirs.tobytes(), name


def _forked_run(jjsim, queue):
    queue.put(jjsim.iv_normalized(4, (0.0, 2.0, 0.05), start="rest", threads=2).v)


def test_a_forked_process_computes_on_threads_as_its_parent(jjsim):
    """The engine keeps its worker threads between calls; fork() copies the
    calling thread alone, so a child forked after a threaded call (what
    multiprocessing does by default on Linux) must start its own, not wait
    for its parent's forever."""
    import multiprocessing
    here = jjsim.iv_normalized(4, (0.0, 2.0, 0.05), start="rest", threads=2).v
    context = multiprocessing.get_context("fork")
    queue = context.Queue()
    child = context.Process(target=_forked_run, args=(jjsim, queue))
    child.start()
    try:
        there = queue.get(timeout=60)
    finally:
        child.join(10)
        if child.is_alive():
            child.kill()
    assert there.tobytes() == here.tobytes()
    assert child.exitcode == 0


# ---- Progress -----------------------------------------------------------------------

@pytest.mark.parametrize("function, args, kwargs", [
    ("iv_normalized", (4, (0.0, 1.5, 0.05)), dict(t_avg=400, t_tr=100, threads=2)),
    ("lyapunov", (4, (0.0, 1.0, 0.1)), dict(omega1=0.5, i1=1, cycles_rec=40)),
    ("trace_physical", (0.1, 1, 0.12), dict(r_normal=20, t_rec=20000, every=100)),
])
def test_progress_reports_rising_fractions_ending_at_one(jjsim, function, args, kwargs):
    fractions = []
    getattr(jjsim, function)(*args, progress=fractions.append, **kwargs)
    assert fractions[-1] == 1.0
    assert all(0 <= a <= b <= 1 for a, b in zip(fractions, fractions[1:]))
