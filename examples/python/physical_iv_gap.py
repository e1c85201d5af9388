"""The IV curve of a niobium-like tunnel junction in physical units: below
the gap voltage 2 Delta / e the quasiparticle current is small (the subgap
resistance), at the gap it rises steeply, and above it the curve follows the
normal resistance. Swept up, the junction leaves the supercurrent branch at
Ic and lands on the gap; swept back down it stays resistive far below Ic.

    PYTHONPATH=python /usr/bin/python3 examples/python/physical_iv_gap.py [OUTPUT_DIR]
"""

import sys
from pathlib import Path

try:
    import jjsim
except ImportError:  # run from the source tree without PYTHONPATH
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
    import jjsim
from matplotlib.figure import Figure


def physical_iv_figure(i_c_mA=0.1, c_pF=1.0, v_gap_mV=2.8, r_subgap=200.0, r_normal=20.0):
    """jjsim.iv_physical with the continuous resistance law, swept up and down,
    with the gap voltage and the two resistances as guides; voltage in mV
    against current in mA. Returns the Figure."""
    r = jjsim.iv_physical(i_c_mA, c_pF, (0.0, 0.2, 0.001), law="continuous", v_depth_mV=0.1,
                          v_gap_mV=v_gap_mV, r_subgap=r_subgap, r_normal=r_normal, h=0.02,
                          t_avg=200, t_tr=200, sweep="up_down")
    fig = Figure(figsize=(8, 5.5))
    ax = fig.add_subplot()
    up, down = r.direction > 0, r.direction < 0
    ax.plot(r.v[up], r.i0[up], "-", color="tab:blue", lw=1.8, label="sweep up")
    ax.plot(r.v[down], r.i0[down], "--", color="tab:red", lw=1.8, label="sweep down")
    v = [0, 5]
    ax.plot(v, [x / r_normal for x in v], ":", color="grey", label=f"R_normal = {r_normal:g} Ω")
    ax.plot(v, [x / r_subgap for x in v], "-.", color="grey", lw=0.8,
            label=f"R_subgap = {r_subgap:g} Ω")
    ax.axvline(v_gap_mV, color="tab:green", lw=0.8)
    ax.annotate("V_gap", (v_gap_mV, 0.19), xytext=(4, 0), textcoords="offset points",
                color="tab:green")
    ax.axhline(i_c_mA, color="tab:blue", lw=0.6, alpha=0.5)
    ax.set_xlabel("mean voltage ⟨V⟩ (mV)")
    ax.set_ylabel("bias current I (mA)")
    p = r.params
    ax.set_title(f"Physical IV curve with the gap: Ic = {i_c_mA:g} mA, C = {c_pF:g} pF\n"
                 f"BetaC_normal = {p['beta_c_normal']:.0f}, BetaC_subgap = {p['beta_c_subgap']:.0f}")
    ax.set_xlim(-0.05, 4.5)
    ax.set_ylim(0, 0.205)
    ax.grid(True, color="#e0e0e0", lw=0.6)
    ax.legend(loc="upper left")
    return fig


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    physical_iv_figure().savefig(out / "physical_iv_gap.png", dpi=100)
    print(out / "physical_iv_gap.png")
