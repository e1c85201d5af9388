"""The Lyapunov spectrum against the bias current: where the larger exponent
is positive the junction is chaotic, where it is zero or negative it is
locked or quasi-periodic; the two always add up to -1/BetaC.

    PYTHONPATH=python /usr/bin/python3 examples/python/lyapunov_spectrum.py [OUTPUT_DIR]
"""

import sys
from pathlib import Path

try:
    import jjsim
except ImportError:  # run from the source tree without PYTHONPATH
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
    import jjsim
import jjsim.plot


def lyapunov_figure(beta_c=4.0, omega1=0.3333333, i1=1.5):
    """jjsim.lyapunov over two interleaved sweeps, drawn by jjsim.plot.lyapunov
    with its guide at -1/BetaC; returns the Figure."""
    r = jjsim.lyapunov(beta_c, (0.0, 1.2, 0.01), omega1=omega1, i1=i1, h=0.05, cycles_tr=100,
                       cycles_rec=300, sweeps=2)
    order = r.i0.argsort(kind="stable")
    return jjsim.plot.lyapunov(I0=r.i0[order], lyap_phi=r.lyap_phi[order],
                               lyap_v=r.lyap_v[order], BetaC=beta_c, I1=i1, Omega1=omega1,
                               h=r.params["h"])


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    lyapunov_figure().savefig(out / "lyapunov_spectrum.png", dpi=100)
    print(out / "lyapunov_spectrum.png")
