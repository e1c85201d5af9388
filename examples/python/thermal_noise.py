"""Thermal noise: switching currents of an underdamped junction at two
temperatures, and the IV characteristic of an overdamped one rounded by the
noise beside the noiseless one.

Left: 1000 ramps dI0/dtau = 1e-4 of a junction with BetaC = 10 at
gamma = kT / E_J = 0.002 and 0.01. The junction escapes from its well before
Ic, the earlier and the more widely the hotter it is. Right: BetaC = 0.2;
without noise <v> is zero up to Ic and rises as sqrt(I0^2 - 1); with noise
the phase slips already below Ic (phase diffusion) and the corner rounds off.

    PYTHONPATH=python /usr/bin/python3 examples/python/thermal_noise.py [OUTPUT_DIR]
"""

import sys
from pathlib import Path

try:
    import jjsim
except ImportError:  # run from the source tree without PYTHONPATH
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
    import jjsim
import numpy as np
from jjsim import noise
from matplotlib.figure import Figure


def thermal_noise_figure():
    """Switching histograms and noise-rounded IV curves; returns the Figure."""
    fig = Figure(figsize=(12, 5.2), layout="constrained")
    hist, iv = fig.subplots(1, 2)
    colours = {0.002: "tab:blue", 0.01: "tab:red"}
    edges = np.linspace(0.84, 1.0, 65)
    for gamma, colour in colours.items():
        r = jjsim.switching_currents(10.0, gamma=gamma, ramp_rate=1e-4, n=1000, i_start=0.8,
                                     h=0.1, seed=1)
        s = noise.switching_statistics(r)
        hist.hist(r.i_sw, bins=edges, color=colour, alpha=0.65,
                  label=f"γ = {gamma:g}: ⟨I_sw⟩ = {s['mean']:.4f}, width {s['width']:.4f}")
    hist.axvline(1.0, color="grey", lw=0.8)
    hist.set_xlabel("switching current I_sw / Ic")
    hist.set_ylabel("ramps per bin (of 1000)")
    hist.set_title("Switching currents, BetaC = 10, dI0/dτ = 1e-4")
    hist.legend(loc="upper left")

    currents = (0.0, 2.0, 0.04)
    for gamma, style in ((0.0, "k-"), (0.05, "b-"), (0.2, "r-")):
        r = jjsim.iv_normalized(0.2, currents, h=0.02, t_avg=3000.0, t_tr=50.0, start="rest",
                                gamma=gamma, seed=2)
        iv.plot(r.i0, r.v, style, lw=1.6, label="no noise" if gamma == 0 else f"γ = {gamma:g}")
    i = np.linspace(0.0, 2.0, 201)
    iv.plot(i, noise.overdamped_mean_voltage(i, 0.2), "r:", lw=1.2,
            label="γ = 0.2, exact for BetaC = 0 (Ambegaokar-Halperin)")
    iv.set_xlabel("bias current I0 / Ic")
    iv.set_ylabel("mean voltage ⟨v⟩ = ⟨V⟩ / (Ic R)")
    iv.set_title("Noise-rounded IV characteristic, BetaC = 0.2")
    iv.legend(loc="upper left")
    for ax in (hist, iv):
        ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    thermal_noise_figure().savefig(out / "thermal_noise.png", dpi=100)
    print(out / "thermal_noise.png")
