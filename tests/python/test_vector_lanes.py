"""The accurate mode's independent points on vector lanes: the same bits on
the narrowest path (JJ_VECTOR_WIDTH=1, plain C) as on the widest the
processor has, whatever points share a batch; the drive table of one rf
period against the drive computed at every step; the reduced phase over a
long run."""

import json
import math
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import ROOT

# Every method, from rest and from random starts, with the drive tabulated
# (h divides the rf period) and computed (it does not), 21 points: two full
# batches of eight and a tail of five.
RUNS = [dict(beta_c=b, omega1=0.5, i1=1.0, h=h, method=m, start=s)
        for b, m, s, h in [(4, "rk4", "rest", 2 * math.pi / 0.5 / 40),
                           (4, "adams3", "random", 0.1),
                           (1, "adams4", "rest", 2 * math.pi / 0.5 / 100),
                           (4, "am5", "random", 2 * math.pi / 0.5 / 60),
                           (2, "am6", "rest", 0.3)]]

SCRIPT = """
import json, sys
import jjsim
out = []
for run in json.loads(sys.argv[1]):
    beta_c = run.pop("beta_c")
    r = jjsim.iv_normalized(beta_c, (0.0, 2.0, 0.1), t_avg=300, t_tr=100, seed=7, threads=1, **run)
    out.append(r.v.tobytes().hex())
print(json.dumps(out))
"""


def run_with_width(width):
    env = {**os.environ, "PYTHONPATH": str(ROOT / "python")}
    env.pop("JJ_VECTOR_WIDTH", None)
    if width is not None:
        env["JJ_VECTOR_WIDTH"] = width
    done = subprocess.run([sys.executable, "-c", SCRIPT, json.dumps(RUNS)], env=env,
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def test_the_narrowest_path_gives_the_bits_of_the_widest(jjsim):
    widest, narrowest = run_with_width(None), run_with_width("1")
    for run, wide, narrow in zip(RUNS, widest, narrowest):
        assert wide == narrow, run


def test_a_point_has_the_same_bits_alone_and_among_others(jjsim):
    currents = np.arange(21) * 0.1
    kwargs = dict(omega1=0.5, i1=1.0, h=0.1, t_avg=300, t_tr=100, start="rest", threads=1)
    for method in jjsim.METHODS:
        together = jjsim.iv_normalized(4, currents, method=method, **kwargs).v
        for i in (0, 9, 20):  # first lane, a middle one, the tail batch
            alone = jjsim.iv_normalized(4, [currents[i]], method=method, **kwargs).v
            assert alone.tobytes() == together[i:i + 1].tobytes(), (method, i)


@pytest.mark.parametrize("method", ["rk4", "adams4", "am6"])
def test_the_drive_table_is_the_drive(jjsim, method):
    # h dividing the rf period (a table) against h a few ulps longer (the
    # drive computed at every half step): the same curve to rounding.
    # Overdamped, so no chaos amplifies the difference.
    h = 2 * math.pi / 0.5 / 400
    kwargs = dict(omega1=0.5, i1=1.2, t_avg=500, t_tr=100, start="rest", method=method, threads=1)
    tabulated = jjsim.iv_normalized(0.2, (0.0, 1.5, 0.05), h=h, **kwargs).v
    computed = jjsim.iv_normalized(0.2, (0.0, 1.5, 0.05), h=h * (1 + 1e-12), **kwargs).v
    assert np.max(np.abs(tabulated - computed)) < 1e-8


@pytest.mark.parametrize("method", ["rk4", "adams3", "adams4", "am5", "am6"])
def test_on_a_step_the_reduced_phase_gives_omega1_to_rounding(jjsim, method):
    # Locked to the drive on the first Shapiro step, over a window of 3000 rf
    # periods (19,000 rad of phase taken off in whole turns): <v> = Omega1.
    period = 2 * math.pi
    r = jjsim.iv_normalized(0.5, (1.1, 1.5, 0.1), omega1=1.0, i1=1.0, h=period / 64,
                            t_avg=3000 * period, t_tr=300 * period, start="rest", method=method)
    assert np.max(np.abs(r.v - 1.0)) < 1e-13


@pytest.mark.parametrize("method", ["rk4", "adams4", "am6"])
def test_a_continuous_sweep_starts_with_the_point_from_rest(jjsim, method):
    # The continuous sweep runs one trajectory on the lanes' sines, drive and
    # reduced phase: its first point, from rest, is the lanes' point from rest.
    kwargs = dict(omega1=0.5, i1=1.0, h=2 * math.pi / 0.5 / 50, t_avg=300, t_tr=100,
                  method=method)
    sweep = jjsim.iv_normalized(4, (0.3, 1.5, 0.3), start="continuous", sweep="up_down", **kwargs)
    rest = jjsim.iv_normalized(4, (0.3, 1.5, 0.3), start="rest", **kwargs)
    assert sweep.v[:1].tobytes() == rest.v[:1].tobytes()
    # Hysteresis without rf: coming down, the junction keeps running at
    # I0 = 0.9, below the switching current 1, above the retrapping 0.64.
    kwargs.update(omega1=0.0, i1=0.0)
    sweep = jjsim.iv_normalized(4, (0.3, 1.5, 0.3), start="continuous", sweep="up_down", **kwargs)
    up, down = sweep.v[:5], sweep.v[5:][::-1]
    assert abs(up[2]) < 1e-6 and down[2] > 0.5
