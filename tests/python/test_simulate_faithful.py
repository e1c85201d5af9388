"""mode='faithful' against the programs: every simulation, run with the
answers of a dialogue, gives the numbers of the program's data file, printed
with the program's formats, byte for byte. Random starts draw from the
calendar second, stopped at FIXED_CLOCK for the program and given to Python
as the seed."""

import re

import pytest

from conftest import FIXED_CLOCK

F = "%.10f"


def data_rows(text):
    """The data lines of a program's file, as lists of printed numbers."""
    return [line.split() for line in text.splitlines() if line.strip() and not line.startswith("#")]


def printed(*columns):
    """Rows of the given (array, format) columns, printed as a program prints them."""
    arrays = [a for a, _ in columns]
    n = len(arrays[0])
    assert all(len(a) == n for a in arrays)
    return [[fmt % a[k] for a, fmt in columns] for k in range(n)]


def assert_same_rows(file_text, rows):
    expected = data_rows(file_text)
    assert len(rows) == len(expected)
    assert len(rows) > 0
    for k, (mine, theirs) in enumerate(zip(rows, expected)):
        assert mine == theirs, f"row {k}"


# ---- jj_ivnorm: iv_normalized ---------------------------------------------------------
# Answers: file, BetaC, Omega1, I1, h, method, T_avg, T_tr, I_min, I_max,
# DeltaI0, start (0 random, 1 continuous), sweeps, sweep mode (continuous only).

IVNORM = [
    pytest.param(["2.0", "0.7", "0.5", "0.05", "2", "20", "10", "0.0", "1.2", "0.3", "1", "1.5", "1"],
                 dict(beta_c=2.0, i0=(0.0, 1.2, 0.3), omega1=0.7, i1=0.5, h=0.05, method="adams4",
                      t_avg=20, t_tr=10, start="continuous", sweep="up_down", sweeps=1.5),
                 id="continuous-up_down-adams4-rf"),
    pytest.param(["1.5", "0.6", "0.8", "0.04", "0", "10", "5", "0.1", "1.3", "0.2", "0", "3"],
                 dict(beta_c=1.5, i0=(0.1, 1.3, 0.2), omega1=0.6, i1=0.8, h=0.04, method="rk4",
                      t_avg=10, t_tr=5, start="random", sweeps=3, seed=FIXED_CLOCK),
                 id="random-3-sweeps-rk4-rf"),
    pytest.param(["3", "0", "0", "0.03", "4", "20.03", "9.99", "0.5", "1.5", "0.25", "1", "2", "0"],
                 dict(beta_c=3, i0=(0.5, 1.5, 0.25), h=0.03, method="am6", t_avg=20.03, t_tr=9.99,
                      start="continuous", sweep="up", sweeps=2),
                 id="continuous-up-interleaved-am6-fractional-spans"),
    pytest.param(["0.5", "0", "0", "0.02", "3", "8", "0", "0.9", "1.6", "0.1", "0", "2"],
                 dict(beta_c=0.5, i0=(0.9, 1.6, 0.1), h=0.02, method="am5", t_avg=8, t_tr=0,
                      start="random", sweeps=2, seed=FIXED_CLOCK),
                 id="random-interleaved-am5-dc-no-transient"),
    pytest.param(["4", "0.5", "1.2", "0.05", "1", "25", "15", "0", "1.4", "0.2", "1", "2", "1"],
                 dict(beta_c=4, i0=(0, 1.4, 0.2), omega1=0.5, i1=1.2, h=0.05, method="adams3",
                      t_avg=25, t_tr=15, start="continuous", sweep="up_down", sweeps=2),
                 id="continuous-up_down-interleaved-adams3-chaotic"),
]


@pytest.mark.parametrize("answers, kwargs", IVNORM)
def test_iv_normalized_is_jj_ivnorm(jjsim, run_program, answers, kwargs):
    text = run_program("jj_ivnorm", ["iv.dat", *answers])
    kwargs = dict(kwargs)
    beta_c, i0 = kwargs.pop("beta_c"), kwargs.pop("i0")
    r = jjsim.iv_normalized(beta_c, i0, mode="faithful", **kwargs)
    assert_same_rows(text, printed((r.i0, F), (r.v, F), (r.phi0, F), (r.v0, F)))


# ---- jj_iv: iv_physical -------------------------------------------------------------
# Answers: file, I_c, C, law, the law's resistances (law 0: R_normal; 1: V_gap,
# R_subgap, R_normal; 2: V_depth first), rf (0/1) [f GHz, I_rf mA], h, method,
# T_avg, T_tr, I_min, I_max, DeltaI (mA), start (0 random: sweeps; 1
# continuous: sweep mode), voltage unit (0 mV, 1 plasma, 2 Ic R_normal),
# current unit (0 mA, 1 Ic).

IV = [
    pytest.param(["0.1", "1", "0", "20", "0", "0.05", "0", "30", "10", "0", "0.25", "0.02", "0", "2",
                  "0", "0"],
                 dict(i_c_mA=0.1, c_pF=1, i0_mA=(0, 0.25, 0.02), law="constant", r_normal=20, h=0.05,
                      method="rk4", t_avg=30, t_tr=10, start="random", sweeps=2, seed=FIXED_CLOCK),
                 id="law0-random-rk4-mA"),
    pytest.param(["0.1", "1", "1", "2.8", "200", "20", "1", "60", "0.05", "0.05", "1", "20", "5", "0",
                  "0.2", "0.025", "1", "1", "1", "1"],
                 dict(i_c_mA=0.1, c_pF=1, i0_mA=(0, 0.2, 0.025), law="piecewise", v_gap_mV=2.8,
                      r_subgap=200, r_normal=20, f_rf_GHz=60, i_rf_mA=0.05, h=0.05, method="adams3",
                      t_avg=20, t_tr=5, start="continuous", sweep="up_down", voltage_unit="plasma",
                      current_unit="Ic"),
                 id="law1-rf-continuous-up_down-adams3-plasma-Ic"),
    pytest.param(["0.3", "0.7", "2", "0.07", "0.4", "3.3", "2.5037", "1", "121.08", "0.45", "0.05",
                  "3", "40", "10", "0", "0.6", "0.1", "0", "2", "0", "0"],
                 dict(i_c_mA=0.3, c_pF=0.7, i0_mA=(0, 0.6, 0.1), law="continuous", v_depth_mV=0.07,
                      v_gap_mV=0.4, r_subgap=3.3, r_normal=2.5037, f_rf_GHz=121.08, i_rf_mA=0.45,
                      h=0.05, method="am5", t_avg=40, t_tr=10, start="random", sweeps=2,
                      seed=FIXED_CLOCK),
                 id="law2-rf-random-am5-mV"),
    pytest.param(["1", "1", "0", "1.147356", "1", "184.95", "1.5", "0.05", "2", "30", "10", "0", "2",
                  "0.25", "1", "0", "2", "1"],
                 dict(i_c_mA=1, c_pF=1, i0_mA=(0, 2, 0.25), r_normal=1.147356, f_rf_GHz=184.95,
                      i_rf_mA=1.5, h=0.05, method="adams4", t_avg=30, t_tr=10,
                      voltage_unit="characteristic", current_unit="Ic"),
                 id="law0-rf-continuous-up-adams4-characteristic"),
    pytest.param(["0.1", "1", "2", "0.1", "2.8", "200", "20", "0", "0.05", "4", "8", "2", "0", "0.2",
                  "0.04", "1", "1", "0", "0"],
                 dict(i_c_mA=0.1, c_pF=1, i0_mA=(0, 0.2, 0.04), law="continuous", v_depth_mV=0.1,
                      v_gap_mV=2.8, r_subgap=200, r_normal=20, h=0.05, method="am6", t_avg=8,
                      t_tr=2, sweep="up_down"),
                 id="law2-gap-up_down-am6-mV"),
]


@pytest.mark.parametrize("answers, kwargs", IV)
def test_iv_physical_is_jj_iv(jjsim, run_program, answers, kwargs):
    text = run_program("jj_iv", ["iv.dat", *answers])
    kwargs = dict(kwargs)
    args = [kwargs.pop(k) for k in ("i_c_mA", "c_pF", "i0_mA")]
    r = jjsim.iv_physical(*args, mode="faithful", **kwargs)
    assert_same_rows(text, printed((r.i0, F), (r.v, F)))
    # The derived quantities the header prints come from physical_params.
    omega_p = re.search(r"# Pulsazione di plasma \(rad/s\) = (\S+)", text).group(1)
    assert omega_p == "%e" % r.params["omega_p"]


# ---- jj_trace: trace_physical --------------------------------------------------------
# Answers: file, I_c, C, law, resistances, dc current (mA), rf (0/1) [f, I_rf],
# h, method, T_rec, averaging (0/1) [T_avg, T_tr], start 1 with phi(0) and
# V(0) (mV), time unit (0 s, 1 1/omega_p, 2 1/omega_c), voltage unit, current
# unit.

TRACE = [
    pytest.param(["1", "1", "0", "1.147356", "0", "1", "184.95", "1.5", "0.05", "0", "2", "1", "3000",
                  "0", "1", "0", "0", "0", "0", "0"],
                 dict(i_c_mA=1, c_pF=1, i0_mA=0, r_normal=1.147356, f_rf_GHz=184.95, i_rf_mA=1.5,
                      h=0.05, method="rk4", t_rec=2, t_avg=3000, t_tr=0),
                 id="law0-rf-rk4-mean-seconds"),
    pytest.param(["0.1", "1", "1", "2.8", "200", "20", "0.12", "0", "0.04", "1", "30", "0", "1",
                  "-2.5", "0.3", "1", "1", "0"],
                 dict(i_c_mA=0.1, c_pF=1, i0_mA=0.12, law="piecewise", v_gap_mV=2.8, r_subgap=200,
                      r_normal=20, h=0.04, method="adams3", t_rec=30, phi0=-2.5, v0_mV=0.3,
                      time_unit="plasma", voltage_unit="plasma"),
                 id="law1-dc-adams3-no-mean-plasma-negative-phase"),
    pytest.param(["0.3", "0.7", "2", "0.07", "0.4", "3.3", "2.5037", "0.2", "1", "121.08", "0.45",
                  "0.05", "4", "20", "1", "15", "3", "1", "0.5", "0.1", "2", "1", "1"],
                 dict(i_c_mA=0.3, c_pF=0.7, i0_mA=0.2, law="continuous", v_depth_mV=0.07,
                      v_gap_mV=0.4, r_subgap=3.3, r_normal=2.5037, f_rf_GHz=121.08, i_rf_mA=0.45,
                      h=0.05, method="am6", t_rec=20, t_avg=15, t_tr=3, phi0=0.5, v0_mV=0.1,
                      time_unit="characteristic", voltage_unit="plasma", current_unit="Ic"),
                 id="law2-rf-am6-stretched-window-characteristic"),
    pytest.param(["1", "1", "0", "1.147356", "1.2", "0", "0.03", "2", "10", "1", "40", "20", "1",
                  "0", "0", "0", "0", "0"],
                 dict(i_c_mA=1, c_pF=1, i0_mA=1.2, r_normal=1.147356, h=0.03, method="adams4",
                      t_rec=10, t_avg=40, t_tr=20),
                 id="law0-dc-adams4-mean-after-transient-seconds"),
    pytest.param(["1", "1", "0", "1.147356", "0", "1", "184.95", "1.5", "0.05", "0", "2", "1", "300",
                  "0", "0", "1", "1", "1"],
                 dict(i_c_mA=1, c_pF=1, i0_mA=0, r_normal=1.147356, f_rf_GHz=184.95, i_rf_mA=1.5,
                      h=0.05, method="rk4", t_rec=2, t_avg=300, t_tr=0, start="random",
                      seed=FIXED_CLOCK, time_unit="plasma", voltage_unit="plasma",
                      current_unit="Ic"),
                 id="law0-rf-rk4-random-start"),
]


@pytest.mark.parametrize("answers, kwargs", TRACE)
def test_trace_physical_is_jj_trace(jjsim, run_program, answers, kwargs):
    text = run_program("jj_trace", ["trace.dat", *answers])
    kwargs = dict(kwargs)
    args = [kwargs.pop(k) for k in ("i_c_mA", "c_pF", "i0_mA")]
    r = jjsim.trace_physical(*args, mode="faithful", **kwargs)
    time_format = "%.10e" if kwargs.get("time_unit", "s") == "s" else F
    assert_same_rows(text, printed((r.t, time_format), (r.i, F), (r.phi, F), (r.phi_mod, F),
                                   (r.v, F), (r.i_s, F), (r.i_r, F), (r.i_c, F)))
    mean = re.search(r"# Tensione media = (\S+) mV \(normalizzato (\S+)\)", text)
    assert (mean is None) == (r.mean_v is None)
    if mean and kwargs.get("voltage_unit", "mV") == "mV":
        assert mean.group(1) == "%f" % r.mean_v


# ---- jj_strobe: stroboscopic ---------------------------------------------------------
# Answers: file, BetaC, Omega1, I1, I0, h, method (0 RK4, 1 Adams), rf cycles
# of transient and recorded, start (1 typed phi(0), v(0); 2 [0,0]).

STROBE = [
    pytest.param(["4", "0.314159265359", "1.4", "0.07", "0.05", "0", "0", "100", "1", "0.5", "-0.2"],
                 dict(beta_c=4, omega1=0.314159265359, i1=1.4, i0=0.07, h=0.05, method="rk4",
                      cycles_tr=0, cycles_rec=100, phi0=0.5, v0=-0.2),
                 id="rk4-typed-start"),
    pytest.param(["2", "0.7", "0.9", "0.3", "0.03", "1", "20", "60", "2"],
                 dict(beta_c=2, omega1=0.7, i1=0.9, i0=0.3, h=0.03, method="adams3", cycles_tr=20,
                      cycles_rec=60),
                 id="adams3-rest-transient"),
    pytest.param(["4", "0.314159265359", "1.4", "0.07", "0.05", "0", "2", "20", "0"],
                 dict(beta_c=4, omega1=0.314159265359, i1=1.4, i0=0.07, h=0.05, method="rk4",
                      cycles_tr=2, cycles_rec=20, start="random", seed=FIXED_CLOCK),
                 id="rk4-random-start"),
]


@pytest.mark.parametrize("answers, kwargs", STROBE)
def test_stroboscopic_is_jj_strobe(jjsim, run_program, answers, kwargs):
    text = run_program("jj_strobe", ["strobe.dat", *answers])
    kwargs = dict(kwargs)
    beta_c, i0 = kwargs.pop("beta_c"), kwargs.pop("i0")
    r = jjsim.stroboscopic(beta_c, i0, mode="faithful", **kwargs)
    assert_same_rows(text, printed((r.tau, F), (r.phi, F), (r.v, F), (r.phi_mod, F)))


# ---- jj_scatter and jj_lyap: bifurcation and lyapunov -----------------------------------
# Answers: file, BetaC, Omega1, I1, h, method (0 RK4, 1 Adams), rf cycles of
# transient and recorded, I_min, I_max, DeltaI0, sweeps.

RF_SWEEPS = [
    pytest.param(["1", "3.14159265359", "0.5", "0.25", "0", "2", "3", "0", "1", "0.5", "2"],
                 dict(beta_c=1, omega1=3.14159265359, i1=0.5, i0=(0, 1, 0.5), h=0.25, method="rk4",
                      cycles_tr=2, cycles_rec=3, sweeps=2),
                 id="rk4-two-sweeps"),
    pytest.param(["4", "0.314159265359", "1.4", "0.05", "1", "10", "6", "0.05", "0.2", "0.05", "1.5"],
                 dict(beta_c=4, omega1=0.314159265359, i1=1.4, i0=(0.05, 0.2, 0.05), h=0.05,
                      method="adams3", cycles_tr=10, cycles_rec=6, sweeps=1.5),
                 id="adams3-fractional-sweeps"),
    pytest.param(["2", "1", "0.5", "0.1", "0", "0", "20", "0", "1", "0.3", "3"],
                 dict(beta_c=2, omega1=1, i1=0.5, i0=(0, 1, 0.3), h=0.1, method="rk4", cycles_tr=0,
                      cycles_rec=20, sweeps=3),
                 id="rk4-no-transient-three-sweeps"),
]


@pytest.mark.parametrize("answers, kwargs", RF_SWEEPS)
def test_bifurcation_is_jj_scatter(jjsim, run_program, answers, kwargs):
    text = run_program("jj_scatter", ["scatter.dat", *answers])
    kwargs = dict(kwargs)
    beta_c, i0 = kwargs.pop("beta_c"), kwargs.pop("i0")
    r = jjsim.bifurcation(beta_c, i0, mode="faithful", **kwargs)
    assert_same_rows(text, printed((r.i0, F), (r.v, F)))


@pytest.mark.parametrize("answers, kwargs", RF_SWEEPS)
def test_lyapunov_is_jj_lyap(jjsim, run_program, answers, kwargs):
    text = run_program("jj_lyap", ["lyap.dat", *answers])
    kwargs = dict(kwargs)
    beta_c, i0 = kwargs.pop("beta_c"), kwargs.pop("i0")
    r = jjsim.lyapunov(beta_c, i0, mode="faithful", **kwargs)
    assert_same_rows(text, printed((r.i0, F), (r.lyap_phi, F), (r.lyap_v, F), (r.sum, F)))
