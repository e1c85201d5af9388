"""A strange attractor: the Poincare section of a chaotic junction, the
state (phi mod 2 pi, v) once every rf period, folds into the layered
fractal set of the driven damped pendulum.

    PYTHONPATH=python /usr/bin/python3 examples/python/strange_attractor.py [OUTPUT_DIR]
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


def strange_attractor_figure(beta_c=4.0, i0=0.07, omega1=0.314159265359, i1=1.4):
    """jjsim.stroboscopic over 20000 rf periods after 300, on a mesh of 400
    steps a period (an exact section), drawn by
    jjsim.plot.stroboscopic_section; returns the Figure."""
    h = 2 * math.pi / omega1 / 400
    r = jjsim.stroboscopic(beta_c, i0, omega1=omega1, i1=i1, h=h, cycles_tr=300,
                           cycles_rec=20000)
    return jjsim.plot.stroboscopic_section(phi_mod=r.phi, v=r.v, BetaC=beta_c, I0=i0, I1=i1,
                                           Omega1=omega1, h=h)


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    strange_attractor_figure().savefig(out / "strange_attractor.png", dpi=100)
    print(out / "strange_attractor.png")
