"""Results that travel: to_xarray, save and jjsim.load bit for bit, the
programs' data format (a faithful result written is the program's file, line
for line), and plot.draw of every kind of result."""

import subprocess
import sys

import numpy as np
import pytest

from conftest import ROOT
from test_simulate_faithful import IV, IVNORM, RF_SWEEPS, STROBE, TRACE

# Debian's netCDF4 was compiled against an older numpy; the warning says nothing of these tests.
pytestmark = pytest.mark.filterwarnings("ignore:numpy.ndarray size changed:RuntimeWarning")

# One small run of every kind, with the options that shape the arrays.
RUNS = {
    "iv_normalized": lambda j: j.iv_normalized(2, (0, 1.5, 0.1), sweep="up_down", omega1=0.5,
                                               i1=0.3, t_avg=30, t_tr=10),
    "iv_random": lambda j: j.iv_normalized(2, [0.2, 1.4, 0.8], start="random", t_avg=20, t_tr=5,
                                           seed=7),
    "iv_physical": lambda j: j.iv_physical(0.1, 1, (0, 0.2, 0.01), law="continuous", v_depth_mV=0.1,
                                           v_gap_mV=2.8, r_subgap=200, r_normal=20, t_avg=50,
                                           t_tr=20, sweep="up_down"),
    "trace_normalized": lambda j: j.trace_normalized(2, 1.2, t_rec=20, every=3),
    "trace_physical": lambda j: j.trace_physical(0.1, 1, 0.15, r_normal=2, t_rec=30, t_avg=10,
                                                 f_rf_GHz=50, i_rf_mA=0.05, time_unit="plasma"),
    "trace_no_mean": lambda j: j.trace_physical(0.1, 1, 0.15, r_normal=2, t_rec=5),
    "stroboscopic": lambda j: j.stroboscopic(4, 0.07, omega1=0.314159, i1=1.4, cycles_tr=5,
                                             cycles_rec=50),
    "bifurcation": lambda j: j.bifurcation(2, (0.0, 0.6, 0.2), omega1=0.5, i1=0.8, cycles_tr=5,
                                           cycles_rec=5, sweeps=2),
    "lyapunov": lambda j: j.lyapunov(4, (0.0, 0.2, 0.05), omega1=0.333, i1=1.5, cycles_tr=5,
                                     cycles_rec=10, sweeps=2),
}
# name -> (the time or point dimension, its coordinates)
LAYOUT = {"iv_normalized": ("point", {"i0", "sweep", "direction"}),
          "iv_random": ("point", {"i0", "sweep", "direction"}),
          "iv_physical": ("point", {"i0", "sweep", "direction"}),
          "trace_normalized": ("tau", {"tau"}), "trace_physical": ("t", {"t"}),
          "trace_no_mean": ("t", {"t"}), "stroboscopic": ("tau", {"tau"}),
          "bifurcation": ("sample", {"i0", "sweep"}), "lyapunov": ("point", {"i0", "sweep"})}


@pytest.fixture(scope="module")
def results(jjsim):
    return {name: run(jjsim) for name, run in RUNS.items()}


@pytest.mark.parametrize("name", RUNS)
def test_saved_results_load_back_bit_for_bit(jjsim, results, name, tmp_path):
    r = results[name]
    ds = r.to_xarray()
    dim, coordinates = LAYOUT[name]
    assert set(ds.coords) == coordinates
    assert all(ds[c].dims == (dim,) for c in coordinates)
    for array, value in r.arrays.items():
        if value is None:
            assert array not in ds.variables
            continue
        assert np.array_equal(ds[array].values, value)
        assert "units" in ds[array].attrs and ds[array].attrs["long_name"]
    assert ds.attrs["jjsim_kind"] == r.kind and ds.attrs["jjsim_version"] == jjsim.__version__
    assert ds.attrs["h"] == r.params["h"] and ds.attrs["mode"] == r.params["mode"]

    r.save(tmp_path / "r.nc")
    back = jjsim.load(tmp_path / "r.nc")
    assert back == r
    for array, value in r.arrays.items():
        mine = getattr(back, array)
        if isinstance(value, np.ndarray):
            assert mine.dtype == value.dtype and mine.tobytes() == value.tobytes()
        else:
            assert mine == value
    # The parameters keep their types: a range stays a tuple, None stays None.
    assert back.params == r.params
    assert all(type(back.params[k]) is type(v) for k, v in r.params.items())


def test_units_follow_the_units_asked(results):
    ds = results["iv_physical"].to_xarray()
    assert (ds.i0.attrs["units"], ds.v.attrs["units"]) == ("mA", "mV")
    ds = results["trace_physical"].to_xarray()
    assert ds.t.attrs["units"] == "1/omega_p" and ds.mean_v.attrs["units"] == "mV"
    assert results["iv_normalized"].to_xarray().i0.attrs["units"] == "Ic"


def test_load_refuses_a_foreign_netcdf_file(jjsim, tmp_path):
    import xarray as xr
    xr.Dataset({"x": ("n", np.arange(3.0))}).to_netcdf(tmp_path / "other.nc")
    with pytest.raises(ValueError, match="not a result saved by jjsim"):
        jjsim.load(tmp_path / "other.nc")


def test_results_differ_by_a_bit(results):
    r = results["lyapunov"]
    other = type(r)(r.kind, dict(r.params), **{k: v.copy() for k, v in r.arrays.items()})
    assert other == r
    other.lyap_v[0] = np.nextafter(other.lyap_v[0], 1.0)
    assert other != r


# ---- The programs' data format --------------------------------------------------------

def unstamped(text):
    """The lines of a data file without its date and clock stamps."""
    return [line for line in text.splitlines()
            if not line.startswith("# Data: ") and not line.startswith("# -- Ore ")]


FAITHFUL = ([("jj_ivnorm", "iv_normalized", 2, p) for p in IVNORM]
            + [("jj_iv", "iv_physical", 3, p) for p in IV]
            + [("jj_trace", "trace_physical", 3, p) for p in TRACE]
            + [("jj_strobe", "stroboscopic", 2, p) for p in STROBE]
            + [("jj_scatter", "bifurcation", 2, p) for p in RF_SWEEPS]
            + [("jj_lyap", "lyapunov", 2, p) for p in RF_SWEEPS])


@pytest.mark.parametrize("program, function, positional, case", FAITHFUL,
                         ids=[f"{f[0]}-{f[3].id}" for f in FAITHFUL])
def test_a_faithful_result_written_is_the_program_file(jjsim, run_program, tmp_path, program,
                                                       function, positional, case):
    answers, kwargs = case.values
    text = run_program(program, ["p.dat", *answers])
    kwargs = dict(kwargs)
    names = ("i_c_mA", "c_pF", "i0_mA") if positional == 3 else ("beta_c", "i0")
    args = [kwargs.pop(k) for k in names]
    r = getattr(jjsim, function)(*args, mode="faithful", **kwargs)
    r.to_datafile(tmp_path / "mine.dat")
    assert unstamped((tmp_path / "mine.dat").read_text()) == unstamped(text)


@pytest.mark.parametrize("name", [n for n in RUNS if n != "trace_normalized"])
def test_written_results_read_as_their_kind(jjsim, results, name, tmp_path):
    r = results[name]
    r.to_datafile(tmp_path / "r.dat")
    f = jjsim.datafile.load(tmp_path / "r.dat")
    from jjsim.result import file_form
    memory = file_form(r).datafile()
    assert f.kind == memory.kind
    assert [(s.label, s.sweep, s.direction) for s in f.series] == \
           [(s.label, s.sweep, s.direction) for s in memory.series]
    for mine, theirs in zip(memory.series, f.series):
        for column in f.column_names:
            if column == "phi_mod":  # the file's signed remainder is folded on reading
                continue
            assert np.allclose(mine[column], theirs[column], rtol=1e-9, atol=1e-10), column
    for key, value in f.header.items():
        assert memory.header[key] == pytest.approx(value, rel=1e-5, abs=1e-6), key


def test_jj_analyze_reads_a_written_result(results, tmp_path):
    results["iv_normalized"].to_datafile(tmp_path / "iv.dat")
    done = subprocess.run([sys.executable, str(ROOT / "tools" / "jj_analyze"), str(tmp_path / "iv.dat")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "retrapping" in done.stdout.lower() or "switching" in done.stdout.lower(), done.stdout


def test_a_normalized_trace_has_no_data_file(results, tmp_path):
    with pytest.raises(ValueError, match="save"):
        results["trace_normalized"].to_datafile(tmp_path / "t.dat")


# ---- Pictures --------------------------------------------------------------------------

def labelled_lines(fig):
    return {line.get_label(): line for ax in fig.axes for line in ax.get_lines()
            if not line.get_label().startswith("_")}


@pytest.mark.parametrize("name", RUNS)
def test_draw_draws_every_result(jjsim, results, name, tmp_path):
    fig = jjsim.plot.draw(results[name])
    fig.savefig(tmp_path / "r.png")
    assert (tmp_path / "r.png").stat().st_size > 10000
    assert f"jjsim.{results[name].kind}" in fig._suptitle.get_text()


def test_up_and_down_branches_are_drawn_apart(jjsim, results):
    r = results["iv_normalized"]
    lines = labelled_lines(jjsim.plot.draw(r))
    up, down = lines["sweep 1 up"], lines["sweep 1 down"]
    ups, downs = r.direction > 0, r.direction < 0
    assert np.array_equal(up.get_xdata(), r.i0[ups]) and np.array_equal(up.get_ydata(), r.v[ups])
    assert np.array_equal(down.get_xdata(), r.i0[downs])
    assert up.get_linestyle() != down.get_linestyle()
    # The same picture from plain arrays in the results' names.
    again = labelled_lines(jjsim.plot.iv_normalized(i0=r.i0, v=r.v, beta_c=2, omega1=0.5, i1=0.3,
                                                    sweep=r.sweep, direction=r.direction))
    assert set(again) == set(lines)
    assert np.array_equal(again["sweep 1 down"].get_ydata(), down.get_ydata())


def test_plots_take_the_results_names(jjsim, results):
    r = results["lyapunov"]
    fig = jjsim.plot.lyapunov(i0=r.i0, lyap_phi=r.lyap_phi, lyap_v=r.lyap_v, lyap_sum=r.lyap_sum,
                              beta_c=4, omega1=0.333, i1=1.5)
    assert "BetaC = 4" in fig._suptitle.get_text()
    assert "−1/BetaC = -0.25" in labelled_lines(fig)
    assert np.array_equal(r.sum, r.lyap_sum)  # the earlier name still answers


def test_hysteresis_numbers_sweeps_as_results_do(jjsim, tmp_path):
    r = jjsim.iv_normalized(6, (0.0, 1.2, 0.1), sweep="up_down", sweeps=2, t_avg=30, t_tr=10)
    loops = jjsim.analysis.hysteresis_of(r)
    assert [k for k, _ in loops] == sorted(set(r.sweep.tolist())) == [0, 1]
    r.to_datafile(tmp_path / "iv.dat")
    from_file = jjsim.analysis.hysteresis_of(jjsim.datafile.load(tmp_path / "iv.dat"))
    assert [k for k, _ in from_file] == [0, 1]
    assert [loop.switching for _, loop in from_file] == pytest.approx([loop.switching for _, loop in loops])
