"""jjsim.analysis and tools/jj_analyze on real runs of the programs, against
the exact values of tests/reference/exact_values.json."""

import json
import os
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))

from jjsim import analysis  # noqa: E402
from jjsim.datafile import load  # noqa: E402

BIN = os.environ.get("JJ_BIN", os.path.join(ROOT, "build"))
TWO_PI = 6.28318530718

pytestmark = pytest.mark.skipif(not os.path.exists(os.path.join(BIN, "jj_ivnorm")),
                                reason="the programs are not built (make build)")

with open(os.path.join(ROOT, "tests", "reference", "exact_values.json")) as stream:
    EXACT = json.load(stream)


def run(tmp_path, program, *answers):
    name = str(tmp_path / f"{program}.dat")
    stream = "\n".join([name] + [repr(a) if isinstance(a, float) else str(a) for a in answers]) + "\n"
    subprocess.run([os.path.join(BIN, program)], input=stream, text=True, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return name


def test_shapiro_step_of_a_real_staircase(tmp_path):
    exact = next(e for e in EXACT["steps"] if e["Omega1"] == 1.0 and e["n"] == 1)
    h = TWO_PI / 64
    path = run(tmp_path, "jj_ivnorm", 0.2, 1.0, 1.0, h, 0, 40 * TWO_PI, 60 * TWO_PI, 0.9, 1.75, 0.01, 1, 1, 0)
    (_, steps), = analysis.steps_of(load(path))
    step = next(s for s in steps if s.ratio == 1)
    assert abs(step.i_low - exact["low"]) <= step.resolution + 1e-3
    assert abs(step.i_high - exact["high"]) <= step.resolution + 1e-3
    assert step.max_deviation < 2e-3


def test_hysteresis_of_a_real_up_and_down_sweep(tmp_path):
    exact = next(e for e in EXACT["retrapping"] if e["BetaC"] == 4.0)
    path = run(tmp_path, "jj_ivnorm", 4.0, 1.0, 0.0, 0.05, 0, 100.0, 100.0, 0.55, 1.02, 0.005, 1, 1, 1)
    (_, loop), = analysis.hysteresis_of(load(path))
    assert abs(loop.retrapping - exact["I_r"]) <= loop.retrapping_resolution + 1e-9
    assert abs(loop.switching - 1.0) <= loop.switching_resolution + 1e-9
    assert loop.hysteretic


def test_periods_of_a_real_cascade(tmp_path):
    cascade = EXACT["period_doubling"]
    path = run(tmp_path, "jj_scatter", 4.0, cascade["omega1"], 1.4, 0.05, 0, 2000, 32, 0.105, 0.135, 0.03, 1)
    periods = analysis.periods_of(load(path))
    assert [(round(c, 3), p.period) for c, p in periods] == [(0.105, 4), (0.135, 2)]


def test_chaos_of_the_demonstration_is_no_transient(tmp_path):
    """I0 = 0.0745 of the period-doubling example is chaotic (Lyap(phi) =
    +0.03): an intermittent rest near period 2 at the end of the samples
    does not make it a transient, in the analysis or in the picture."""
    from jjsim import plot
    path = run(tmp_path, "jj_scatter", 4.0, 0.314159265359, 1.4, 0.05, 0, 300, 64, 0.0745, 0.0745, 0.001, 1)
    (_, period), = analysis.periods_of(load(path))
    assert period.period is None and not period.drifting
    lyap = run(tmp_path, "jj_lyap", 4.0, 0.314159265359, 1.4, 0.05, 0, 300, 64, 0.0745, 0.0745, 0.001, 1)
    assert load(lyap).column("lyap_phi")[0] > 0.02
    axes = plot.bifurcation(load(path)).axes[0]
    assert not any("transient" in str(line.get_label()) for line in axes.lines)


def test_exponents_of_real_blocks(tmp_path):
    locked = EXACT["lyapunov_locked"]
    paths = [run(tmp_path / str(j), "jj_lyap", 4.0, 0.3333333, 1.5, 0.05, 0, 50 + 50 * j, 50, locked["i0"],
                 locked["i0"], 1.0, 1) for j in range(3) if not os.makedirs(tmp_path / str(j))]
    (current, estimate), = analysis.lyapunov_blocks_of([load(p) for p in paths])
    assert current == pytest.approx(0.9)
    assert estimate.mean == pytest.approx(-0.125, abs=2e-3)
    assert not estimate.positive


@pytest.mark.parametrize("program, answers, expected", [
    ("jj_ivnorm", (0.2, 1.0, 1.0, TWO_PI / 64, 0, 20 * TWO_PI, 20 * TWO_PI, 0.0, 1.8, 0.05, 1, 1, 1),
     ["Shapiro steps, sweep 1 up", "n =     1", "retrapping current"]),
    ("jj_scatter", (4.0, 0.314159265359, 1.4, 0.05, 0, 2000, 32, 0.135, 0.135, 0.01, 1),
     ["I0 0.135000 to 0.135000: period 2 (1 currents)"]),
    ("jj_lyap", (4.0, 0.3333333, 1.5, 0.05, 0, 20, 20, 0.9, 0.9, 1.0, 1), ["one block: no error bar"]),
])
def test_command_line(tmp_path, program, answers, expected):
    path = run(tmp_path, program, *answers)
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "jj_analyze"), path],
                            capture_output=True, text=True, check=True)
    for text in expected:
        assert text in result.stdout


def test_command_line_reruns_lyapunov_blocks(tmp_path):
    path = run(tmp_path, "jj_lyap", 4.0, 0.3333333, 1.5, 0.05, 0, 20, 20, 0.0, 0.9, 0.9, 1)
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "jj_analyze"), "--blocks", "3",
                             "--bin", BIN, path], capture_output=True, text=True, check=True)
    assert "over 3 blocks" in result.stdout
    rows = [line for line in result.stdout.splitlines() if line.count("±") == 3]
    assert len(rows) == 2  # two currents, three columns with error bars


def test_command_line_refuses_a_missing_file(tmp_path):
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "jj_analyze"), str(tmp_path / "no.dat")],
                            capture_output=True, text=True)
    assert result.returncode == 1 and "no such file" in result.stderr
