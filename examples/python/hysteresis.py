"""Hysteresis of an underdamped junction: the IV characteristic swept up and
back down. Going up, the junction stays in the zero-voltage state up to the
critical current I0 = 1 and jumps to the resistive branch <v> ~ I0; coming
back down it keeps running until the retrapping current, near
4 / (pi sqrt(BetaC)) for a large BetaC.

    PYTHONPATH=python /usr/bin/python3 examples/python/hysteresis.py [OUTPUT_DIR]
"""

import math
import sys
from pathlib import Path

try:
    import jjsim
except ImportError:  # run from the source tree without PYTHONPATH
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
    import jjsim
from matplotlib.figure import Figure


def hysteresis_figure(beta_c=10.0):
    """The up and down sweeps of iv_normalized with the ohmic line and the
    retrapping estimate; returns the Figure."""
    r = jjsim.iv_normalized(beta_c, (0.0, 1.5, 0.005), h=0.05, t_avg=300, t_tr=100,
                            start="continuous", sweep="up_down")
    fig = Figure(figsize=(8, 5.5))
    ax = fig.add_subplot()
    up, down = r.direction > 0, r.direction < 0
    ax.plot(r.i0[up], r.v[up], "-", color="tab:blue", lw=1.8, label="sweep up")
    ax.plot(r.i0[down], r.v[down], "--", color="tab:red", lw=1.8, label="sweep down")
    ax.plot([0, 1.5], [0, 1.5], ":", color="grey", lw=1, label="ohmic line ⟨v⟩ = I0")
    retrap = 4 / (math.pi * math.sqrt(beta_c))
    ax.axvline(retrap, color="tab:red", lw=0.8, alpha=0.6)
    ax.annotate("retrapping ≈ 4 / (π √BetaC)", (retrap, 0.08), xytext=(5, 0), textcoords="offset points",
                color="tab:red")
    ax.axvline(1.0, color="tab:blue", lw=0.8, alpha=0.6)
    ax.annotate("Ic", (1.0, 0.08), xytext=(5, 0), textcoords="offset points", color="tab:blue")
    ax.set_xlabel("bias current I0 / Ic")
    ax.set_ylabel("mean voltage ⟨v⟩ = ⟨V⟩ / (Ic R)")
    ax.set_title(f"Hysteretic IV characteristic, BetaC = {beta_c:g}")
    ax.set_xlim(0, 1.5)
    ax.set_ylim(-0.03, 1.55)
    ax.grid(True, color="#e0e0e0", lw=0.6)
    ax.legend(loc="upper left")
    return fig


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    hysteresis_figure().savefig(out / "hysteresis.png", dpi=100)
    print(out / "hysteresis.png")
