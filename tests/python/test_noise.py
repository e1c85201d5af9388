"""Thermal noise through jjsim: the noiseless run at gamma = 0, the
refusals, bits across threads, the escape-rate transformation on a known
rate, and the exact overdamped mean voltage in its limits."""

import math

import numpy as np
import pytest

_engine = pytest.importorskip("jjsim._engine")

import jjsim  # noqa: E402
from jjsim import noise  # noqa: E402


@pytest.mark.parametrize("start", ["continuous", "random", "rest"])
def test_gamma_zero_is_the_noiseless_run_bit_for_bit(start):
    kw = dict(start=start, seed=4, t_avg=20.0, t_tr=5.0)
    assert jjsim.iv_normalized(2.0, (0.5, 1.5, 0.25), **kw) == \
        jjsim.iv_normalized(2.0, (0.5, 1.5, 0.25), gamma=0.0, **kw)
    assert jjsim.trace_normalized(2.0, 0.8, t_rec=10.0) == \
        jjsim.trace_normalized(2.0, 0.8, t_rec=10.0, gamma=0)
    strobe = dict(omega1=0.5, i1=0.8, cycles_tr=5, cycles_rec=20)
    assert jjsim.stroboscopic(2.0, 0.3, **strobe) == jjsim.stroboscopic(2.0, 0.3, gamma=0.0, **strobe)
    for carry in (False, True):
        bif = dict(omega1=0.5, i1=0.8, cycles_tr=3, cycles_rec=4, sweeps=2, carry=carry)
        assert jjsim.bifurcation(2.0, (0.1, 0.5, 0.2), **bif) == \
            jjsim.bifurcation(2.0, (0.1, 0.5, 0.2), gamma=0.0, **bif)


def test_noisy_samples_lie_on_the_noisy_trace():
    # The stroboscopic samples are the trace's (trajectory 0 of the seed) every M steps.
    h = 2 * math.pi / (0.5 * 40)
    s = jjsim.stroboscopic(2.0, 0.3, omega1=0.5, i1=0.8, h=h, cycles_tr=3, cycles_rec=5,
                           gamma=0.05, seed=8)
    t = jjsim.trace_normalized(2.0, 0.3, omega1=0.5, i1=0.8, h=h, t_rec=8 * 40 * h, gamma=0.05,
                               seed=8)
    assert s.params["m"] == 40 and len(s.tau) == 6
    assert np.array_equal(s.phi, t.phi[120::40]) and np.array_equal(s.v, t.v[120::40])


def test_noisy_bifurcation_point_k_is_the_section_of_noise_trajectory_k():
    # Point 0 is the stroboscopic section of the seed (trajectory 0, from rest);
    # point 1, at the same current, has noise of its own.
    kw = dict(omega1=0.5, i1=0.8, cycles_tr=3, cycles_rec=5, gamma=0.05, seed=8)
    b = jjsim.bifurcation(2.0, [0.3, 0.3, 0.6], **kw)
    s = jjsim.stroboscopic(2.0, 0.3, **kw)
    assert np.array_equal(b.i0, np.repeat([0.3, 0.3, 0.6], 6)) and b.params["seed"] == 8
    assert np.array_equal(b.v[:6], s.v) and not np.array_equal(b.v[6:12], s.v)


@pytest.mark.parametrize("call, name", [
    (lambda: jjsim.iv_normalized(2.0, [1.0], gamma=0.1, mode="faithful"), "gamma"),
    (lambda: jjsim.trace_normalized(2.0, 1.0, gamma=0.1, mode="faithful"), "gamma"),
    (lambda: jjsim.iv_normalized(2.0, [1.0], gamma=-0.1), "gamma"),
    (lambda: jjsim.bifurcation(2.0, [0.3], omega1=0.5, i1=0.8, gamma=0.1, mode="faithful"),
     "gamma"),
    (lambda: jjsim.bifurcation(2.0, [0.3], omega1=0.5, i1=0.8, gamma=0.1, carry=True), "carry"),
    (lambda: jjsim.iv_normalized(0.01, [1.0], gamma=0.1, h=0.5), "h"),
    (lambda: noise.switching_currents(10, gamma=0.01, ramp_rate=0, n=3), "ramp_rate"),
    (lambda: noise.switching_currents(10, gamma=0.01, ramp_rate=1e-3, n=3, i_start=1.0),
     "i_start"),
    (lambda: noise.switching_currents(10, gamma=0.0, ramp_rate=1e-3, n=3), "gamma"),
])
def test_noise_refusals_name_the_argument(call, name):
    with pytest.raises(ValueError, match=rf"^{name} = "):
        call()


@pytest.mark.parametrize("function, kwargs", [
    (lambda **kw: jjsim.iv_normalized(1.0, (0.6, 1.2, 0.1), t_avg=30.0, t_tr=5.0, gamma=0.05,
                                      **kw), dict(start="random")),
    (lambda **kw: jjsim.iv_normalized(1.0, (0.6, 1.2, 0.1), t_avg=30.0, t_tr=5.0, gamma=0.05,
                                      sweeps=3, sweep="up_down", **kw), {}),
    (lambda **kw: noise.switching_currents(10.0, gamma=0.02, ramp_rate=2e-3, n=67,
                                           i_start=0.6, **kw), {}),
    (lambda **kw: jjsim.bifurcation(2.0, (0.1, 0.5, 0.1), omega1=0.5, i1=0.8, cycles_tr=3,
                                    cycles_rec=4, sweeps=2, gamma=0.05, **kw), {}),
])
def test_a_seed_gives_the_same_bits_on_any_threads_and_is_recorded(function, kwargs):
    one = function(seed=123, threads=1, **kwargs)
    two = function(seed=123, threads=2, **kwargs)
    assert one == two and one.params["seed"] == 123
    assert function(seed=124, threads=2, **kwargs) != one


def test_escape_rate_recovers_a_known_rate():
    # A constant rate G under the ramp r: switching currents i_start + Exp(r / G).
    rng = np.random.default_rng(1)
    G, r = 0.02, 1e-3
    i_sw = 0.5 + rng.exponential(r / G, 200000)
    e = noise.escape_rate(i_sw, ramp_rate=r, bins=40, range=(0.5, 0.7), min_count=1000)
    # Each bin's rate within four of its standard errors, about 1/sqrt(count).
    assert np.all(np.abs(e["rate"] / G - 1) < 4 / np.sqrt(e["counts"]))
    assert len(e["rate"]) == 40
    stats = noise.switching_statistics(np.r_[i_sw, np.nan])
    assert stats["ramps"] == 200001 and stats["switched"] == 200000
    assert stats["mean"] == pytest.approx(0.5 + r / G, rel=1e-2)


@pytest.mark.parametrize("i0, gamma, expected", [
    (3.0, 0.02, math.sqrt(8.0)),  # cold: sqrt(i0^2 - 1), up to O(gamma^2)
    (0.5, 0.02, 0.0),             # cold, below Ic: trapped
    (0.5, 200.0, 0.5),            # hot: ohmic
])
def test_overdamped_mean_voltage_in_its_limits(i0, gamma, expected):
    assert noise.overdamped_mean_voltage(i0, gamma) == pytest.approx(expected, rel=1e-3, abs=1e-9)


def test_overdamped_mean_voltage_converges():
    coarse = noise.overdamped_mean_voltage([0.5, 1.0, 1.5], 0.05, points=512, panels=16)
    fine = noise.overdamped_mean_voltage([0.5, 1.0, 1.5], 0.05, points=2048, panels=64)
    assert np.allclose(coarse, fine, rtol=1e-9)


def test_escape_over_a_top_ending_with_negative_v_is_recorded():
    # Ramp 194 creeps over the top near I0 = 0.8996 (step 79915) and ends that
    # step with v = -4e-4 after the noise kick; a crossing test asking v > 0
    # missed it and reported i_start = 0.5, where the barrier is 17 kT
    # (escape probability ~1e-4 per ramp). No ramp escapes anywhere near there.
    s = noise.switching_currents(4.0, gamma=0.04, ramp_rate=1e-4, n=195, i_start=0.5,
                                 seed=2024)
    assert np.all(s.i_sw > 0.65)
    assert s.i_sw[194] == pytest.approx(0.5 + 1e-4 * 0.05 * 79916, abs=1e-12)


def test_switching_currents_lie_below_ic_and_shift_down_with_temperature():
    cold = noise.switching_currents(10.0, gamma=0.002, ramp_rate=1e-3, n=64, i_start=0.7, seed=1)
    hot = noise.switching_currents(10.0, gamma=0.02, ramp_rate=1e-3, n=64, i_start=0.7, seed=1)
    assert np.all(cold.i_sw < 1.0 + 1e-3 * 0.05)
    assert noise.switching_statistics(hot)["mean"] < noise.switching_statistics(cold)["mean"] - 0.02


# A junction of BetaC = 0.01 (Ic 1 uA, C 0.01 pF) and the temperature of gamma = 1.
_E, _K, _HBAR = 1.602176634e-19, 1.380649e-23, 1.054571817e-34
_IC_A, _C_F = 1e-6, 1e-14
_R_OHM = math.sqrt(0.01 * _HBAR / (2 * _E * _IC_A * _C_F))
_T_GAMMA_1 = _HBAR * _IC_A / (2 * _E * _K)


def test_iv_physical_with_temperature_has_the_overdamped_thermal_voltage():
    # The shunt's Johnson noise 4kT/R is the normalized noise of gamma =
    # 2ekT/(hbar Ic): the nearly overdamped junction's mean voltage is
    # Ambegaokar and Halperin's, within four standard errors and the 1% of
    # the inertia BetaC.
    currents, replicas = [0.5, 1.0, 1.5], 8
    r = jjsim.iv_physical(_IC_A * 1e3, _C_F * 1e12, list(np.repeat(currents, replicas) * _IC_A * 1e3),
                          r_normal=_R_OHM, h=0.002, t_avg=1000, t_tr=10, span_unit="characteristic",
                          voltage_unit="characteristic", current_unit="Ic",
                          temperature_K=_T_GAMMA_1, seed=3)
    assert r.params["gamma"] == pytest.approx(1.0, rel=1e-12)
    assert r.params["seed"] == 3 and r.params["temperature_K"] == _T_GAMMA_1
    v = r.v.reshape(len(currents), replicas)
    exact = noise.overdamped_mean_voltage(currents, 1.0)
    se = v.std(axis=1, ddof=1) / math.sqrt(replicas)
    assert np.all(np.abs(v.mean(axis=1) - exact) < 4 * se + 0.01 * exact)


def test_iv_physical_at_zero_kelvin_is_the_noiseless_run():
    args = (_IC_A * 1e3, _C_F * 1e12, (0.0, 2e-3, 2.5e-4))
    cold = jjsim.iv_physical(*args, r_normal=_R_OHM, seed=1, temperature_K=0)
    plain = jjsim.iv_physical(*args, r_normal=_R_OHM, seed=1)
    assert np.array_equal(cold.v, plain.v) and cold.params == plain.params


@pytest.mark.parametrize("kw", [dict(mode="faithful"), dict(temperature_K=-1.0),
                                dict(law="piecewise", r_subgap=10 * _R_OHM, v_gap_mV=2.8)])
def test_iv_physical_refuses_noise_it_cannot_run(kw):
    kw = dict(dict(temperature_K=4.2), **kw)
    with pytest.raises(ValueError, match="temperature_K"):
        jjsim.iv_physical(_IC_A * 1e3, _C_F * 1e12, [5e-4], r_normal=_R_OHM, **kw)


def test_trace_physical_with_temperature_has_the_voltage_variance_kt_over_c():
    # Equipartition in SI units: the capacitor's <V^2> = kT/C whatever the
    # potential, here a trapped junction of BetaC = 2 at 1 K (gamma 0.042),
    # 80,000 samples half a plasma period apart (about 1% standard error).
    i_c, c = 1e-6, 1e-12
    r_ohm = math.sqrt(2.0 * _HBAR / (2 * _E * i_c * c))
    r = jjsim.trace_physical(i_c * 1e3, c * 1e12, 0.0, r_normal=r_ohm, h=0.05, t_rec=4e4,
                             every=10, temperature_K=1.0, seed=5)
    assert r.params["seed"] == 5 and r.params["method"] == "baoab"
    assert r.params["gamma"] == pytest.approx(2 * _E * _K * 1.0 / (_HBAR * i_c), rel=1e-12)
    assert np.mean((r.v * 1e-3) ** 2) == pytest.approx(_K * 1.0 / c, rel=0.04)
    # The branches as the engine gives them: the resistive current is V/R.
    np.testing.assert_allclose(r.i_r * 1e-3, r.v * 1e-3 / r_ohm, rtol=1e-12, atol=1e-30)


def test_trace_physical_with_temperature_is_the_normalized_noisy_trace_in_its_units():
    # Ic 1 uA, C 0.01 pF, BetaC 0.01: the physical trace is trace_normalized's
    # at gamma = 1 with the same seed, times over sqrt(BetaC), voltages times it.
    r = jjsim.trace_physical(_IC_A * 1e3, _C_F * 1e12, 0.5e-3, r_normal=_R_OHM, h=0.01,
                             t_rec=5, temperature_K=_T_GAMMA_1, seed=9, time_unit="plasma",
                             voltage_unit="plasma", current_unit="Ic")
    beta_c = r.params["beta_c_normal"]
    assert beta_c == pytest.approx(0.01, rel=1e-8)
    root = math.sqrt(beta_c)
    n = jjsim.trace_normalized(beta_c, r.params["i0"], h=0.01 * root, t_rec=5 * root,
                               gamma=r.params["gamma"], seed=9)
    np.testing.assert_allclose(r.t, n.tau / root, rtol=1e-15)
    np.testing.assert_allclose(r.v, n.v * root, rtol=1e-15)
    assert np.array_equal(r.phi, n.phi)


@pytest.mark.parametrize("kw", [dict(mode="faithful"), dict(temperature_K=-1.0),
                                dict(law="piecewise", r_subgap=10 * _R_OHM, v_gap_mV=2.8),
                                dict(t_avg=10.0)])
def test_trace_physical_refuses_noise_it_cannot_run(kw):
    kw = dict(dict(temperature_K=4.2), **kw)
    with pytest.raises(ValueError, match="temperature_K|t_avg"):
        jjsim.trace_physical(_IC_A * 1e3, _C_F * 1e12, 5e-4, r_normal=_R_OHM, **kw)
