"""Defaults commensurate with the rf period, the warning on a mesh or window
that is not, and the refusal of runs that left the bound of the flow."""

import math
import warnings

import numpy as np
import pytest

TWO_PI = 6.28318530718
SHAPIRO = dict(omega1=0.8, i1=1.2, start="rest")


def incommensurate(record):
    from jjsim.rf_periods import IncommensurateWarning
    return [str(w.message) for w in record if issubclass(w.category, IncommensurateWarning)]


def test_default_iv_finds_the_shapiro_steps_without_a_warning(jjsim):
    from jjsim import analysis
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        r = jjsim.iv_normalized(0.5, (0, 2.5, 0.01), **SHAPIRO)
        (_, steps), = analysis.steps_of(r)
    assert incommensurate(record) == []
    period = TWO_PI / 0.8
    assert period / r.params["h"] == pytest.approx(round(period / r.params["h"]), abs=1e-9)
    assert r.params["h"] <= 0.05
    assert r.params["n_avg"] * r.params["h"] / period == pytest.approx(13, abs=1e-9)
    assert [s.ratio for s in steps][:4] == [0, 1, 2, 3]
    zero = steps[0]
    assert zero.i_high > 0.6 and zero.max_deviation < 1e-4  # was 0.018 over 100 rad


def test_windows_in_rf_cycles(jjsim):
    r = jjsim.iv_normalized(0.5, [1.0], cycles_avg=7, cycles_tr=3, **SHAPIRO)
    assert r.params["t_avg"] == pytest.approx(7 * TWO_PI / 0.8)
    assert r.params["t_tr"] == pytest.approx(3 * TWO_PI / 0.8)
    p = jjsim.iv_physical(0.1, 1.0, [0.12], r_normal=1.814, f_rf_GHz=87.73, i_rf_mA=0.1,
                          cycles_avg=5)
    assert p.params["n_avg"] * p.params["h"] == pytest.approx(5 * TWO_PI / p.params["omega1"])


@pytest.mark.parametrize("kwargs, name", [
    (dict(cycles_avg=5, t_avg=10.0), "cycles_avg"),
    (dict(cycles_tr=5, t_tr=10.0), "cycles_tr"),
    (dict(cycles_avg=0), "cycles_avg"),
])
def test_a_span_given_twice_or_of_no_cycle_is_refused(jjsim, kwargs, name):
    with pytest.raises(ValueError, match=f"^{name} = "):
        jjsim.iv_normalized(0.5, [1.0], **SHAPIRO, **kwargs)
    with pytest.raises(ValueError, match="^cycles_avg = "):
        jjsim.iv_normalized(0.5, [1.0], cycles_avg=5)  # no rf: no cycle


def test_an_explicit_incommensurate_mesh_is_kept_with_one_warning_the_analysis_repeats(jjsim,
                                                                                      tmp_path):
    from jjsim import analysis
    with pytest.warns(UserWarning) as record:
        r = jjsim.iv_normalized(0.5, (0, 2.5, 0.05), h=0.05, t_avg=100.0, **SHAPIRO)
    (warning,) = incommensurate(record)
    assert r.params["h"] == 0.05
    assert "not whole rf periods" in warning and "cycles_avg=" in warning
    with pytest.warns(UserWarning) as again:
        analysis.steps_of(r)
    assert incommensurate(again) == [warning]
    # The same words on the programs' file of the same run.
    from jjsim.datafile import load
    r.to_datafile(tmp_path / "iv.dat")
    with pytest.warns(UserWarning) as from_file:
        analysis.steps_of(load(tmp_path / "iv.dat"))
    assert incommensurate(from_file) == [warning]


def test_a_physical_trace_warns_of_a_mean_over_part_of_an_rf_period(jjsim):
    # 628.3 plasma units are 99.996 periods of 87.73 GHz: warned, with a fix
    # this function takes (it has no cycles_avg); 100 whole periods are not.
    args = (0.1, 1, 0.12)
    kwargs = dict(r_normal=1.814, f_rf_GHz=87.73, i_rf_mA=0.1, t_tr=200)
    with pytest.warns(UserWarning) as record:
        r = jjsim.trace_physical(*args, h=0.01, t_rec=62.83, t_avg=628.3, **kwargs)
    (warning,) = incommensurate(record)
    assert "not whole rf periods" in warning and "cycles_avg" not in warning
    period = TWO_PI / r.params["omega1"]
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        jjsim.trace_physical(*args, h=period / 628, t_rec=10 * period, t_avg=100 * period,
                             **kwargs)
    assert incommensurate(record) == []


def test_sections_sample_one_rf_phase_by_default(jjsim):
    from jjsim import analysis
    kwargs = dict(omega1=0.3, i1=1.4, cycles_tr=300, cycles_rec=64)
    currents = [0.25, 0.3, 1.1]
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        exact = jjsim.bifurcation(4, currents, **kwargs)
    assert incommensurate(record) == []
    assert [p.period for _, p in analysis.periods_of(exact)] == [2, 1, 4]
    # h = 0.05: 419 steps are 20.95 rad against a period of 20.944.
    with pytest.warns(UserWarning) as record:
        drifting = jjsim.bifurcation(4, currents, h=0.05, **kwargs)
    (warning,) = incommensurate(record)
    assert "does not divide the rf period" in warning and "M = 419" in warning
    with pytest.warns(UserWarning):
        assert [p.period for _, p in analysis.periods_of(drifting)] == [None] * 3
    strobe = jjsim.stroboscopic(4, 0.3, **kwargs)
    np.testing.assert_allclose(np.diff(strobe.tau), TWO_PI / 0.3, rtol=1e-12)


@pytest.mark.parametrize("function, args, kwargs", [
    ("iv_normalized", (1, [1.5]), dict(h=0.4538, method="adams4", t_avg=90.77, t_tr=100,
                                       start="rest")),
    ("iv_normalized", (1, [1.5]), dict(h=2.9, method="rk4", t_avg=90.77, t_tr=100, start="rest")),
    ("iv_physical", (0.1, 1, (0.1, 0.2, 0.05)), dict(r_normal=0.9, h=0.4, method="adams4",
                                                     t_avg=100, t_tr=10)),
    ("trace_normalized", (1, 1.5), dict(h=2.9, t_rec=200)),
    # Exponents 0.54 and -0.09, a chaos that is the mesh's, while v grows to 1e44.
    ("lyapunov", (1, [0.5]), dict(omega1=1, i1=0.5, h=0.8, method="adams3", cycles_tr=20,
                                  cycles_rec=20)),
])
def test_a_run_beyond_the_bound_of_drive_and_damping_is_refused_with_the_mesh_bound(
        jjsim, function, args, kwargs):
    """Finite but diverged (<v> = 1.2e50, 240 against a true 1.38, 5.9e258 mV)."""
    with pytest.raises(ValueError, match=r"^h = .*diverged.*needs h below"):
        getattr(jjsim, function)(*args, **kwargs)


def test_the_bound_leaves_a_true_run_alone(jjsim):
    """Started far above the drive, a junction relaxes: within its start."""
    r = jjsim.trace_normalized(0.5, 0.2, v0=50.0, t_rec=20.0)
    assert abs(r.v).max() <= 50.0
    assert jjsim.iv_normalized(1, [1.5], h=0.1).v[0] == pytest.approx(1.3839, abs=1e-3)
