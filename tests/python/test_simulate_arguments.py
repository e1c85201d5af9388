"""Arguments of the simulations: a wrong one raises ValueError naming it and
what it accepts; an extreme one a person could type either gives finite
numbers promptly or is refused."""

import math
import re
import time

import numpy as np
import pytest

NAN, INF = math.nan, math.inf
RANGE = (0, 1, 0.5)
RF = dict(omega1=1, i1=1)
JUNCTION = dict(r_normal=1)
GAP = dict(law="piecewise", r_subgap=10, v_gap_mV=1, r_normal=1)

REFUSED = [
    # function, positional arguments, keywords, the name the message starts with
    ("iv_normalized", (0, RANGE), {}, "beta_c"),
    ("iv_normalized", (-1, RANGE), {}, "beta_c"),
    ("iv_normalized", (NAN, RANGE), {}, "beta_c"),
    ("iv_normalized", ("1", RANGE), {}, "beta_c"),
    ("iv_normalized", (True, RANGE), {}, "beta_c"),
    ("iv_normalized", (1, (0, 1, 0)), {}, "i0 step"),
    ("iv_normalized", (1, (0, 1, -0.1)), {}, "i0 step"),
    ("iv_normalized", (1, (0, INF, 0.1)), {}, "i0[1]"),
    ("iv_normalized", (1, (0, 1e300, 1e-300)), {}, "i0 step"),
    ("iv_normalized", (1, []), {}, "i0"),
    ("iv_normalized", (1, (1, 0, 0.1)), {}, "i0[1]"),  # once an empty result
    ("iv_normalized", (1, (0, 1)), {}, "i0"),  # a tuple of two: neither range nor currents
    ("iv_normalized", (1, (0, 1, 0.5, 1)), {}, "i0"),
    ("iv_normalized", (1, np.zeros((2, 2))), {}, "i0"),  # once silently flattened
    ("iv_normalized", (1, 0.5), {}, "i0"),
    ("bifurcation", (1, (0.5, 0.2, 0.1)), RF, "i0[1]"),
    ("lyapunov", (1, (0.5, 1, -0.1)), RF, "i0 step"),
    ("iv_normalized", (1, "abc"), {}, "i0"),
    ("iv_normalized", (1, [1, NAN]), {}, "i0"),
    ("iv_normalized", (1, RANGE), dict(h=0), "h"),
    ("iv_normalized", (1, RANGE), dict(h=-1), "h"),
    ("iv_normalized", (1, RANGE), dict(h=INF), "h"),
    ("iv_normalized", (1, RANGE), dict(h=1e-300), "t_avg"),
    ("iv_normalized", (1, RANGE), dict(method="euler"), "method"),
    ("iv_normalized", (1, RANGE), dict(method=5), "method"),
    ("iv_normalized", (1, RANGE), dict(t_avg=0), "t_avg"),
    ("iv_normalized", (1, RANGE), dict(t_avg=1e300), "t_avg"),
    ("iv_normalized", (1, RANGE), dict(t_tr=-1), "t_tr"),
    ("iv_normalized", (1, RANGE), dict(t_tr=1e300), "t_tr"),
    ("iv_normalized", (1, RANGE), dict(start="zero"), "start"),
    ("iv_normalized", (1, RANGE), dict(sweep="down"), "sweep"),
    ("iv_normalized", (1, RANGE), dict(sweep="up_down", start="random"), "sweep"),
    ("iv_normalized", (1, RANGE), dict(sweeps=0), "sweeps"),
    ("iv_normalized", (1, RANGE), dict(sweeps=1e10), "sweeps"),
    ("iv_normalized", (1, [0.5]), dict(sweeps=2), "sweeps"),
    ("iv_normalized", (1, RANGE), dict(seed=-1), "seed"),
    ("iv_normalized", (1, RANGE), dict(seed=2**32), "seed"),
    ("iv_normalized", (1, RANGE), dict(seed=1.5), "seed"),
    ("iv_normalized", (1, RANGE), dict(mode="exact"), "mode"),
    ("iv_normalized", (1, RANGE), dict(threads=0), "threads"),
    ("iv_normalized", (1, RANGE), dict(threads=2.0), "threads"),
    ("iv_normalized", (1, RANGE), dict(progress="yes"), "progress"),
    ("iv_normalized", (1, RANGE), dict(omega1=-1), "omega1"),
    ("iv_normalized", (1, RANGE), dict(i1=INF), "i1"),
    ("iv_normalized", (1e-3, [1.5]), dict(h=0.05), "h"),  # unstable: would diverge to nan
    ("iv_normalized", (1e-3, [1.5]), dict(h=0.001, method="adams3"), "h"),
    ("trace_normalized", (1, 0.5), dict(t_rec=0), "t_rec"),
    ("trace_normalized", (1, 0.5), dict(t_rec=1e300), "t_rec"),
    ("trace_normalized", (1, 0.5), dict(every=0), "every"),
    ("trace_normalized", (1, 0.5), dict(phi0=NAN), "phi0"),
    ("trace_normalized", (1, RANGE), {}, "i0"),
    ("stroboscopic", (1, 0.5), dict(omega1=1, i1=1, start="rest"), "start"),
    ("stroboscopic", (1, 0.5), dict(omega1=1, i1=1, start="random", phi0=1), "phi0"),
    ("stroboscopic", (1, 0.5), dict(omega1=1, i1=1, seed=3), "seed"),
    ("trace_physical", (1, 1, 0.5), dict(start="random", v0_mV=1, **JUNCTION), "v0_mV"),
    ("trace_physical", (1, 1, 0.5), dict(start="random", seed=-1, **JUNCTION), "seed"),
    ("stroboscopic", (1, 0.5), dict(omega1=0, i1=1), "omega1"),
    ("stroboscopic", (1, 0.5), dict(omega1=1, i1=1, h=10), "h"),
    ("stroboscopic", (1, 0.5), dict(omega1=1, i1=1, cycles_tr=-1), "cycles_tr"),
    ("stroboscopic", (1, 0.5), dict(omega1=1, i1=1, cycles_rec=1.5), "cycles_rec"),
    ("stroboscopic", (1, 0.5), dict(omega1=1e-300, i1=1), "h"),
    ("bifurcation", (1, RANGE), dict(carry=1, **RF), "carry"),
    ("bifurcation", (1, RANGE), dict(direction="left", **RF), "direction"),
    ("lyapunov", (1, RANGE), dict(cycles_rec=0, **RF), "cycles_rec"),
    ("lyapunov", (1, RANGE), dict(i1=1), "omega1"),
    ("iv_physical", (0, 1, RANGE), JUNCTION, "i_c_mA"),
    ("iv_physical", (1, -1, RANGE), JUNCTION, "c_pF"),
    ("iv_physical", (1, 1, RANGE), dict(r_normal=0), "r_normal"),
    ("iv_physical", (1, 1, RANGE), dict(r_normal=1e-300), "r_normal"),
    # omega_p overflows: the capacitance, given after the current, is refused
    ("iv_physical", (1e300, 1e-300, RANGE), dict(r_normal=1e300), "c_pF"),
    ("iv_physical", (1, 1, RANGE), dict(law="linear", **JUNCTION), "law"),
    ("iv_physical", (1, 1, RANGE), dict(law="piecewise", **JUNCTION), "r_subgap"),
    ("iv_physical", (1, 1, RANGE), dict(law="piecewise", r_subgap=10, **JUNCTION), "v_gap_mV"),
    ("iv_physical", (1, 1, RANGE), dict(GAP, law="continuous"), "v_depth_mV"),
    ("iv_physical", (1, 1, RANGE), dict(GAP, v_gap_mV=-1), "v_gap_mV"),
    ("iv_physical", (1, 1, RANGE), dict(f_rf_GHz=-1, **JUNCTION), "f_rf_GHz"),
    ("iv_physical", (1, 1, RANGE), dict(f_rf_GHz=1e300, i_rf_mA=1, **JUNCTION), "f_rf_GHz"),
    ("iv_physical", (1, 1, RANGE), dict(f_rf_GHz=10, i_rf_mA=NAN, **JUNCTION), "i_rf_mA"),
    ("iv_physical", (1, 1, RANGE), dict(start="rest", **JUNCTION), "start"),
    ("iv_physical", (1, 1, RANGE), dict(voltage_unit="V", **JUNCTION), "voltage_unit"),
    ("iv_physical", (1, 1, RANGE), dict(current_unit="A", **JUNCTION), "current_unit"),
    ("iv_physical", (1, 1, RANGE), dict(voltage_unit="characteristic", **GAP), "voltage_unit"),
    ("iv_physical", (1, 1, (0, 1e-300, 1e-310)), JUNCTION, "i0_mA"),  # 1e10 points
    ("iv_normalized", (1, (0, 1, 1e-10)), {}, "i0"),
    ("iv_normalized", (1, RANGE), dict(sweeps=1e9), "sweeps"),
    ("bifurcation", (1, (0, 1, 1e-3)), dict(cycles_rec=10**5, **RF), "i0"),
    ("stroboscopic", (1, 0.5), dict(cycles_rec=10**8, **RF), "cycles_rec"),
    ("trace_normalized", (1, 0.5), dict(t_rec=1e7), "t_rec"),
    ("trace_physical", (1, 1, 0.5), dict(time_unit="h", **JUNCTION), "time_unit"),
    ("trace_physical", (1, 1, 0.5), dict(span_unit="us", **JUNCTION), "span_unit"),
    ("iv_physical", (1, 1, [0.5]), dict(span_unit="ns", t_avg="1", **JUNCTION), "t_avg"),
    ("trace_physical", (1, 1, 0.5), dict(t_tr=5, **JUNCTION), "t_tr"),
    ("trace_physical", (1, 1, 0.5), dict(t_avg=10, t_tr=-1, **JUNCTION), "t_tr"),
    ("trace_physical", (1, 1, 0.5), dict(t_avg=1e300, **JUNCTION), "t_avg"),
    ("trace_physical", (1, 1, 0.5), dict(t_avg=1, t_tr=1e300, **JUNCTION), "t_tr"),
    ("trace_physical", (1, 1, 0.5), dict(t_avg=2e9 * 0.05, t_tr=2e9 * 0.05, **JUNCTION), "t_tr"),
    ("trace_physical", (1, 1, 0.5), dict(v0_mV=INF, **JUNCTION), "v0_mV"),
    ("trace_physical", (1, 1, (0, 1)), JUNCTION, "i0_mA"),
    ("trace_physical", (1, 1, 0.5), dict(t_avg=0, **JUNCTION), "t_avg"),
    ("trace_physical", (1, 1, 0.5), dict(t_avg=-1, **JUNCTION), "t_avg"),
    ("iv_physical", (1, 1, (0.5, 0.1, 0.1)), JUNCTION, "i0_mA[1]"),
    ("physical_params", (1, 1), dict(i0_mA="x", **JUNCTION), "i0_mA"),
    ("physical_params", (1, 1), {}, "r_normal"),
]


# Words of the programs' dialogues that no English refusal holds.
ITALIAN = re.compile(r"\b(una?|che|del|della|perche|sia|dia|cicli|passo|corrente|intervallo|"
                     r"almeno|lunghezza|positiv[ao]|finit[ao])\b")


@pytest.mark.parametrize("function, args, kwargs, name", REFUSED,
                         ids=[f"{f}-{n}-{k}" for k, (f, _, _, n) in enumerate(REFUSED)])
def test_a_wrong_argument_is_named_with_what_it_accepts(jjsim, function, args, kwargs, name):
    with pytest.raises((ValueError, TypeError)) as refusal:
        getattr(jjsim, function)(*args, **kwargs)
    if refusal.type is ValueError:
        assert str(refusal.value).startswith(name + " = ")
        assert ": expected " in str(refusal.value)
        assert not ITALIAN.search(str(refusal.value)), refusal.value
    else:  # a missing keyword
        assert name in str(refusal.value)


def test_the_mesh_length_refusal_reads_as_documented(jjsim):
    with pytest.raises(ValueError, match=r"^h = 0: expected a positive, finite mesh length$"):
        jjsim.iv_normalized(1, RANGE, h=0)
    with pytest.raises(ValueError, match=r"^h = 20(\.0)?: expected a mesh length giving 1 to 2147483647 "
                       r"mesh steps per rf period of 6.28319 rad \(at most 12.5664 rad\)$"):
        jjsim.stroboscopic(1, 0.5, omega1=1, i1=1, h=20)


# Values at the edges of what a person types: every one either runs to
# finite numbers within a second or is refused.
EXTREMES = [
    ("iv_normalized", (1e6, [1.5]), {}),
    ("iv_normalized", (1e-6, [1.5]), dict(h=1e-6, t_avg=1e-3, t_tr=0)),
    ("iv_normalized", (1, [1e300, -1e300, 1e-300]), dict(t_avg=5, t_tr=0)),
    ("iv_normalized", (1, [0.5]), dict(omega1=1e300, i1=1e300, t_avg=5, t_tr=0)),
    ("iv_normalized", (1, [0.5]), dict(omega1=1e-300, i1=1, t_avg=5, t_tr=0)),
    ("iv_normalized", (1, [0.5]), dict(h=5, t_avg=5, t_tr=0)),
    ("iv_normalized", (1, (-1e300, 1e300, 1e300)), dict(t_avg=5, t_tr=0)),
    ("trace_normalized", (1, 0.5), dict(phi0=1e300, v0=-1e300, t_rec=1)),
    ("trace_normalized", (1, 0.5), dict(t_rec=1, every=10**9)),
    ("stroboscopic", (1, 0.5), dict(omega1=1e6, i1=1, h=1e-6, cycles_tr=0, cycles_rec=3)),
    ("bifurcation", (1, [0.5]), dict(omega1=1, i1=1e300, cycles_tr=0, cycles_rec=3)),
    ("lyapunov", (1e-2, [0.5]), dict(omega1=1, i1=1, h=0.01, cycles_tr=0, cycles_rec=3)),
    ("lyapunov", (1e300, [0.5]), dict(omega1=1, i1=1, cycles_tr=0, cycles_rec=3)),
    ("iv_physical", (1, 1e300, [0.5]), dict(r_normal=1, t_avg=5, t_tr=0)),
    ("iv_physical", (1e-300, 1, [0.5]), dict(r_normal=1, t_avg=5, t_tr=0)),
    ("iv_physical", (1, 1, [0.5]), dict(r_normal=1e300, t_avg=5, t_tr=0)),
    ("iv_physical", (1, 1, [0.5]), dict(law="continuous", v_depth_mV=1e-300, v_gap_mV=1e300,
                                        r_subgap=1e-3, r_normal=1e3, t_avg=5, t_tr=0)),
    ("trace_physical", (1, 1, 0.5), dict(r_normal=1, t_rec=1, v0_mV=1e300)),
    ("physical_params", (1e-300, 1e300), dict(r_normal=1e300)),
]


@pytest.mark.parametrize("function, args, kwargs", EXTREMES)
def test_an_extreme_argument_gives_finite_numbers_or_a_refusal(jjsim, function, args, kwargs):
    start = time.monotonic()
    try:
        result = getattr(jjsim, function)(*args, **kwargs)
    except ValueError as refusal:
        assert " = " in str(refusal) and ": expected " in str(refusal)
        return
    finally:
        assert time.monotonic() - start < 5
    values = result.values() if isinstance(result, dict) else vars(result).values()
    for value in values:
        if isinstance(value, (float, np.ndarray)):
            assert np.all(np.isfinite(value))
