"""jjsim.analysis on jjsim.Result objects: one small real run of each kind,
against exact values, the physical laws and the programs' own files."""

import json
import os
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))

from jjsim import analysis  # noqa: E402

# Asked in a child process: an engine built with the sanitizers cannot be
# loaded into this interpreter, and would take the whole test run with it.
_ENGINE = subprocess.run([sys.executable, "-c", "import jjsim.simulate"], cwd=os.path.join(ROOT, "python"),
                         capture_output=True).returncode == 0
pytestmark = pytest.mark.skipif(not _ENGINE, reason="no loadable jjsim._engine (make build)")

if _ENGINE:
    import jjsim  # noqa: E402

with open(os.path.join(ROOT, "tests", "reference", "exact_values.json")) as stream:
    EXACT = json.load(stream)
TWO_PI = 6.28318530718
TWO_E_OVER_H = 2 * 1.602176634e-19 / 6.62607015e-34  # Hz/V, CODATA


def test_steps_of_a_normalized_result():
    exact = next(e for e in EXACT["steps"] if e["Omega1"] == 1.0 and e["n"] == 1)
    curve = jjsim.iv_normalized(0.2, (0.9, 1.75, 0.01), omega1=1.0, i1=1.0, h=TWO_PI / 64, t_avg=40 * TWO_PI,
                                t_tr=60 * TWO_PI)
    (branch, steps), = analysis.steps_of(curve)
    step = next(s for s in steps if s.ratio == 1)
    assert abs(step.i_low - exact["low"]) <= step.resolution + 1e-3
    assert abs(step.i_high - exact["high"]) <= step.resolution + 1e-3
    # Whole rf periods of whole steps: a locked orbit's mean is n Omega1 to rounding.
    assert step.max_deviation < 1e-9


def test_steps_of_a_physical_result_in_millivolts():
    """The step voltage of a physical curve is f h/2e in the curve's unit."""
    f_ghz = 87.73
    curve = jjsim.iv_physical(0.1, 1.0, (0.115, 0.125, 0.005), r_normal=1.814, f_rf_GHz=f_ghz, i_rf_mA=0.1,
                              h=0.05, t_avg=600.0, t_tr=200.0)
    (_, steps), = analysis.steps_of(curve)
    assert [s.ratio for s in steps] == [1]
    assert steps[0].voltage == pytest.approx(f_ghz * 1e9 / TWO_E_OVER_H * 1e3, rel=1e-9)
    assert steps[0].points == 3


def test_hysteresis_of_an_up_and_down_result():
    exact = next(e for e in EXACT["retrapping"] if e["BetaC"] == 4.0)
    curve = jjsim.iv_normalized(4.0, (0.55, 1.02, 0.005), h=0.05, t_avg=100.0, t_tr=100.0, sweep="up_down")
    (_, loop), = analysis.hysteresis_of(curve)
    assert abs(loop.retrapping - exact["I_r"]) <= loop.retrapping_resolution + 1e-9
    assert abs(loop.switching - 1.0) <= loop.switching_resolution + 1e-9


def test_periods_of_bifurcation_and_stroboscopic_results():
    omega1 = EXACT["period_doubling"]["omega1"]
    diagram = jjsim.bifurcation(4.0, (0.105, 0.135, 0.03), omega1=omega1, i1=1.4, cycles_tr=2000, cycles_rec=32)
    assert [(round(c, 3), p.period) for c, p in analysis.periods_of(diagram)] == [(0.105, 4), (0.135, 2)]
    section = jjsim.stroboscopic(4.0, 0.105, omega1=omega1, i1=1.4, cycles_tr=2000, cycles_rec=32)
    (current, period), = analysis.periods_of(section)
    assert (current, period.period) == (0.105, 4)


def test_lyapunov_blocks_of_results():
    locked = EXACT["lyapunov_locked"]
    blocks = [jjsim.lyapunov(4.0, [0.0, locked["i0"]], omega1=1 / 3, i1=1.5, cycles_tr=50 + 50 * j, cycles_rec=50)
              for j in range(3)]
    largest = dict(analysis.lyapunov_blocks_of(blocks))
    total = dict(analysis.lyapunov_blocks_of(blocks, "lyap_sum"))
    assert largest[0.9].mean == pytest.approx(-0.125, abs=2e-3)
    assert not largest[0.9].positive
    for estimate in total.values():
        assert estimate.mean == pytest.approx(-0.25, rel=1e-8)


def test_faithful_results_analyze_as_the_programs_files(tmp_path):
    """The faithful mode is the programs' bits: its steps are the file's."""
    from jjsim.datafile import load

    binary = os.path.join(os.environ.get("JJ_BIN", os.path.join(ROOT, "build")), "jj_ivnorm")
    if not os.path.exists(binary):
        pytest.skip("the programs are not built")
    h = TWO_PI / 64
    answers = [tmp_path / "iv.dat", 0.2, 1.0, 1.0, repr(h), 0, 20 * TWO_PI, 20 * TWO_PI, 0.0, 2.0, 0.02, 1, 1, 0]
    subprocess.run([binary], input="\n".join(map(str, answers)) + "\n", text=True, check=True,
                   stdout=subprocess.DEVNULL)
    curve = jjsim.iv_normalized(0.2, (0.0, 2.0, 0.02), omega1=1.0, i1=1.0, h=h, t_avg=20 * TWO_PI,
                                t_tr=20 * TWO_PI, mode="faithful")
    (_, from_file), = analysis.steps_of(load(tmp_path / "iv.dat"))
    (_, from_result), = analysis.steps_of(curve)
    assert [s.ratio for s in from_result] == [s.ratio for s in from_file] == [0, 1]
    for a, b in zip(from_result, from_file):
        assert (a.i_low, a.i_high, a.points) == pytest.approx((b.i_low, b.i_high, b.points), abs=1e-9)


@pytest.mark.parametrize("call, helper", [
    (lambda: jjsim.trace_normalized(0.2, 1.2, t_rec=10.0), analysis.steps_of),
    (lambda: jjsim.lyapunov(4.0, [0.9], omega1=1 / 3, i1=1.5, cycles_tr=1, cycles_rec=1), analysis.periods_of),
    (lambda: jjsim.bifurcation(4.0, [0.9], omega1=1 / 3, i1=1.5, cycles_tr=1, cycles_rec=2),
     lambda r: analysis.lyapunov_blocks_of([r])),
])
def test_refuses_a_result_of_another_kind(call, helper):
    with pytest.raises(ValueError, match="result"):
        helper(call())
