"""Shapiro steps: under an rf drive of angular frequency Omega1 the junction
phase-locks to the drive over ranges of bias current, and the mean voltage
stays at <v> = n Omega1 on each of them (the ac Josephson effect measured as
a dc voltage).

    PYTHONPATH=python /usr/bin/python3 examples/python/shapiro_steps.py [OUTPUT_DIR]
"""

import math
import sys
from pathlib import Path

try:
    import jjsim
except ImportError:  # run from the source tree without PYTHONPATH
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
    import jjsim
import jjsim.plot


def shapiro_figure(beta_c=0.5, omega1=0.8, i1=1.2):
    """The IV characteristic under rf, every point from rest, drawn by
    jjsim.plot.iv_normalized with its guides at n Omega1; returns the Figure.
    The window holds whole rf periods on a mesh that divides the period, so
    that the steps are flat to rounding."""
    period = 2 * math.pi / omega1
    r = jjsim.iv_normalized(beta_c, (0.0, 2.5, 0.005), omega1=omega1, i1=i1, h=period / 200,
                            t_avg=40 * period, t_tr=20 * period, start="rest")
    return jjsim.plot.iv_normalized(I0=r.i0, v=r.v, BetaC=beta_c, I1=i1, Omega1=omega1,
                                    h=r.params["h"])


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    shapiro_figure().savefig(out / "shapiro_steps.png", dpi=100)
    print(out / "shapiro_steps.png")
