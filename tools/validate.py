#!/usr/bin/python3
"""Validation report of the suite against theory: docs/validation.md and its
figures in docs/validation/.

    /usr/bin/python3 tools/validate.py [--bin build] [--out docs]

Every row runs the programs of the build folder (faithful mode: the
programs' own bits, answers on standard input, the data file read with
jjsim.datafile) or, once the compiled engine is there, the jjsim simulation
functions (accurate mode). The exact values come from
tests/reference/exact_values.json, made by tests/reference/exact_values.py
with integrators independent of the suite. Exits with status 1 when a row
is outside its tolerance.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python"))

import matplotlib  # noqa: E402

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from scipy.special import jv  # noqa: E402

from jjsim import analysis  # noqa: E402
from jjsim.datafile import load  # noqa: E402

TWO_PI = 6.28318530718  # the programs' value of 2 pi
# 2e/h, exact since the 2019 redefinition of the SI (CODATA 2018).
TWO_E_OVER_H = 2 * 1.602176634e-19 / 6.62607015e-34  # Hz/V
TWO_E_OVER_HBAR = 2 * math.pi * TWO_E_OVER_H  # rad/(V s)
LITERAL = 3.0386e15  # the programs' 2e/hbar

try:  # the accurate mode needs the compiled engine
    import jjsim

    ENGINE = hasattr(jjsim, "iv_normalized")
except ImportError:  # pragma: no cover
    ENGINE = False


@dataclass
class Row:
    section: str
    quantity: str
    theory: float
    source: str
    simulation: float | None
    tolerance: float  # on the relative error
    mode: str  # "faithful" or "accurate"
    note: str = ""
    absolute: bool = False  # tolerance and error absolute (theory is 0)
    waiting: bool = False  # an accurate-mode row that needs the jjsim engine

    @property
    def error(self) -> float | None:
        if self.simulation is None:
            return None
        if self.absolute:
            return self.simulation - self.theory
        return (self.simulation - self.theory) / abs(self.theory)

    @property
    def verdict(self) -> str:
        if self.simulation is None:
            return "pending" if self.waiting else "FAIL"
        return "pass" if abs(self.error) <= self.tolerance else "FAIL"


class Runner:
    """Runs the programs of a build folder on answer lists in a scratch folder."""

    def __init__(self, bin_dir):
        self.bin_dir = os.path.abspath(bin_dir)
        self.scratch = tempfile.mkdtemp(prefix="jj-validate-")
        self.count = 0

    def run(self, program, *answers):
        self.count += 1
        name = f"{program}_{self.count}.dat"
        stream = "\n".join([name] + [_answer(a) for a in answers]) + "\n"
        subprocess.run([os.path.join(self.bin_dir, program)], input=stream, text=True, cwd=self.scratch,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        return load(os.path.join(self.scratch, name))


def _answer(value):
    return repr(float(value)) if isinstance(value, float) else str(value)


def _curve(data):
    """(I0, v) of the first series of an IV file."""
    series = data.series[0]
    return series["I0"], series["v"]


# ---------------------------------------------------------------------------
# Rows.

def overdamped_rows(run, rows, figures):
    beta_c, h, t_avg, t_tr = 0.001, 0.001, 2000.0, 20.0
    data = run.run("jj_ivnorm", beta_c, 1.0, 0.0, h, 0, t_avg, t_tr, 1.2, 2.01, 0.2, 1, 1, 0)
    i0, v = _curve(data)
    exact = np.sqrt(i0**2 - 1)
    for current, value, theory in zip(i0, v, exact):
        rows.append(Row("Overdamped junction", f"<v> at I0 = {current:.1f}, BetaC = {beta_c}", theory,
                        "sqrt(I0^2 - 1), overdamped RCSJ (Stewart, McCumber 1968)", value, 1.5e-3,
                        "faithful", "window 2000 rad, not whole Josephson periods: its end effect is "
                                    "below 1e-3; the BetaC correction is O(BetaC)"))
    figures["overdamped"] = figure_overdamped(i0, v, beta_c)
    if ENGINE:
        curve = jjsim.iv_normalized(beta_c=beta_c, i0=i0, h=h, t_avg=t_avg, t_tr=t_tr, start="continuous")
        for current, value in zip(curve.i0, curve.v):
            rows.append(Row("Overdamped junction", f"<v> at I0 = {current:.1f}, BetaC = {beta_c}",
                            math.sqrt(current**2 - 1), "sqrt(I0^2 - 1)", float(value), 1.5e-3, "accurate"))
    else:
        rows.append(Row("Overdamped junction", "<v> = sqrt(I0^2 - 1)", 1.0, "sqrt(I0^2 - 1)", None, 1.5e-3,
                        "accurate", "needs jjsim.iv_normalized", waiting=True))


def retrapping_rows(run, rows, figures, exact):
    points = []
    for entry in exact["retrapping"]:
        beta_c, i_r = entry["BetaC"], entry["I_r"]
        di = 0.002
        lowest = round(i_r - 0.03, 3)
        t_tr, t_avg = max(100.0, 10 * beta_c), 200.0
        data = run.run("jj_ivnorm", beta_c, 1.0, 0.0, 0.05, 0, t_avg, t_tr, lowest, 1.02, di, 1, 1, 1)
        (_, loop), = analysis.hysteresis_of(data)
        tol = (loop.retrapping_resolution * 1.0001 + entry["error"]) / i_r
        rows.append(Row("Hysteresis", f"retrapping current, BetaC = {beta_c:g}", i_r,
                        f"exact (unstable manifold of the saddle, DOP853); asymptote 4/(pi sqrt(BetaC)) = "
                        f"{entry['asymptote']:.4f} is {entry['asymptote'] / i_r - 1:+.1%} off",
                        loop.retrapping, tol, "faithful",
                        f"up-and-down sweep, grid {di}: known to ± {loop.retrapping_resolution:.4f}"))
        rows.append(Row("Hysteresis", f"switching current, BetaC = {beta_c:g}", 1.0,
                        "critical current: sin(phi) = I0 has a solution for I0 ≤ 1", loop.switching,
                        loop.switching_resolution * 1.0001 + 1e-9, "faithful",
                        f"grid {di}: known to ± {loop.switching_resolution:.4f}"))
        points.append((beta_c, i_r, entry["asymptote"], loop.retrapping, loop.retrapping_resolution))
        if ENGINE:
            curve = jjsim.iv_normalized(beta_c=beta_c, i0=(lowest, 1.02, di), h=0.05, t_avg=t_avg, t_tr=t_tr,
                                        start="continuous", sweep="up_down")
            (_, acc), = analysis.hysteresis_of(curve)
            rows.append(Row("Hysteresis", f"retrapping current, BetaC = {beta_c:g}", i_r, "exact",
                            acc.retrapping, (acc.retrapping_resolution * 1.0001 + entry["error"]) / i_r,
                            "accurate"))
    if not ENGINE:
        rows.append(Row("Hysteresis", "retrapping currents", 1.0, "exact", None, 0.0, "accurate",
                        "needs jjsim.iv_normalized(sweep='up_down')", waiting=True))
    figures["retrapping"] = figure_retrapping(points)


def step_rows(run, rows, figures, exact, bessel_table):
    cases = {}
    for entry in exact["steps"]:
        cases.setdefault((entry["BetaC"], entry["I1"], entry["Omega1"]), []).append(entry)
    panels = []
    for (beta_c, i1, omega1), entries in cases.items():
        t_rf = TWO_PI / omega1
        h = t_rf / 128
        di = 0.004 * omega1
        top = max(e["high"] for e in entries) + 0.1 * omega1
        bottom = round(-0.2 * omega1, 6)
        data = run.run("jj_ivnorm", beta_c, omega1, i1, h, 0, 100 * t_rf, 200 * t_rf, bottom, top, di, 1, 1, 0)
        n_avg = data.header["averaged_steps"]
        i0, v = _curve(data)
        found = analysis.shapiro_steps(i0, v, omega1)
        label = f"BetaC = {beta_c:g}, I1 = {i1:g}, Omega1 = {omega1:g}"
        for entry in entries:
            n = entry["n"]
            step = next((s for s in found if s.ratio == n and s.i_first <= 0.5 * (entry["low"] + entry["high"])
                         <= s.i_last), None)
            level = np.mean(v[(i0 >= step.i_first) & (i0 <= step.i_last)]) if step else None
            if n > 0:
                rows.append(Row("Shapiro steps", f"<v> on step n = {n} ({label})", n * omega1,
                                "n Omega1 (phase locking, Josephson relation)", level, 2.0 / n_avg, "faithful",
                                f"the program sums N+1 voltages over a window of N = {n_avg:.0f} steps: "
                                f"a bias of up to 1/N = {1 / n_avg:.1e}"))
            width = entry["high"] - entry["low"]
            simulated = None
            if step is not None and step.width is not None:
                simulated = step.width
            elif step is not None and n == 0:
                simulated = 2 * (step.i_high - 0.0)  # the zero step is symmetric; the sweep starts below it
            tol = ((step.width_error if step else di) + entry["error"]) / width
            bessel = 2 * abs(jv(n, i1 / omega1))
            rows.append(Row("Shapiro steps", f"width of step n = {n} ({label})", width,
                            "exact (Runge-Kutta, h = T_rf/2048, bisected edges)", simulated, tol, "faithful",
                            f"grid {di:g}; Bessel limit 2|J_{n}(I1/Omega1)| = {bessel:.4f} "
                            f"({bessel / width - 1:+.1%})"))
            bessel_table.append((label, n, width, simulated, bessel))
        panels.append((label, i0, v, omega1, found, entries))
        if ENGINE:
            curve = jjsim.iv_normalized(beta_c=beta_c, i0=(bottom, top, di), omega1=omega1, i1=i1, h=h,
                                        t_avg=100 * t_rf, t_tr=200 * t_rf, start="continuous")
            steps = analysis.shapiro_steps(curve.i0, curve.v, omega1)
            for entry in entries:
                if entry["n"] == 0:
                    continue
                step = next((s for s in steps if s.ratio == entry["n"] and s.width is not None), None)
                rows.append(Row("Shapiro steps", f"width of step n = {entry['n']} ({label})",
                                entry["high"] - entry["low"], "exact", step.width if step else None,
                                ((step.width_error if step else di) + entry["error"]) / (entry["high"] - entry["low"]),
                                "accurate"))
    if not ENGINE:
        rows.append(Row("Shapiro steps", "<v> = n Omega1 and step widths", 1.0, "exact", None, 0.0, "accurate",
                        "needs jjsim.iv_normalized with an rf drive", waiting=True))
    figures["shapiro"] = figure_shapiro(panels)


def lyapunov_rows(run, rows, figures, exact):
    ref = exact["lyapunov_pendulum"]
    beta_c, omega1, i1 = ref["beta_c"], ref["omega1"], ref["i1"]
    h = 0.05
    # The sum and a periodic point, from one sweep of two currents.
    locked = exact["lyapunov_locked"]["i0"]
    data = run.run("jj_lyap", beta_c, omega1, i1, h, 0, 100, 300, locked, locked, 1.0, 1)
    n_rec = data.header["recorded_steps"]
    lam_phi, lam_v, total = (data.column(c)[0] for c in ("lyap_phi", "lyap_v", "lyap_sum"))
    rows.append(Row("Lyapunov exponents", f"sum, BetaC = {beta_c:g}, I0 = {locked:g}", -1 / beta_c,
                    "-1/BetaC: the tangent flow contracts areas at the rate 1/BetaC", total, 1.5 / n_rec,
                    "faithful", f"the stretches of N or N+1 steps (as the rounding of tau decides) are "
                                f"divided by the span of N = {n_rec:.0f} steps: a bias of 0 or 1/N = {1 / n_rec:.1e}"))
    for name, value in (("Lyap(phi)", lam_phi), ("Lyap(v)", lam_v)):
        rows.append(Row("Lyapunov exponents", f"{name} on a locked orbit, I0 = {locked:g}", -0.5 / beta_c,
                        "-1/(2 BetaC): complex Floquet multipliers share the contraction", value, 2e-3,
                        "faithful", "300 rf periods: the finite-time exponents oscillate about the limit"))
    # The driven pendulum: blocks of 100 rf periods, each a run whose transient skips the earlier blocks.
    blocks, block, first = 16, 100, 100
    values = []
    for j in range(blocks):
        part = run.run("jj_lyap", beta_c, omega1, i1, h, 0, first + j * block, block, ref["i0"], ref["i0"], 1.0, 1)
        values.append(part.column("lyap_phi")[0])
    estimate = analysis.block_average(values)
    combined = math.hypot(estimate.error, ref["lyap_phi_error"])
    rows.append(Row("Lyapunov exponents", f"largest exponent, driven pendulum (BetaC = 4, Omega1 = 1/3, I1 = 1.5, "
                                          f"I0 = 0): {estimate.describe()}", ref["lyap_phi"],
                    f"reference: one trajectory of 10000 rf periods, 100 blocks, "
                    f"{ref['lyap_phi']:.4f} ± {ref['lyap_phi_error']:.4f}", estimate.mean,
                    3 * combined / abs(ref["lyap_phi"]), "faithful",
                    f"{blocks} runs of jj_lyap, run j recording periods {first} + 100 j to {first} + 100 (j+1); "
                    "tolerance 3 sigma of the difference"))
    rows.append(Row("Lyapunov exponents", "largest exponent significantly positive (t test, 99%)", 1.0,
                    "chaos of the driven pendulum (Baker, Gollub)", 1.0 if estimate.positive else 0.0, 0.0,
                    "faithful", f"t = {estimate.t:.1f} over {blocks} blocks"))
    if ENGINE:
        acc = [float(jjsim.lyapunov(beta_c=beta_c, i0=[ref["i0"]], omega1=omega1, i1=i1, h=h,
                                    cycles_tr=first + j * block, cycles_rec=block).lyap_phi[0])
               for j in range(blocks)]
        est = analysis.block_average(acc)
        rows.append(Row("Lyapunov exponents", "largest exponent, driven pendulum", ref["lyap_phi"], "reference",
                        est.mean, 3 * math.hypot(est.error, ref["lyap_phi_error"]) / abs(ref["lyap_phi"]),
                        "accurate"))
    else:
        rows.append(Row("Lyapunov exponents", "sum, locked point, driven pendulum", 1.0, "as above", None, 0.0,
                        "accurate", "needs jjsim.lyapunov", waiting=True))
    figures["lyapunov"] = figure_lyapunov(values, estimate, ref)


def cascade_rows(run, rows, figures, exact):
    pd = exact["period_doubling"]
    beta_c, i1, omega1 = pd["beta_c"], pd["i1"], pd["omega1"]
    readme = (0.155, 0.118, 0.097)
    found = []
    for k, (current, error) in enumerate(zip(pd["currents"], pd["error"])):
        di = 0.0002
        low, high = round(current - 0.002, 4), round(current + 0.002, 4)
        # Later doublings relax more slowly (their multiplier moves faster with I0 to -1).
        transient = 3000 * 2**k
        # 256 recorded periods: the drive's phase jumps by one mesh step where the recording
        # begins, and the orbit's relaxation from that kick fills the first samples.
        data = run.run("jj_scatter", beta_c, omega1, i1, 0.05, 0, transient, 256, low, high, di, 1)
        # Near a doubling the orbit's residual alternation dies out slowly: 1e-5 of the range is settled.
        periods = analysis.periods_of(data, rtol=1e-5)
        below, above = 2 ** (k + 1), 2**k
        doubled = [i for i, p in periods if p.period == below]
        single = [i for i, p in periods if p.period == above and doubled and i > max(doubled)]
        edge = resolution = None
        if doubled and single:
            edge, resolution = 0.5 * (max(doubled) + min(single)), 0.5 * (min(single) - max(doubled))
        rows.append(Row("Period doubling", f"doubling {2**k} -> {2**(k + 1)} (README: about {readme[k]})", current,
                        "exact: Floquet multiplier -1 of the period-2^k orbit (Newton, variational equations)",
                        edge, ((resolution or di / 2) * 1.0001 + 2e-4 + error) / current, "faithful",
                        f"{transient} rf periods of transient, grid {di}, edge known to ± {resolution or 0:.4f}; slow "
                        f"relaxation near the doubling can move it by 2e-4"))
        found.append(edge)
    readme_data = run.run("jj_scatter", beta_c, omega1, i1, 0.05, 0, 300, 64, 0.07, 0.162, 0.001, 2)
    figures["cascade"] = figure_cascade(readme_data, pd["currents"], readme)
    if not ENGINE:
        rows.append(Row("Period doubling", "doublings", 1.0, "exact", None, 0.0, "accurate",
                        "needs jjsim.bifurcation", waiting=True))


def physical_rows(run, rows, figures):
    ic, c, r = 0.1, 1.0, 1.814
    omega_p_lit = math.sqrt(ic / c * 3.0386e24)
    # A frequency that makes Omega1 = 1 with the programs' omega_p, so that
    # the window is whole rf periods.
    f_ghz = omega_p_lit / 6283185307.18
    h = TWO_PI / 128
    data = run.run("jj_iv", ic, c, 0, r, 1, repr(f_ghz), 0.1, h, 0, 4000 * TWO_PI, 300 * TWO_PI,
                   0.115, 0.125, 0.005, 1, 0, 0, 0)
    volts = data.series[0]["V"]
    mean_mv = float(np.mean(volts))
    josephson = f_ghz * 1e9 / TWO_E_OVER_H * 1e3  # mV
    n_avg = data.header["averaged_steps"]
    rows.append(Row("Physical model", f"<V> on step n = 1 at f = {f_ghz:.4f} GHz (jj_iv, mV)", josephson,
                    "Josephson relation V = n f h/2e, 2e/h = 483597.8484 GHz/V (CODATA, exact)", mean_mv,
                    2.5e-5, "faithful",
                    f"the literal 3.0386e15 rad/(V s) is {LITERAL / TWO_E_OVER_HBAR - 1:+.3e} above 2e/hbar: "
                    f"voltages come out {TWO_E_OVER_HBAR / LITERAL - 1:+.3e} low; averaging bias "
                    f"below 1/N = {1 / n_avg:.1e}"))
    beta_exact = TWO_E_OVER_HBAR * 1e-3 * ic * r * r * c * 1e-12
    omega_p_exact = math.sqrt(TWO_E_OVER_HBAR * ic * 1e-3 / (c * 1e-12))
    omega_c_exact = TWO_E_OVER_HBAR * ic * 1e-3 * r
    for name, key, theory in (("BetaC_normal", "BetaC_normal", beta_exact),
                              ("plasma frequency omega_p (rad/s)", "omega_p", omega_p_exact),
                              ("characteristic frequency omega_c (rad/s)", "omega_c", omega_c_exact)):
        rows.append(Row("Physical model", f"{name}, Ic = {ic} mA, C = {c} pF, R = {r} Ohm (header)", theory,
                        "2e Ic R^2 C / hbar, sqrt(2e Ic / (hbar C)), 2e Ic R / hbar with CODATA 2e/h",
                        data.header[key], 2.5e-5, "faithful",
                        "the literal 2e/hbar: BetaC and omega_c +2.14e-5, omega_p +1.07e-5 (printed with 6 or 7 "
                        "digits)"))
    if ENGINE:
        curve = jjsim.iv_physical(ic, c, [0.12], law="constant", r_normal=r, f_rf_GHz=f_ghz, i_rf_mA=0.1, h=h,
                                  t_avg=4000 * TWO_PI, t_tr=300 * TWO_PI, start="continuous")
        rows.append(Row("Physical model", "<V> on step n = 1 (mV)", josephson, "V = f h/2e (CODATA)",
                        float(curve.v[0]), 5e-6, "accurate"))
        rows.append(Row("Physical model", "BetaC_normal", beta_exact, "CODATA",
                        float(curve.derived["beta_c_normal"]), 1e-12, "accurate"))
        rows.append(Row("Physical model", "omega_p", omega_p_exact, "CODATA",
                        float(curve.derived["omega_p"]), 1e-12, "accurate"))
    else:
        rows.append(Row("Physical model", "<V> on step 1, BetaC_normal, omega_p with 2e/h exact", 1.0, "CODATA",
                        None, 0.0, "accurate", "needs jjsim.iv_physical", waiting=True))


# ---------------------------------------------------------------------------
# Figures.

def figure_overdamped(i0, v, beta_c):
    """Overdamped IV: the program's <v> on sqrt(I0^2 - 1)."""
    fig, ax = plt.subplots(figsize=(6, 4))
    grid = np.linspace(1, 2.05, 200)
    ax.plot(grid, np.sqrt(grid**2 - 1), color="0.3", label="sqrt(I0² − 1)")
    ax.plot(i0, v, "o", color="tab:red", label=f"jj_ivnorm, BetaC = {beta_c}")
    ax.set_xlabel("I0 / Ic")
    ax.set_ylabel("<v>")
    ax.set_title("Overdamped junction")
    ax.legend()
    fig.tight_layout()
    return fig


def figure_retrapping(points):
    """Retrapping current against BetaC: exact, asymptote and the programs' sweeps."""
    fig, ax = plt.subplots(figsize=(6, 4))
    beta = np.array([p[0] for p in points])
    grid = np.geomspace(1.5, 120, 200)
    ax.plot(grid, 4 / (np.pi * np.sqrt(grid)), "--", color="0.5", label="asymptote 4/(π √BetaC)")
    ax.plot(beta, [p[1] for p in points], "s-", color="0.2", mfc="none", ms=9, label="exact")
    ax.errorbar(beta, [p[3] for p in points], yerr=[p[4] for p in points], fmt="o", color="tab:red",
                ms=4, capsize=3, label="jj_ivnorm up-and-down sweep")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("BetaC")
    ax.set_ylabel("retrapping current I_r / Ic")
    ax.set_title("Retrapping current of the unforced junction")
    ax.legend()
    fig.tight_layout()
    return fig


def figure_shapiro(panels):
    """IV staircases with the steps found and the exact edges."""
    fig, axes = plt.subplots(1, len(panels), figsize=(6 * len(panels), 4.2))
    for ax, (label, i0, v, omega1, found, entries) in zip(np.atleast_1d(axes), panels):
        ax.plot(i0, v / omega1, ".", ms=2, color="tab:blue", label="jj_ivnorm")
        for step in found:
            if step.ratio.denominator == 1:
                ax.axvspan(step.i_first, step.i_last, color="tab:green", alpha=0.15)
        for entry in entries:
            for edge in (entry["low"], entry["high"]):
                ax.axvline(edge, color="0.3", lw=0.7, ls="--")
        ax.set_xlabel("I0 / Ic")
        ax.set_ylabel("<v> / Omega1")
        ax.set_title(label + "\nshaded: steps found; dashed: exact edges", fontsize=10)
    fig.tight_layout()
    return fig


def figure_cascade(data, exact, readme):
    """The README's bifurcation diagram with the exact doublings."""
    fig, ax = plt.subplots(figsize=(7, 4.5))
    ax.plot(data.column("I0"), data.column("v"), ",", color="k")
    for k, current in enumerate(exact):
        ax.axvline(current, color="tab:red", lw=0.8, label="exact doubling" if k == 0 else None)
        ax.axvline(readme[k], color="tab:blue", lw=0.8, ls=":", label="README's value" if k == 0 else None)
    ax.set_xlabel("I0 / Ic")
    ax.set_ylabel("sampled v")
    ax.set_title("jj_scatter, BetaC = 4, Omega1 = π/10, I1 = 1.4 (README's example)")
    ax.legend(loc="lower right")
    fig.tight_layout()
    return fig


def figure_lyapunov(values, estimate, ref):
    """Block exponents of the driven pendulum with both error bars."""
    fig, ax = plt.subplots(figsize=(6, 4))
    ax.plot(np.arange(1, len(values) + 1), values, "o", color="tab:red", label="jj_lyap, one block per run")
    ax.axhspan(estimate.mean - estimate.error, estimate.mean + estimate.error, color="tab:red", alpha=0.2,
               label=f"block mean ± error: {estimate.mean:.4f} ± {estimate.error:.4f}")
    ax.axhspan(ref["lyap_phi"] - ref["lyap_phi_error"], ref["lyap_phi"] + ref["lyap_phi_error"], color="0.3",
               alpha=0.4, label=f"reference: {ref['lyap_phi']:.4f} ± {ref['lyap_phi_error']:.4f}")
    ax.axhline(0, color="k", lw=0.6)
    ax.set_xlabel("block (100 rf periods)")
    ax.set_ylabel("Lyap(phi)  (1/rad)")
    ax.set_title("Driven pendulum, BetaC = 4, Omega1 = 1/3, I1 = 1.5, I0 = 0")
    ax.legend(fontsize=8)
    fig.tight_layout()
    return fig


# ---------------------------------------------------------------------------
# Report.

def _number(x):
    if x is None:
        return "—"
    return f"{x:.6g}"


def write_report(path, rows, bessel_table, figure_names, seconds):
    lines = [
        "# Validation against theory",
        "",
        "Made by `make validate` (`tools/validate.py`); do not edit by hand. Every row states its mode:",
        "**faithful** runs the programs of the build (their bits, the physical literals 3.0386e15 rad/(V s) for",
        "2e/hbar), **accurate** the `jjsim` simulation functions (exact 2e/h = 483597.8484 GHz/V). The exact",
        "values are in `tests/reference/exact_values.json`, made by `tests/reference/exact_values.py` with",
        "integrators independent of the suite. The relative error is (simulation − theory)/theory; a row",
        "passes when its magnitude is within the tolerance.",
        "",
    ]
    pending = [r for r in rows if r.verdict == "pending"]
    for section in dict.fromkeys(r.section for r in rows):
        lines += [f"## {section}", "",
                  "| Quantity | Theory | Source | Simulation | Rel. error | Tolerance | Mode | Verdict | Note |",
                  "|---|---|---|---|---|---|---|---|---|"]
        for r in rows:
            if r.section != section or r.verdict == "pending":
                continue
            error = "—" if r.error is None else f"{r.error:+.2e}"
            lines.append(f"| {r.quantity} | {_number(r.theory)} | {r.source} | {_number(r.simulation)} | {error} "
                         f"| {r.tolerance:.1e} | {r.mode} | {r.verdict} | {r.note} |")
        lines.append("")
        if section == "Shapiro steps":
            lines += ["Step widths beside the high-frequency (Bessel) limit 2|J_n(I1/Omega1)|:", "",
                      "| Case | n | Exact width | jj_ivnorm | Bessel limit | Bessel error |", "|---|---|---|---|---|---|"]
            for label, n, width, simulated, bessel in bessel_table:
                lines.append(f"| {label} | {n} | {width:.5f} | {_number(simulated)} | {bessel:.5f} "
                             f"| {bessel / width - 1:+.1%} |")
            lines.append("")
    if pending:
        lines += ["## Rows waiting for the jjsim engine (accurate mode)", ""]
        lines += [f"- {r.section}: {r.quantity} ({r.note})" for r in pending]
        lines.append("")
    lines += ["## Physical constant", "",
              f"- 2e/h = {TWO_E_OVER_H / 1e9:.6f} GHz/V (CODATA 2018, exact); 2e/hbar = {TWO_E_OVER_HBAR:.7e} rad/(V s).",
              f"- The programs' literal 3.0386e15 is {LITERAL / TWO_E_OVER_HBAR - 1:+.3e} relative to it: BetaC and "
              f"omega_c are that much high, omega_p half of it ({math.sqrt(LITERAL / TWO_E_OVER_HBAR) - 1:+.3e}), "
              f"and every physical voltage {TWO_E_OVER_HBAR / LITERAL - 1:+.3e} low.", "",
              "## Figures", ""]
    lines += [f"![{name}](validation/{name}.png)" for name in figure_names]
    lines += ["", f"Run time: {seconds:.0f} s.", ""]
    with open(path, "w") as stream:
        stream.write("\n".join(lines))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs"))
    args = parser.parse_args(argv)
    started = time.time()
    with open(os.path.join(ROOT, "tests", "reference", "exact_values.json")) as stream:
        exact = json.load(stream)
    run = Runner(args.bin)
    rows, figures, bessel_table = [], {}, []
    overdamped_rows(run, rows, figures)
    retrapping_rows(run, rows, figures, exact)
    step_rows(run, rows, figures, exact, bessel_table)
    lyapunov_rows(run, rows, figures, exact)
    cascade_rows(run, rows, figures, exact)
    physical_rows(run, rows, figures)
    os.makedirs(os.path.join(args.out, "validation"), exist_ok=True)
    for name, fig in figures.items():
        fig.savefig(os.path.join(args.out, "validation", f"{name}.png"), dpi=110)
        plt.close(fig)
    write_report(os.path.join(args.out, "validation.md"), rows, bessel_table, list(figures), time.time() - started)
    failed = [r for r in rows if r.verdict == "FAIL"]
    for r in rows:
        if r.verdict != "pending":
            error = "" if r.error is None else f"{r.error:+.2e}"
            print(f"{r.verdict:5} {r.mode:9} {r.quantity}: {error} (tolerance {r.tolerance:.1e})")
    print(f"{len(rows) - len(failed)} rows pass or wait, {len(failed)} fail; report {args.out}/validation.md")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
