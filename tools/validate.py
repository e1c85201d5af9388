#!/usr/bin/python3
"""Validation report of the suite against theory: docs/validation.md and its
figures in docs/validation/.

    /usr/bin/python3 tools/validate.py [--bin build] [--out docs]

Every row runs either the programs of the build folder (faithful mode: the
programs' own bits, answers on standard input, the data file read with
jjsim.datafile) or the jjsim simulation functions in their accurate mode
(whole step counts, phase-difference means, CODATA's 2e/h), built with the
programs (python/jjsim/_engine). The exact values come from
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
import warnings
from dataclasses import dataclass

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python"))

import matplotlib  # noqa: E402

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from scipy.special import jv  # noqa: E402

import jjsim  # noqa: E402
from jjsim import analysis, plot  # noqa: E402
from jjsim.datafile import load  # noqa: E402

TWO_PI = 6.28318530718  # the programs' value of 2 pi
# 2e/h, exact since the 2019 redefinition of the SI (CODATA 2018).
TWO_E_OVER_H = 2 * 1.602176634e-19 / 6.62607015e-34  # Hz/V
TWO_E_OVER_HBAR = 2 * math.pi * TWO_E_OVER_H  # rad/(V s)
LITERAL = 3.0386e15  # the programs' 2e/hbar
# The accurate mode's 2e/h is the exact one, from e and h, to the double.
ENGINE_CONSTANT = "the accurate mode's 2e/h is the exact one, from the SI's e and h"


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
            return "FAIL"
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
                        "faithful", "jj_ivnorm, window 2000 rad, not whole Josephson periods: its end "
                                    "effect is below 1e-3"))
    accurate = []
    for current, theory in zip(i0, exact):
        # A window of whole Josephson periods 2 pi/sqrt(I0^2 - 1): the phase gains a whole
        # number of 2 pi over it, and the mean has no end effect left.
        periods = math.floor(t_avg * theory / (2 * math.pi))
        curve = jjsim.iv_normalized(beta_c, [float(current)], h=h, t_avg=periods * 2 * math.pi / theory,
                                    t_tr=t_tr)
        accurate.append(float(curve.v[0]))
        rows.append(Row("Overdamped junction", f"<v> at I0 = {current:.1f}, BetaC = {beta_c}", theory,
                        "sqrt(I0^2 - 1)", accurate[-1], 2e-6, "accurate",
                        f"jjsim.iv_normalized over {periods} whole Josephson periods: what is left is the "
                        f"BetaC = {beta_c} correction and the integrator's"))
    figures["overdamped"] = figure_overdamped(data, accurate)


def retrapping_rows(run, rows, figures, exact):
    points = []
    for entry in exact["retrapping"]:
        beta_c, i_r = entry["BetaC"], entry["I_r"]
        di = 0.002
        lowest = round(i_r - 0.03, 3)
        t_tr, t_avg = max(100.0, 10 * beta_c), 200.0
        asymptote = (f"asymptote 4/(pi sqrt(BetaC)) = {entry['asymptote']:.5f} is "
                     f"{entry['asymptote'] / i_r - 1:+.2%} off")
        data = run.run("jj_ivnorm", beta_c, 1.0, 0.0, 0.05, 0, t_avg, t_tr, lowest, 1.02, di, 1, 1, 1)
        (_, loop), = analysis.hysteresis_of(data)
        rows.append(Row("Hysteresis", f"retrapping current, BetaC = {beta_c:g}", i_r,
                        f"exact (unstable manifold of the saddle, DOP853); {asymptote}",
                        loop.retrapping, (loop.retrapping_resolution * 1.0001 + entry["error"]) / i_r, "faithful",
                        f"jj_ivnorm up-and-down sweep, grid {di}: known to ± {loop.retrapping_resolution:.4f}"))
        rows.append(Row("Hysteresis", f"switching current, BetaC = {beta_c:g}", 1.0,
                        "critical current: sin(phi) = I0 has a solution for I0 ≤ 1", loop.switching,
                        loop.switching_resolution * 1.0001 + 1e-9, "faithful",
                        f"grid {di}: known to ± {loop.switching_resolution:.4f}"))
        # Accurate: the same up-and-down sweep, then a fine descent through its bracket of the
        # retrapping current, the running state carried from point to point.
        curve = jjsim.iv_normalized(beta_c, (lowest, 1.02, di), h=0.05, t_avg=t_avg, t_tr=t_tr,
                                    start="continuous", sweep="up_down")
        (_, coarse), = analysis.hysteresis_of(curve)
        top = coarse.retrapping + coarse.retrapping_resolution + 0.001
        fine = jjsim.iv_normalized(beta_c, [1.02] + list(np.linspace(top, top - 0.004, 401)), h=0.05,
                                   t_avg=t_avg, t_tr=t_tr, start="continuous")
        up = next(b for b in analysis.iv_branches(curve) if b.direction == "up")
        loop_acc = analysis.hysteresis_currents(up.i0, up.v, fine.i0[1:], fine.v[1:])
        rows.append(Row("Hysteresis", f"retrapping current, BetaC = {beta_c:g}", i_r, f"exact; {asymptote}",
                        loop_acc.retrapping, (loop_acc.retrapping_resolution * 1.0001 + 1e-6) / i_r, "accurate",
                        f"jjsim.iv_normalized, a descent in steps of 1e-5 through the sweep's bracket: known to "
                        f"± {loop_acc.retrapping_resolution:.0e}, and the mesh h = 0.05 moves it by up to 1e-6"))
        rows.append(Row("Hysteresis", f"switching current, BetaC = {beta_c:g}", 1.0, "critical current",
                        coarse.switching, coarse.switching_resolution * 1.0001 + 1e-9, "accurate",
                        f"jjsim.iv_normalized up-and-down sweep, grid {di}: known to ± "
                        f"{coarse.switching_resolution:.4f} (closer to 1 the escape through the saddle-node "
                        f"bottleneck outlasts any finite window)"))
        points.append((beta_c, i_r, loop.retrapping, loop.retrapping_resolution, loop_acc.retrapping))
        if beta_c == 4.0:
            loop_figure = (data, i_r)
    figures["retrapping"] = figure_retrapping(points)
    figures["hysteresis"] = figure_hysteresis(*loop_figure)


def _refined_edge(beta_c, omega1, i1, h, n, currents, periods_tr, periods_avg, which):
    """An edge of step n from a fine grid of currents, every point from rest
after the exact edges' 400 rf periods and averaged over their 600:
    (edge, resolution) from the plateau that reaches the grid's end."""
    curve = jjsim.iv_normalized(beta_c, currents, omega1=omega1, i1=i1, h=h, t_avg=periods_avg * TWO_PI / omega1,
                                t_tr=periods_tr * TWO_PI / omega1, start="rest")
    # On the step as the exact edges count it: within 1e-7 of n Omega1. Just off a step <v>
    # leaves n Omega1 as the root of the distance, so a looser tolerance widens the step.
    steps = [s for s in analysis.shapiro_steps(curve.i0, curve.v, omega1, max_denominator=1, atol=1e-7, rtol=0)
             if s.ratio == n]
    step = steps[-1] if which == "low" else steps[0]
    return (step.i_low, step.resolution) if which == "low" else (step.i_high, step.resolution)


def step_rows(run, rows, figures, exact, bessel_table):
    cases = {}
    for entry in exact["steps"]:
        cases.setdefault((entry["BetaC"], entry["I1"], entry["Omega1"]), []).append(entry)
    for number, ((beta_c, i1, omega1), entries) in enumerate(cases.items(), start=1):
        t_rf = TWO_PI / omega1
        h = t_rf / 128
        di = 0.004 * omega1
        top = max(e["high"] for e in entries) + 0.1 * omega1
        bottom = round(-0.2 * omega1, 6)
        data = run.run("jj_ivnorm", beta_c, omega1, i1, h, 0, 100 * t_rf, 200 * t_rf, bottom, top, di, 1, 1, 0)
        n_avg = data.header["averaged_steps"]
        i0, v = _curve(data)
        found = analysis.shapiro_steps(i0, v, omega1)
        curve = jjsim.iv_normalized(beta_c, (bottom, top, di), omega1=omega1, i1=i1, h=h, t_avg=100 * t_rf,
                                    t_tr=200 * t_rf, start="continuous")
        (_, found_acc), = analysis.steps_of(curve)
        label = f"BetaC = {beta_c:g}, I1 = {i1:g}, Omega1 = {omega1:g}"
        accurate_edges = []
        for entry in entries:
            n = entry["n"]
            middle = 0.5 * (entry["low"] + entry["high"])
            step = next((s for s in found if s.ratio == n and s.i_first <= middle <= s.i_last), None)
            step_acc = next((s for s in found_acc if s.ratio == n and s.i_first <= middle <= s.i_last), None)
            if n > 0:
                level = np.mean(v[(i0 >= step.i_first) & (i0 <= step.i_last)]) if step else None
                rows.append(Row("Shapiro steps", f"<v> on step n = {n} ({label})", n * omega1,
                                "n Omega1 (phase locking, Josephson relation)", level, 2.0 / n_avg, "faithful",
                                f"jj_ivnorm sums N+1 voltages over a window of N = {n_avg:.0f} steps: a bias of up "
                                f"to 1/N = {1 / n_avg:.1e}"))
                level = (np.mean(curve.v[(curve.i0 >= step_acc.i_first) & (curve.i0 <= step_acc.i_last)])
                         if step_acc else None)
                deviation = step_acc.max_deviation / (n * omega1) if step_acc else math.nan
                rows.append(Row("Shapiro steps", f"<v> on step n = {n} ({label})", n * omega1,
                                "n Omega1", level, 1e-10, "accurate",
                                f"jjsim.iv_normalized, (phi_end - phi_start)/T over 100 rf periods of 128 steps: "
                                f"a settled locked orbit gains exactly 2 pi n per period; the mean of "
                                f"{step_acc.points if step_acc else 0} points, the worst off by {deviation:.0e} "
                                f"(next to the edges the orbit is still relaxing after 200 periods)"))
            width = entry["high"] - entry["low"]
            simulated = None
            if step is not None and step.width is not None:
                simulated = step.width
            elif step is not None and n == 0:
                simulated = 2 * step.i_high  # the zero step is symmetric; the sweep starts below it
            tol = ((step.width_error if step else di) + entry["error"]) / width
            bessel = 2 * abs(jv(n, i1 / omega1))
            rows.append(Row("Shapiro steps", f"width of step n = {n} ({label})", width,
                            f"exact (Runge-Kutta, h = T_rf/2048, bisected edges); Bessel limit 2|J_{n}(I1/Omega1)| "
                            f"= {bessel:.4f} is {bessel / width - 1:+.1%} off at this Omega1", simulated, tol,
                            "faithful", f"jj_ivnorm, continuous sweep, grid {di:g}"))
            # Accurate: both edges again on grids 40 times finer, every point from rest as the
            # exact edges were found.
            fine = di / 40
            high, res_high = _refined_edge(beta_c, omega1, i1, h, n, list(step_acc.i_last + fine * np.arange(41)),
                                           400, 600, "high")
            if n == 0:
                low, res_low = -high, res_high  # I0 -> -I0, phi -> -phi maps the step onto itself
            else:
                low, res_low = _refined_edge(beta_c, omega1, i1, h, n,
                                             list(step_acc.i_first - fine * np.arange(40, -1, -1)), 400, 600, "low")
            accurate_edges.append((low, high))
            rows.append(Row("Shapiro steps", f"width of step n = {n} ({label})", width, "exact", high - low,
                            ((res_high + res_low) * 1.0001 + 1e-6 + entry["error"]) / width, "accurate",
                            f"jjsim.iv_normalized, edges on grids of {fine:g}, from rest, 400 rf periods of "
                            f"transient and 600 averaged, on the step within 1e-7 of n Omega1 (as the exact edges); "
                            f"known to ± {res_low:.0e} each" + ("; width twice the upper edge, the step "
                                                                           "being symmetric" if n == 0 else "")))
            bessel_table.append((label, n, width, simulated, high - low, bessel))
        figures[f"shapiro_{number}"] = figure_shapiro(data, curve, found, entries, accurate_edges)


def lyapunov_order_rows(rows):
    """The accurate mode's exponents converge at each multistep method's
    order: the slope of log(abs(sum + 1/BetaC)) against log h on a locked orbit."""
    beta_c, omega1, i1, i0 = 0.5, 0.5, 1.0, 0.3
    period = TWO_PI / omega1
    meshes = (128, 256, 512)
    multistep = [(m["key"], m["order"]) for m in jjsim._engine.method_table() if m["history_rows"]]
    for method, order in multistep:
        name = f"method='{method}'"
        errors = []
        for n in meshes:
            r = jjsim.lyapunov(beta_c, [i0], omega1=omega1, i1=i1, h=period / n, method=method,
                               cycles_tr=20, cycles_rec=40)
            errors.append(abs(float(r.sum[0]) + 1 / beta_c))
        slope = -float(np.polyfit(np.log(meshes), np.log(errors), 1)[0])
        rows.append(Row("Lyapunov exponents",
                        f"order of the sum with {name}: slope of log(abs(sum + 1/BetaC)) against log h, "
                        f"h = T_rf/{meshes[0]} to T_rf/{meshes[-1]}", float(order), f"the method's order {order}",
                        slope, 0.15, "accurate",
                        f"jjsim.lyapunov(method='{method}'), BetaC = {beta_c:g}, Omega1 = {omega1:g}, I1 = {i1:g}, "
                        f"I0 = {i0:g} (locked), 40 rf periods; the derivative history follows the tangent vectors "
                        f"through every Gram-Schmidt (errors {errors[0]:.1e} to {errors[-1]:.1e})"))


def lyapunov_rows(run, rows, figures, exact):
    ref = exact["lyapunov_pendulum"]
    beta_c, omega1, i1 = ref["beta_c"], ref["omega1"], ref["i1"]
    h = 0.05
    locked = exact["lyapunov_locked"]["i0"]
    # The sum from a recording whose loop runs N + 1 steps (as the rounding of tau decides).
    data = run.run("jj_lyap", beta_c, omega1, i1, h, 0, 100, 500, locked, locked, 1.0, 1)
    n_rec = data.header["recorded_steps"]
    rows.append(Row("Lyapunov exponents", f"sum, BetaC = {beta_c:g}, I0 = {locked:g}, 500 rf periods", -1 / beta_c,
                    "-1/BetaC: the tangent flow contracts areas at the rate 1/BetaC", data.column("lyap_sum")[0],
                    1.5 / n_rec, "faithful",
                    f"jj_lyap: misses by (1/BetaC)/N: its recording loop ran N + 1 steps and their stretches are "
                    f"divided by the span of N = {n_rec:.0f} steps, a relative error of -1/N = {-1 / n_rec:.2e} "
                    f"(whether the loop runs N or N + 1 steps, the rounding of tau decides: after 300 periods it "
                    f"runs N and the miss is 0)"))
    for step in (h, h / 2):
        acc = jjsim.lyapunov(beta_c, [locked], omega1=omega1, i1=i1, h=step, cycles_tr=100, cycles_rec=500)
        rows.append(Row("Lyapunov exponents", f"sum, BetaC = {beta_c:g}, I0 = {locked:g}, h = {step:g}", -1 / beta_c,
                        "-1/BetaC", float(acc.sum[0]), 1e-8 if step == h else 1e-9, "accurate",
                        f"jjsim.lyapunov over N = {acc.params['n_rec']} steps, divided by N h: what is left is "
                        f"Runge-Kutta's, whose step determinant misses exp(-h/BetaC) by O(h^5), so the error "
                        f"falls as h^4"))
    # A periodic point: complex Floquet multipliers share the contraction.
    for mode, cycles in (("faithful", 300), ("accurate", 3000)):
        if mode == "faithful":
            point = run.run("jj_lyap", beta_c, omega1, i1, h, 0, 100, cycles, locked, locked, 1.0, 1)
            values = point.column("lyap_phi")[0], point.column("lyap_v")[0]
            source = "jj_lyap"
        else:
            point = jjsim.lyapunov(beta_c, [locked], omega1=omega1, i1=i1, h=h, cycles_tr=100, cycles_rec=cycles)
            values = float(point.lyap_phi[0]), float(point.lyap_v[0])
            source = "jjsim.lyapunov"
        for name, value in zip(("Lyap(phi)", "Lyap(v)"), values):
            rows.append(Row("Lyapunov exponents", f"{name} on a locked orbit, I0 = {locked:g}", -0.5 / beta_c,
                            "-1/(2 BetaC) where the Floquet multipliers of the locked orbit are complex",
                            value, 2e-3 if mode == "faithful" else 2e-5, mode,
                            f"{source}, {cycles} rf periods: the finite-time exponents oscillate about the limit "
                            f"with an amplitude falling as 1/T"))
    # The driven pendulum: blocks of 100 rf periods, each a run whose transient skips the earlier blocks.
    blocks, block, first = 16, 100, 100
    values = []
    for j in range(blocks):
        part = run.run("jj_lyap", beta_c, omega1, i1, h, 0, first + j * block, block, ref["i0"], ref["i0"], 1.0, 1)
        values.append(part.column("lyap_phi")[0])
    estimate = analysis.block_average(values)
    title = "largest exponent, driven pendulum (BetaC = 4, Omega1 = 1/3, I1 = 1.5, I0 = 0)"
    reference = (f"reference: one trajectory of 10000 rf periods, 100 blocks, {ref['lyap_phi']:.4f} ± "
                 f"{ref['lyap_phi_error']:.4f}")
    rows.append(Row("Lyapunov exponents", f"{title}: {estimate.describe()}", ref["lyap_phi"], reference, estimate.mean,
                    3 * math.hypot(estimate.error, ref["lyap_phi_error"]) / abs(ref["lyap_phi"]), "faithful",
                    f"{blocks} runs of jj_lyap, run j recording periods {first} + 100 j to {first} + 100 (j+1) of one "
                    "trajectory from rest; tolerance 3 sigma of the difference"))
    # Accurate: one continued trajectory. The same current listed again and again with carry=True
    # goes on from block to block, tangent vectors included; with a mesh of whole steps per rf
    # period every block starts at the drive's phase 0, so the blocks are consecutive stretches of
    # one orbit. The first block (from rest) is the transient.
    m = 377
    blocks_acc = 200
    chain = jjsim.lyapunov(beta_c, [ref["i0"]] * (blocks_acc + 1), omega1=omega1, i1=i1, h=TWO_PI / omega1 / m,
                           cycles_tr=0, cycles_rec=block, carry=True)
    estimate_acc = analysis.block_average(chain.lyap_phi[1:])
    rows.append(Row("Lyapunov exponents", f"{title}: {estimate_acc.describe()}", ref["lyap_phi"], reference,
                    estimate_acc.mean, 3 * math.hypot(estimate_acc.error, ref["lyap_phi_error"]) / abs(ref["lyap_phi"]),
                    "accurate",
                    f"jjsim.lyapunov(carry=True), {blocks_acc} consecutive blocks of {block} rf periods of one "
                    f"trajectory (h = T_rf/{m}) after one block of transient; tolerance 3 sigma"))
    for mode, est in (("faithful", estimate), ("accurate", estimate_acc)):
        rows.append(Row("Lyapunov exponents", "largest exponent significantly positive (t test, 99%)", 1.0,
                        "chaos of the driven pendulum (Baker, Gollub)", 1.0 if est.positive else 0.0, 0.0, mode,
                        f"t = {est.t:.1f} over {est.blocks} blocks"))
    spectrum = jjsim.lyapunov(beta_c, (0.0, 1.3, 0.01), omega1=omega1, i1=i1, h=h, cycles_tr=100, cycles_rec=300)
    sums = np.abs(spectrum.sum * beta_c + 1)
    rows.append(Row("Lyapunov exponents", f"largest |sum + 1/BetaC| BetaC over a sweep of I0 from 0 to 1.3 "
                    f"({spectrum.i0.size} currents)", 0.0, "-1/BetaC at every current", float(np.max(sums)), 1.5e-8,
                    "accurate", "jjsim.lyapunov, 300 rf periods, h = 0.05", absolute=True))
    figures["lyapunov_blocks"] = figure_lyapunov(values, estimate, estimate_acc, ref)
    figures["lyapunov_spectrum"] = figure_spectrum(spectrum)
    return spectrum


def _alternation(samples, shift):
    """Mean square of half the differences of samples `shift` apart: zero on
    an orbit of period `shift`, growing linearly with the distance past a
    flip (period-doubling) bifurcation."""
    x = samples[-32:]
    return float(np.mean((x[shift:] - x[:-shift]) ** 2) / 4)


def doubling_edge(curve, k):
    """The current of the doubling 2^k -> 2^(k+1) of a downward continuation:
    the bracket of the period classification, and the zero of a quadratic
    fit of the alternation's mean square against I0 below it, over two
    windows whose difference is the fit's error. Returns (bracket, half
    width, fit, fit error)."""
    periods = analysis.periods_of(curve, rtol=1e-5)
    doubled = [i for i, p in periods if p.period == 2 ** (k + 1)]
    single = [i for i, p in periods if p.period == 2**k and doubled and i > max(doubled)]
    if not doubled or not single:
        return None, None, None, None
    bracket, half = 0.5 * (max(doubled) + min(single)), 0.5 * (min(single) - max(doubled))
    currents = np.array([i for i, _ in periods])
    square = np.array([_alternation(curve.v[curve.i0 == i], 2**k) for i in currents])
    fits = []
    for far in (0.0015, 0.001):
        window = (currents <= bracket - 0.0003) & (currents >= bracket - far)
        roots = np.roots(np.polyfit(currents[window], square[window], 2))
        fits.append(float(roots[np.argmin(np.abs(roots - bracket))].real))
    return bracket, half, fits[1], abs(fits[0] - fits[1])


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
        name = f"doubling {2**k} -> {2**(k + 1)} (README: about {readme[k]})"
        source = "exact: Floquet multiplier -1 of the period-2^k orbit (Newton, variational equations)"
        rows.append(Row("Period doubling", name, current, source, edge,
                        ((resolution or di / 2) * 1.0001 + 2e-4 + error) / current, "faithful",
                        f"jj_scatter, every point from rest, {transient} rf periods of transient, grid {di}, edge "
                        f"known to ± {resolution or 0:.4f}; slow relaxation near the doubling can move it by 2e-4"))
        # Accurate: a continuation down through the doubling, each point going on from the orbit
        # the one above left (h = 0.05 is 400 steps a period, so no drive-phase kick).
        transient = 2000 * 2**k
        curve = jjsim.bifurcation(beta_c, (round(current - 0.0025, 4), round(current + 0.0015, 4), 0.0001),
                                  omega1=omega1, i1=i1, h=0.05, cycles_tr=transient, cycles_rec=64, carry=True,
                                  direction="down")
        bracket, half, fit, fit_error = doubling_edge(curve, k)
        rows.append(Row("Period doubling", name, current, source, fit, (3 * fit_error + 1e-8 + error) / current,
                        "accurate",
                        f"jjsim.bifurcation(carry=True, direction='down'), {transient} rf periods of transient a "
                        f"point, grid 1e-4: the zero of a quadratic fit of the alternation's mean square (linear in "
                        f"I0 at a flip bifurcation) 3e-4 to 1e-3 below the edge, fit windows differing by "
                        f"{fit_error:.0e}, tolerance 3 times that; the classification's own bracket "
                        f"{bracket:.5f} ± {half:.0e} is {bracket - current:+.1e} off, still-relaxing points next "
                        f"to the edge counting as doubled"))
        found.append(fit)
    readme_data = run.run("jj_scatter", beta_c, omega1, i1, 0.05, 0, 300, 64, 0.07, 0.162, 0.001, 2)
    figures["cascade"] = figure_cascade(readme_data, pd["currents"], readme)
    return found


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
    rows.append(Row("Physical model", f"<V> on step n = 1 at f = {f_ghz:.4f} GHz (mV)", josephson,
                    "Josephson relation V = n f h/2e, 2e/h = 483597.8484 GHz/V (CODATA, exact)", mean_mv,
                    2.5e-5, "faithful",
                    f"jj_iv: the literal 3.0386e15 rad/(V s) is {LITERAL / TWO_E_OVER_HBAR - 1:+.3e} above 2e/hbar, "
                    f"so voltages come out {TWO_E_OVER_HBAR / LITERAL - 1:+.3e} low; averaging bias "
                    f"below 1/N = {1 / n_avg:.1e}"))
    # Accurate: Omega1 = 2 pi f / omega_p with CODATA's omega_p, and a mesh of whole steps per rf period.
    derived = jjsim.physical_params(ic, c, r_normal=r, f_rf_GHz=f_ghz, i_rf_mA=0.1)
    t_rf = TWO_PI / derived["omega1"]
    curve = jjsim.iv_physical(ic, c, [0.115, 0.12, 0.125], r_normal=r, f_rf_GHz=f_ghz, i_rf_mA=0.1, h=t_rf / 128,
                              t_avg=4000 * t_rf, t_tr=300 * t_rf)
    (_, steps), = analysis.steps_of(curve)
    step = next(s for s in steps if s.ratio == 1)
    rows.append(Row("Physical model", f"<V> on step n = 1 at f = {f_ghz:.4f} GHz (mV)", josephson,
                    "V = n f h/2e (CODATA)", float(np.mean(curve.v)), 1e-12, "accurate",
                    f"jjsim.iv_physical at I0 = 0.115, 0.12, 0.125 mA (all {step.points} on the step), 4000 rf "
                    f"periods of 128 steps: the exact constant takes the error from -2.2e-5 to {ENGINE_CONSTANT}"))
    beta_exact = TWO_E_OVER_HBAR * 1e-3 * ic * r * r * c * 1e-12
    omega_p_exact = math.sqrt(TWO_E_OVER_HBAR * ic * 1e-3 / (c * 1e-12))
    omega_c_exact = TWO_E_OVER_HBAR * ic * 1e-3 * r
    formulas = "2e Ic R^2 C / hbar, sqrt(2e Ic / (hbar C)), 2e Ic R / hbar with CODATA 2e/h"
    junction = f"Ic = {ic} mA, C = {c} pF, R = {r} Ohm"
    faithful_params = jjsim.physical_params(ic, c, r_normal=r, mode="faithful")
    for name, key, field, theory, shift in (
            ("BetaC_normal", "BetaC_normal", "beta_c_normal", beta_exact, LITERAL / TWO_E_OVER_HBAR - 1),
            ("plasma frequency omega_p (rad/s)", "omega_p", "omega_p", omega_p_exact,
             math.sqrt(LITERAL / TWO_E_OVER_HBAR) - 1),
            ("characteristic frequency omega_c (rad/s)", "omega_c", "omega_c", omega_c_exact,
             LITERAL / TWO_E_OVER_HBAR - 1)):
        rows.append(Row("Physical model", f"{name}, {junction} (jj_iv header)", theory, formulas,
                        data.header[key], 2.5e-5, "faithful",
                        f"the literal 2e/hbar makes it {shift:+.2e} high (printed with 6 or 7 digits)"))
        rows.append(Row("Physical model", f"{name}, {junction}", theory, formulas, faithful_params[field],
                        abs(shift) * 1.01, "faithful",
                        f"jjsim.physical_params(mode='faithful'), all digits: {shift:+.3e} from the literal"))
        rows.append(Row("Physical model", f"{name}, {junction}", theory, formulas, derived[field], 1e-12,
                        "accurate", f"jjsim.physical_params: {ENGINE_CONSTANT}"))
    # The README's jj_trace example: 87.73 GHz, mean over 628.3 after 200 (units of 1/omega_p).
    trace_mean = {}
    for mode in ("faithful", "accurate"):
        # The example's window is not whole rf periods, as the row says: the
        # warning would only repeat it.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", jjsim.IncommensurateWarning)
            trace = jjsim.trace_physical(ic, c, 0.12, r_normal=r, f_rf_GHz=87.73, i_rf_mA=0.1, h=0.01,
                                         t_rec=62.83, t_avg=628.3, t_tr=200.0, mode=mode)
        trace_mean[mode] = trace.mean_v
        rows.append(Row("Physical model", "README's jj_trace example: mean voltage at 87.73 GHz (mV)",
                        87.73e9 / TWO_E_OVER_H * 1e3, "V = f h/2e (CODATA)", trace.mean_v,
                        2.5e-5 if mode == "faithful" else 1e-5, mode,
                        "jjsim.trace_physical: the program's bits, the literal 2e/hbar (-2.14e-5) and N + 1 voltages "
                        "over N steps" if mode == "faithful" else
                        "jjsim.trace_physical: CODATA's 2e/h; the window of 628.3 is not whole rf periods, and its "
                        "end effect is what remains"))
    return derived, trace_mean


# ---------------------------------------------------------------------------
# Figures: the jjsim.plot figure of the data where one fits, with the theory drawn over it.

def noise_rows(rows, figures):
    """Thermal noise (accurate mode only: the programs have none), each row
    with a tolerance of about four standard errors of its statistics plus
    the integrator's O(h^2) bias where it matters."""
    from scipy.special import iv
    from jjsim import noise

    section = "Thermal noise"
    # Equipartition and Boltzmann's phase distribution: one long trajectory.
    beta_c, gamma, h, t_rec = 1.0, 0.5, 0.05, 1e6
    trace = jjsim.trace_normalized(beta_c, 0.0, h=h, t_rec=t_rec, every=8, gamma=gamma, seed=1)
    rows.append(Row(section, f"<v^2> at I0 = 0, BetaC = {beta_c:g}, gamma = {gamma:g}", gamma / beta_c,
                    "equipartition, gamma/BetaC", float(np.mean(trace.v**2)), 6e-3, "accurate",
                    f"jjsim.trace_normalized(gamma=), one trajectory of {t_rec:.0e} rad, h = {h}: standard "
                    f"error about 1.4e-3, BAOAB's bias h^2 <cos phi>/(4 BetaC) = 4e-4"))
    boltzmann = iv(1, 1 / gamma) / iv(0, 1 / gamma)
    rows.append(Row(section, f"<cos phi> at I0 = 0, BetaC = {beta_c:g}, gamma = {gamma:g}", boltzmann,
                    "Boltzmann: I_1(1/gamma)/I_0(1/gamma)", float(np.mean(np.cos(trace.phi))), 6e-3,
                    "accurate", "the same trajectory; standard error about 1.5e-3"))
    # Weak order: the bias of <v^2> at three steps.
    steps, errors = [0.8, 0.4, 0.2], []
    for step in steps:
        t = jjsim.trace_normalized(beta_c, 0.0, h=step, t_rec=4e6, every=max(1, int(0.8 / step)),
                                   gamma=gamma, seed=2)
        errors.append(abs(float(np.mean(t.v**2)) * beta_c / gamma - 1))
    order = float(np.polyfit(np.log(steps), np.log(errors), 1)[0])
    rows.append(Row(section, "weak order of BAOAB: slope of log|<v^2> error| against log h, h = 0.8, 0.4, 0.2",
                    2.0, "Leimkuhler and Matthews (2013): weak order 2", order, 0.1, "accurate",
                    "errors " + ", ".join(f"{e:.2%}" for e in errors) + " (standard error about 0.07%), "
                    f"BetaC = {beta_c:g}, gamma = {gamma:g}, 4e6 rad each"))
    # The overdamped junction: Ambegaokar and Halperin's exact mean voltage.
    beta_c, h, replicas, t_avg = 0.01, 0.002, 16, 2000.0
    for gamma, currents in ((0.25, [1.0, 1.5, 2.0]), (1.0, [0.5, 1.0, 1.5])):
        r = jjsim.iv_normalized(beta_c, np.repeat(currents, replicas), h=h, t_avg=t_avg, t_tr=10.0,
                                start="rest", gamma=gamma, seed=3)
        v = r.v.reshape(len(currents), replicas)
        exact = noise.overdamped_mean_voltage(currents, gamma)
        for current, values, theory in zip(currents, v, exact):
            se = values.std(ddof=1) / math.sqrt(replicas) / theory
            rows.append(Row(section, f"<v> at I0 = {current:g}, gamma = {gamma:g}, BetaC = {beta_c:g}", theory,
                            "Ambegaokar-Halperin (Ivanchenko-Zil'berman), BetaC = 0", float(values.mean()),
                            float(f"{4 * se + 0.01:.2g}"), "accurate",
                            f"jjsim.iv_normalized(gamma=), {replicas} trajectories of {t_avg:g} rad, h = {h}: "
                            f"tolerance four standard errors ({se:.1e} relative each) and 1% for the inertia "
                            f"BetaC = {beta_c:g}, a correction of order BetaC"))
    # Kramers' escape rate from a ramped switching histogram.
    beta_c, gamma, ramp = 4.0, 0.01, 2e-5
    ramps = jjsim.switching_currents(beta_c, gamma=gamma, ramp_rate=ramp, n=2000, i_start=0.85, h=0.1,
                                     seed=4)
    e = noise.escape_rate(ramps, bins=30, min_count=20)
    x = e["barrier"] / gamma
    keep = (x >= 4) & (x <= 8)
    ratio = e["rate"][keep] / noise.kramers_rate(e["i0"][keep], beta_c, gamma)
    weights = e["counts"][keep]
    mean_ratio = float(np.exp(np.sum(weights * np.log(ratio)) / np.sum(weights)))
    q = float((1 - np.mean(e["i0"][keep]) ** 2) ** 0.25 * math.sqrt(beta_c))
    rows.append(Row(section, f"escape rate / Kramers' rate, BetaC = {beta_c:g}, gamma = {gamma:g}, "
                    f"4 <= Delta U/kT <= 8", 1.0,
                    "Kramers (1940), moderate damping: a omega_a/(2 pi) exp(-Delta U/kT)", mean_ratio, 0.25,
                    "accurate",
                    f"jjsim.switching_currents, 2000 ramps of dI0/dtau = {ramp:g}, Fulton-Dunkleberger over "
                    f"{int(keep.sum())} bins ({int(weights.sum())} escapes); Kramers holds for Delta U/kT >~ 5 "
                    f"(corrections of order kT/Delta U) and Delta U/(Q kT) >> 1 (here Q = {q:.2f}: "
                    f"{4 / q:.1f} to {8 / q:.1f}); below, in the energy-diffusion regime, it overestimates"))
    figures["escape_rate"] = plot.escape_rate(ramps, bins=30)
    figures["switching_histogram"] = plot.switching_histogram(ramps, bins=40)


def _retitle(fig, old, new):
    """The plot's title names the program whose file it draws; arrays from jjsim get their own name."""
    fig._suptitle.set_text(fig._suptitle.get_text().replace(old, new))


def figure_overdamped(data, accurate):
    """jj_ivnorm's overdamped IV (jjsim.plot) on sqrt(I0^2 - 1), with jjsim's accurate points."""
    fig = plot.iv_normalized(data)
    ax = fig.axes[0]
    grid = np.linspace(1, 2.05, 200)
    ax.plot(grid, np.sqrt(grid**2 - 1), color="0.3", lw=1, zorder=1, label="sqrt(I0² − 1)")
    i0, _ = _curve(data)
    ax.plot(i0, accurate, "x", color="tab:green", ms=9, label="jjsim accurate (whole Josephson periods)")
    ax.legend(loc="upper left", fontsize=9)
    return fig


def figure_hysteresis(data, i_r):
    """jj_ivnorm's up-and-down sweep at BetaC = 4 (jjsim.plot) with the exact retrapping and switching currents."""
    fig = plot.iv_normalized(data)
    ax = fig.axes[0]
    ax.axvline(i_r, color="tab:green", lw=1, ls="--", label=f"exact retrapping current {i_r:.5f}")
    ax.axvline(1.0, color="0.3", lw=1, ls=":", label="switching current 1")
    ax.legend(loc="upper left", fontsize=9)
    return fig


def figure_retrapping(points):
    """Retrapping current against BetaC (exact, asymptote, the program's and jjsim's) and the errors."""
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(7, 6.5), sharex=True, gridspec_kw=dict(height_ratios=(3, 2)))
    beta = np.array([p[0] for p in points])
    exact = np.array([p[1] for p in points])
    grid = np.geomspace(1.5, 120, 200)
    top.plot(grid, 4 / (np.pi * np.sqrt(grid)), "--", color="0.5", label="asymptote 4/(π √BetaC)")
    top.plot(beta, exact, "s-", color="0.2", mfc="none", ms=9, label="exact")
    top.plot(beta, [p[2] for p in points], "o", color="tab:red", ms=4, label="jj_ivnorm up-and-down sweep")
    top.plot(beta, [p[4] for p in points], "x", color="tab:green", ms=8, label="jjsim accurate, fine descent")
    top.set_yscale("log")
    top.set_ylabel("retrapping current I_r / Ic")
    top.set_title("Retrapping current of the unforced junction", fontsize=10)
    top.legend(fontsize=8)
    bottom.errorbar(beta, [p[2] - p[1] for p in points], yerr=[p[3] for p in points], fmt="o", color="tab:red", ms=4,
                    capsize=3, label="jj_ivnorm, grid 0.002 (± half of it)")
    bottom.plot(beta, [p[4] - p[1] for p in points], "x", color="tab:green", ms=8,
                label="jjsim accurate, steps of 1e-5")
    bottom.axhline(0, color="0.2", lw=0.8)
    bottom.set_xscale("log")
    bottom.set_xlabel("BetaC")
    bottom.set_ylabel("I_r − exact")
    bottom.legend(fontsize=8)
    fig.tight_layout()
    return fig


def figure_shapiro(data, curve, found, entries, accurate_edges):
    """jj_ivnorm's staircase (jjsim.plot, guides at n Omega1) with the steps found, the exact edges and jjsim's."""
    fig = plot.iv_normalized(data)
    ax = fig.axes[0]
    for k, step in enumerate(s for s in found if s.ratio.denominator == 1):
        ax.axvspan(step.i_first, step.i_last, color="tab:green", alpha=0.12,
                   label="steps found in jj_ivnorm's curve" if k == 0 else None)
    for k, entry in enumerate(entries):
        for edge in (entry["low"], entry["high"]):
            ax.axvline(edge, color="0.2", lw=0.8, ls="--", label="exact edges" if (k, edge) == (0, entry["low"]) else None)
    lows, highs = zip(*accurate_edges)
    edges = np.array(lows + highs)
    ax.plot(edges, np.zeros_like(edges), "^", color="tab:green", ms=8, clip_on=False, transform=ax.get_xaxis_transform(),
            label="jjsim accurate edges")
    handles, labels = ax.get_legend_handles_labels()
    ax.legend(handles[-4:], labels[-4:], loc="lower right", fontsize=9)
    return fig


def figure_lyapunov(values, estimate, estimate_acc, ref):
    """Block exponents of the driven pendulum, the programs' and jjsim's, with their error bars."""
    fig, ax = plt.subplots(figsize=(7, 4))
    ax.plot(np.arange(1, estimate_acc.blocks + 1), estimate_acc.values, ".", color="tab:green", ms=4,
            label="jjsim accurate, consecutive blocks of one trajectory")
    ax.plot(np.arange(1, len(values) + 1), values, "o", color="tab:red", ms=5, label="jj_lyap, one block per run")
    for est, colour, name in ((estimate, "tab:red", "jj_lyap"), (estimate_acc, "tab:green", "jjsim")):
        ax.axhspan(est.mean - est.error, est.mean + est.error, color=colour, alpha=0.25,
                   label=f"{name} mean ± error: {est.mean:.4f} ± {est.error:.4f}")
    ax.axhspan(ref["lyap_phi"] - ref["lyap_phi_error"], ref["lyap_phi"] + ref["lyap_phi_error"], color="0.3",
               alpha=0.5, label=f"reference: {ref['lyap_phi']:.4f} ± {ref['lyap_phi_error']:.4f}")
    ax.axhline(0, color="k", lw=0.6)
    ax.set_xlabel("block (100 rf periods)")
    ax.set_ylabel("Lyap(phi)  (units of ω_c)")
    ax.set_title("Driven pendulum, BetaC = 4, Omega1 = 1/3, I1 = 1.5, I0 = 0", fontsize=10)
    ax.legend(fontsize=7, loc="lower right")
    fig.tight_layout()
    return fig


def figure_spectrum(spectrum):
    """jjsim's accurate Lyapunov spectrum (jjsim.plot) with -1/(2 BetaC), where locked orbits with complex
    multipliers sit."""
    p = spectrum.params
    fig = plot.lyapunov(I0=spectrum.i0, lyap_phi=spectrum.lyap_phi, lyap_v=spectrum.lyap_v, BetaC=p["beta_c"],
                        I1=p["i1"], Omega1=p["omega1"], h=p["h"], method="Runge-Kutta IV",
                        recorded_span=p["n_rec"] * p["h"], transient_span=p["n_tr"] * p["h"])
    _retitle(fig, "(jj_lyap)", "(jjsim.lyapunov, accurate)")
    ax = fig.axes[0]
    ax.axhline(-0.5 / p["beta_c"], color="tab:purple", lw=1, ls=":", label=f"−1/(2 BetaC) = {-0.5 / p['beta_c']:g}")
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=9)
    return fig


def figure_cascade(data, exact, readme):
    """The README's bifurcation diagram (jjsim.plot) with the exact doublings."""
    fig = plot.bifurcation(data)
    ax = fig.axes[0]
    for k, current in enumerate(exact):
        ax.axvline(current, color="tab:green", lw=0.8, label="exact doubling" if k == 0 else None)
        ax.axvline(readme[k], color="tab:blue", lw=0.8, ls=":", label="README's value" if k == 0 else None)
    ax.legend(loc="lower right", fontsize=8)
    return fig


# ---------------------------------------------------------------------------
# Report.

def _number(x):
    if x is None:
        return "—"
    return f"{x:.6g}"


def readme_lines(doublings, spectrum, derived, trace_mean):
    """The README's numbers as the accurate mode finds them."""
    beta_c = spectrum.params["beta_c"]
    half = -0.5 / beta_c
    locked = (spectrum.lyap_phi < -1e-3)
    shared = locked & (np.abs(spectrum.lyap_phi - half) < 1e-3) & (np.abs(spectrum.lyap_v - half) < 1e-3)
    josephson = 87.73e9 / TWO_E_OVER_H * 1e3
    return [
        "## The README's numbers in the accurate mode", "",
        "- Period doublings of the README's `jj_scatter` example (BetaC = 4, Omega1 = π/10, I1 = 1.4): "
        + ", ".join(f"{x:.5f}" for x in doublings) + " (README: about 0.155, 0.118, 0.097, read off "
        "a run of 300 rf periods of transient from rest, too few near the edges, where the orbits settle slowly).",
        f"- Lyapunov spectrum of the `jj_lyap` example (BetaC = 4, Omega1 = 1/3, I1 = 1.5) over I0 = 0 to 1.3: "
        f"{int(locked.sum())} of {spectrum.i0.size} currents are locked (both exponents negative), and only "
        f"{int(shared.sum())} of those have both exponents at -1/(2 BetaC) = {half:g} (within 1e-3): the locked "
        f"orbits whose Floquet multipliers are complex. Elsewhere the multipliers are real and the exponents "
        f"split, their sum staying at -1/BetaC.",
        f"- `jj_trace` example (87.73 GHz): mean {trace_mean['faithful']:.6f} mV faithful, "
        f"{trace_mean['accurate']:.6f} mV accurate; h f/2e = {josephson:.6f} mV (CODATA).",
        f"- The junction 0.1 mA, 1 pF, 1.814 Ohm has BetaC = {derived['beta_c_normal']:.6f} with CODATA's 2e/h "
        f"(the programs print 0.999881 with their literal).", ""]


def write_report(path, rows, bessel_table, figure_names, seconds, readme_check):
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
    for section in dict.fromkeys(r.section for r in rows):
        lines += [f"## {section}", "",
                  "| Quantity | Theory | Source | Simulation | Rel. error | Tolerance | Mode | Verdict | Note |",
                  "|---|---|---|---|---|---|---|---|---|"]
        for r in rows:
            if r.section != section:
                continue
            error = "—" if r.error is None else f"{r.error:+.2e}"
            lines.append(f"| {r.quantity} | {_number(r.theory)} | {r.source} | {_number(r.simulation)} | {error} "
                         f"| {r.tolerance:.1e} | {r.mode} | {r.verdict} | {r.note} |")
        lines.append("")
        if section == "Shapiro steps":
            lines += ["Step widths beside the high-frequency (Bessel) limit 2|J_n(I1/Omega1)|:", "",
                      "| Case | n | Exact width | jj_ivnorm (faithful) | jjsim (accurate) | Bessel limit | Bessel error |",
                      "|---|---|---|---|---|---|---|"]
            for label, n, width, simulated, accurate, bessel in bessel_table:
                lines.append(f"| {label} | {n} | {width:.6f} | {_number(simulated)} | {accurate:.6f} | {bessel:.5f} "
                             f"| {bessel / width - 1:+.1%} |")
            lines.append("")
    lines += readme_check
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
    spectrum = lyapunov_rows(run, rows, figures, exact)
    lyapunov_order_rows(rows)
    doublings = cascade_rows(run, rows, figures, exact)
    derived, trace_mean = physical_rows(run, rows, figures)
    noise_rows(rows, figures)
    readme_check = readme_lines(doublings, spectrum, derived, trace_mean)
    os.makedirs(os.path.join(args.out, "validation"), exist_ok=True)
    for name, fig in figures.items():
        fig.savefig(os.path.join(args.out, "validation", f"{name}.png"), dpi=110)
        plt.close(fig)
    write_report(os.path.join(args.out, "validation.md"), rows, bessel_table, list(figures), time.time() - started,
                 readme_check)
    failed = [r for r in rows if r.verdict == "FAIL"]
    for r in rows:
        error = "" if r.error is None else f"{r.error:+.2e}"
        print(f"{r.verdict:5} {r.mode:9} {r.quantity}: {error} (tolerance {r.tolerance:.1e})")
    print(f"{len(rows) - len(failed)} rows pass, {len(failed)} fail; report {args.out}/validation.md")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
