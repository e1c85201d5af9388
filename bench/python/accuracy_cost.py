"""Cost per bias point at equal accuracy: |<v> error| <= 1e-4 on a set of 20
points, for jjsim's accurate and faithful modes, a plain RK4 loop compiled
with numba and SciPy's solve_ivp, one thread each, then the accurate mode on
every core.

The set: BetaC = 4, Omega1 = 0.5, I1 = 1, I0 = 0, 0.04, ..., 0.36 and 1.0,
1.05, ..., 1.45; the mean voltage over tau in [200, 1200] from rest,
(phi(1200) - phi(200)) / 1000, against SciPy's DOP853 at rtol = atol = 1e-13.
For each contender the largest mesh length h = 200 / k (or the loosest
tolerance) is found from which the bound holds on all 20 points at every finer
setting of the grid, and then timed: the best of --repeat runs of all 20
points. Every finer setting, since the faithful bookkeeping's error jumps from
one h to the next: a coarse h that meets the bound by the luck of its rounding
is no setting a user could choose.

    PYTHONPATH=python /usr/bin/python3 bench/python/accuracy_cost.py [--repeat 5]
"""

import argparse
import math
import os
import time

import numpy as np
from scipy.integrate import solve_ivp

import jjsim

BETA_C, OMEGA1, I1 = 4.0, 0.5, 1.0
I0 = np.r_[np.arange(10) * 0.04, 1.0 + np.arange(10) * 0.05]
T_TR, T_AVG = 200.0, 1000.0
BOUND = 1e-4
# Mesh lengths 200 / k, whole steps in both spans, about 4 % apart.
MESHES = sorted({200.0 / k for k in np.unique(np.round(np.geomspace(100, 40000, 155)).astype(int))},
                reverse=True)
TOLERANCES = [10.0 ** -e for e in np.arange(3, 13.01, 0.25)]


def rhs(t, y, i0):
    phi, v = y
    return [v, (i0 + I1 * math.sin(OMEGA1 * t) - math.sin(phi) - v) / BETA_C]


def scipy_means(method, rtol, atol):
    means = []
    for i0 in I0:
        sol = solve_ivp(rhs, (0.0, T_TR + T_AVG), [0.0, 0.0], method=method, rtol=rtol, atol=atol,
                        t_eval=[T_TR, T_TR + T_AVG], args=(i0,))
        means.append((sol.y[0, 1] - sol.y[0, 0]) / T_AVG)
    return np.array(means)


def numba_rk4():
    from numba import njit

    @njit(cache=False, fastmath=False)
    def means(i0s, h, n_tr, n_avg):
        out = np.empty(i0s.size)
        for p in range(i0s.size):
            i0 = i0s[p]
            phi, v, phi_start = 0.0, 0.0, 0.0
            for k in range(n_tr + n_avg):
                if k == n_tr:
                    phi_start = phi
                t = k * h
                s0 = math.sin(OMEGA1 * t)
                sh = math.sin(OMEGA1 * (t + 0.5 * h))
                s1 = math.sin(OMEGA1 * (t + h))
                k1p = v
                k1v = (i0 + I1 * s0 - math.sin(phi) - v) / BETA_C
                k2p = v + 0.5 * h * k1v
                k2v = (i0 + I1 * sh - math.sin(phi + 0.5 * h * k1p) - k2p) / BETA_C
                k3p = v + 0.5 * h * k2v
                k3v = (i0 + I1 * sh - math.sin(phi + 0.5 * h * k2p) - k3p) / BETA_C
                k4p = v + h * k3v
                k4v = (i0 + I1 * s1 - math.sin(phi + h * k3p) - k4p) / BETA_C
                phi += h / 6 * (k1p + 2 * k2p + 2 * k3p + k4p)
                v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v)
            out[p] = (phi - phi_start) / (n_avg * h)
        return out

    def run(h):
        return means(I0, h, round(T_TR / h), round(T_AVG / h))
    run(0.1)  # compile outside the timing
    return run


def jjsim_run(mode, method, threads):
    def run(h):
        return jjsim.iv_normalized(BETA_C, I0, omega1=OMEGA1, i1=I1, h=h, method=method,
                                   t_avg=T_AVG, t_tr=T_TR, start="rest", mode=mode,
                                   threads=threads).v
    return run


def coarsest(run, settings, reference):
    """The coarsest setting (settings run coarse to fine) from which every
    finer one keeps the 20 means within the bound, and its error."""
    found, found_error = None, math.nan
    for s in reversed(settings):
        try:
            error = np.max(np.abs(run(s) - reference))
        except ValueError:  # a mesh length the method is unstable with
            break
        if not error <= BOUND:
            break
        found, found_error = s, error
    return found, found_error


def first_within(run, settings, reference):
    """The first setting (coarse to fine) whose 20 means are within the bound:
    for the adaptive solvers, whose error falls steadily with the tolerance
    and whose finest settings would take hours."""
    for s in settings:
        error = np.max(np.abs(run(s) - reference))
        if error <= BOUND:
            return s, error
    return None, math.nan


def best_time(run, setting, repeat):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        run(setting)
        best = min(best, time.perf_counter() - start)
    return best / len(I0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=5, help="timed runs, the best kept")
    args = parser.parse_args()
    start = time.perf_counter()
    reference = scipy_means("DOP853", 1e-13, 1e-13)
    check = scipy_means("DOP853", 1e-12, 1e-12)
    print(f"reference: DOP853 rtol = atol = 1e-13 ({time.perf_counter() - start:.0f} s); "
          f"differs from 1e-12 by {np.max(np.abs(check - reference)):.1e}")
    print(f"<v> on the set: {np.array2string(reference, precision=4, max_line_width=120)}")

    rows = []  # (contender, setting text, max error, seconds per point)

    def contender(name, run, settings, label, repeat=args.repeat, search=coarsest):
        setting, error = search(run, settings, reference)
        if setting is None:
            rows.append((name, "none reaches the bound", math.nan, math.nan))
            return math.inf
        cost = best_time(run, setting, repeat)
        rows.append((name, label(setting), error, cost))
        print(f"  {name}: {label(setting)}, error {error:.1e}, {1e3 * cost:.4f} ms/point",
              flush=True)
        return cost

    mesh = lambda h: f"h = {h:.5g}"  # noqa: E731
    accurate = min(contender(f"jjsim accurate, {m}, 1 thread", jjsim_run("accurate", m, 1),
                             MESHES, mesh) for m in jjsim.METHODS)
    faithful = min(contender(f"jjsim faithful, {m}, 1 thread", jjsim_run("faithful", m, 1),
                             MESHES, mesh) for m in jjsim.METHODS)
    numba = contender("numba RK4 loop, 1 thread", numba_rk4(), MESHES, mesh)
    scipy = min(contender(f"SciPy solve_ivp {m}", lambda tol, m=m: scipy_means(m, tol, tol * 1e-3),
                          TOLERANCES, lambda tol: f"rtol = {tol:.2g}, atol = rtol/1000", repeat=1,
                          search=first_within)
                for m in ("RK45", "DOP853", "LSODA"))
    cores = os.cpu_count()
    best_method = min((r for r in rows if r[0].startswith("jjsim accurate")), key=lambda r: r[3])
    method = best_method[0].split(", ")[1]
    h = float(best_method[1].split("= ")[1])
    all_cores = best_time(jjsim_run("accurate", method, None), h, args.repeat)
    rows.append((f"jjsim accurate, {method}, {cores} threads", best_method[1], best_method[2],
                 all_cores))

    print()
    print("| contender | setting reaching the bound | max error | ms per point |")
    print("|---|---|---|---|")
    for name, setting, error, cost in rows:
        print(f"| {name} | {setting} | {error:.1e} | {1e3 * cost:.4f} |")
    print()
    print(f"accurate (best method) vs faithful (best method): {faithful / accurate:.1f}x cheaper "
          "(target 8x)")
    print(f"accurate vs numba RK4, one thread each: {numba / accurate:.1f}x faster (target 2x)")
    print(f"accurate vs SciPy (best): {scipy / accurate:.0f}x faster (target 50x)")
    print(f"accurate on {cores} threads: {accurate / all_cores:.2f}x the one-thread speed")
    print(f"load average during the run: {os.getloadavg()[0]:.1f} on {cores} cores (other work "
          "on the machine slows every figure and the threads most)")


if __name__ == "__main__":
    main()
