"""jjsim.datafile: kinds told by the header, header values, series split by
sweep and direction, values that are not finite, refused files."""

import math

import numpy as np
import pytest

from jjsim.datafile import TWO_PI, DataFileError, detect_kind, from_arrays, load


def without(source, target, *starts):
    """A copy of SOURCE without its data lines and the lines starting with
    any of STARTS."""
    lines = source.read_text().splitlines()
    kept = [line for line in lines if line.startswith("#") and not line.startswith(starts)]
    target.write_text("\n".join(kept) + "\n")
    return target


@pytest.mark.parametrize("name, kind", [
    ("ivnorm_pingpong.dat", "ivnorm"),
    ("ivnorm_no_sweeps.dat", "ivnorm"),
    ("iv_up_down.dat", "iv"),
    ("trace_rf.dat", "trace"),
    ("strobe_chaotic.dat", "strobe"),
    ("scatter_two_sweeps.dat", "scatter"),
    ("lyap_two_sweeps.dat", "lyap"),
    ("lyap_zero_span.dat", "lyap"),
    ("scan_lyap_irregular.dat", "scan"),
])
def test_kind_of_every_program(fixture, name, kind):
    assert load(fixture(name)).kind == kind


@pytest.mark.parametrize("name, column_title, kind", [
    ("iv_up_down.dat", "# I-<V>", "iv"),
    ("trace_rf.dat", "# i0 - i - phi", "trace"),
])
def test_header_only_files_sharing_the_iv_title(fixture, tmp_path, name, column_title, kind):
    # jj_ivnorm, jj_iv and jj_trace share their title line: without data and
    # column titles, the normalization line tells them apart.
    assert load(without(fixture(name), tmp_path / name, column_title)).kind == kind


def test_lines_of_two_kinds_are_ambiguous(fixture):
    lines = (fixture("strobe_chaotic.dat").read_text() + fixture("scatter_two_sweeps.dat").read_text()).splitlines()
    with pytest.raises(ValueError, match="strobe scatter"):
        detect_kind([line for line in lines if line.startswith("#")])


def test_header_values(fixture):
    f = load(fixture("ivnorm_pingpong.dat"))
    assert f.header == pytest.approx(dict(
        BetaC=2, I1=1.2, Omega1=0.8, h=0.05, averaged_span=60, averaged_steps=1200, transient_span=30,
        transient_steps=600, I0_min=0, I0_max=1.6, DeltaI0=0.1, sweeps=2))
    assert f.text["method"] == "Runge-Kutta IV ordine"
    assert f.text["sweep_mode"] == "Ping pong"
    assert f.pingpong
    trace = load(fixture("trace_rf.dat")).header
    assert (trace["V_norm"], trace["I_norm"], trace["Ic"]) == (1, 1, 0.5)
    assert trace["t_norm"] == pytest.approx(1232598880414.873535)
    assert (trace["I0"], trace["I1"], trace["Omega1"], trace["step_number"]) == (1.2, 0.7, 0.305851, 9.620872)
    strobe = load(fixture("strobe_chaotic.dat")).header
    assert (strobe["I0"], strobe["I1"], strobe["recorded_span"]) == (0.07, 1.4, 800)


def series_of(f):
    return [(s.label, s.points) for s in f.series]


def test_pingpong_sweeps_split_into_directions(fixture, tmp_path):
    # jj_ivnorm's ascents stop short of the turning current (its descents
    # start above their last point); jj_iv's ascent ends on it, so the
    # turning current is written twice, once for each direction.
    f = load(fixture("ivnorm_pingpong.dat"))
    assert series_of(f) == [("sweep 1 up", 16), ("sweep 1 down", 16), ("sweep 2 up", 16), ("sweep 2 down", 16)]
    assert [(s.sweep, s.direction) for s in f.series] == [(1, "up"), (1, "down"), (2, "up"), (2, "down")]
    up, down = f.series[:2]
    assert np.all(np.diff(up["I0"]) > 0) and np.all(np.diff(down["I0"]) < 0)
    iv = load(fixture("iv_up_down.dat"))
    assert series_of(iv) == [("sweep 1 up", 17), ("sweep 1 down", 17)]
    assert iv.series[0]["I"][-1] == iv.series[1]["I"][0] == 0.4
    # A range of one current: one point up, the same current down.
    lines = fixture("iv_up_down.dat").read_text().splitlines()
    one = [line for line in lines if line.startswith("#") or line.startswith("0.0000000000")]
    (tmp_path / "one.dat").write_text("\n".join(one) + "\n")
    assert series_of(load(tmp_path / "one.dat")) == [("sweep 1 up", 1), ("sweep 1 down", 1)]


def test_interleaved_sweeps_and_scan_rows(fixture):
    scatter = load(fixture("scatter_two_sweeps.dat"))
    assert series_of(scatter) == [("sweep 1", 18), ("sweep 2", 18)]
    assert series_of(load(fixture("ivnorm_no_sweeps.dat"))) == []
    scan = load(fixture("scan_lyap_irregular.dat"))
    assert series_of(scan) == [("DeltaI0 = 0 missing", 0), ("DeltaI0 = 0.1", 26), ("DeltaI0 = 0.15", 18),
                               ("DeltaI0 = 0.3", 10)]
    assert scan.scan.program == "jj_lyap" and scan.scan.parameter == "DeltaI0" and scan.scan.run_kind == "lyap"
    assert scan.scan.missing[0][0] == "0" and "refused" in scan.scan.missing[0][1]
    assert scan.header["BetaC"] == 4  # the first run's header, behind "#> "
    row = scan.series[1]
    assert np.all(np.diff(row["I0"]) > 0)  # a row's lines in the order of their current
    assert row.columns.keys() == {"DeltaI0", "I0", "lyap_phi", "lyap_v", "lyap_sum"}


def test_values_that_are_not_finite_are_nan_and_counted(fixture, tmp_path):
    f = load(fixture("lyap_zero_span.dat"))
    assert f.nonfinite == 5 and f.points == 5
    assert np.all(np.isnan(f.column("lyap_phi")))
    text = fixture("iv_up_down.dat").read_text()
    text = text.replace("0.1250000000\t2.7563039871", "0.1250000000\t-nan").replace("0.3500000000\t3.5019935981",
                                                                                     "0.3500000000\tinf")
    (tmp_path / "bad.dat").write_text(text)
    bad = load(tmp_path / "bad.dat")
    assert bad.points == 34 and bad.nonfinite == 2
    assert math.isnan(bad.series[0]["V"][5])


def test_phase_folded_into_one_turn(fixture):
    f = load(fixture("strobe_chaotic.dat"))
    raw = np.loadtxt(fixture("strobe_chaotic.dat"), comments="#")[:, 3]
    folded = f.column("phi_mod")
    assert np.all((0 <= folded) & (folded < TWO_PI))
    assert folded == pytest.approx(np.where(raw < 0, raw + TWO_PI, raw))


@pytest.mark.parametrize("content, message", [
    (None, "no such file"),
    ("", "empty file, nothing to draw"),
    ("\n  \n\t\n", "empty file, nothing to draw"),
    ("# Stepper timing\n0 41.2\n", "unknown kind of file"),
])
def test_refused_files(tmp_path, content, message):
    path = tmp_path / "refused.dat"
    if content is not None:
        path.write_text(content)
    with pytest.raises(DataFileError, match=f"^{path}: {message}"):
        load(path)


def test_arrays_make_a_file_of_one_series():
    f = from_arrays("ivnorm", dict(BetaC=2, Omega1=0.8, method="Runge-Kutta"), I0=[0, 0.5, 1], v=[0, np.nan, 0.8])
    assert (f.kind, f.points, f.nonfinite, f.header["BetaC"], f.text["method"]) == ("ivnorm", 3, 1, 2, "Runge-Kutta")
    assert np.all(np.isnan(f.series[0]["phi0"]))
    with pytest.raises(ValueError, match="not columns of ivnorm"):
        from_arrays("ivnorm", I=[1])
