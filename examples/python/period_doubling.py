"""Period doubling on the way to chaos: the voltage sampled once per rf
period against the bias current. A locked orbit gives one point per
current; the orbit's period doubles (2, 4, 8 points) in a cascade that ends
in a chaotic band.

    PYTHONPATH=python /usr/bin/python3 examples/python/period_doubling.py [OUTPUT_DIR]
"""

import sys
from pathlib import Path

try:
    import jjsim
except ImportError:  # run from the source tree without PYTHONPATH
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
    import jjsim
import jjsim.plot


def period_doubling_figure():
    """jjsim.bifurcation over the cascade, each current going on from the
    state the one below left, drawn by jjsim.plot.bifurcation; returns the
    Figure."""
    kwargs = dict(omega1=0.314159265359, i1=1.4)
    r = jjsim.bifurcation(4, (0.07, 0.162, 0.0005), h=0.05, cycles_tr=300, cycles_rec=64,
                          carry=True, **kwargs)
    return jjsim.plot.bifurcation(I0=r.i0, v=r.v, BetaC=4, I1=kwargs["i1"],
                                  Omega1=kwargs["omega1"], h=r.params["h"])


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    period_doubling_figure().savefig(out / "period_doubling.png", dpi=100)
    print(out / "period_doubling.png")
