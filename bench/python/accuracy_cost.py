"""Cost per bias point at equal accuracy: |<v> error| <= 1e-4 on a set of 20
points, for jjsim's accurate and faithful modes, a plain RK4 loop compiled
with numba and SciPy's solve_ivp, one thread each; the same for a continuous
sweep up and down the set (each point from the state the one before left),
jjsim against the numba loop; and two threads against one on 320 independent
points. The ratios of the targets come from timings taken in one run,
interleaved (every contender once per round, the median of the rounds), so
that other work on the machine weighs on all of them alike.

The set: BetaC = 4, Omega1 = 0.5, I1 = 1, I0 = 0, 0.04, ..., 0.36 and 1.0,
1.05, ..., 1.45; the mean voltage over tau in [200, 1200] from rest,
(phi(1200) - phi(200)) / 1000, against SciPy's DOP853 at rtol = atol = 1e-13.
For each contender the largest mesh length h = 200 / k (or the loosest
tolerance) is found from which the bound holds on all 20 points at every finer
setting of the grid, and then timed: the best of --repeat runs of all 20
points. Every finer setting, since the faithful bookkeeping's error jumps from
one h to the next: a coarse h that meets the bound by the luck of its rounding
is no setting a user could choose.

    PYTHONPATH=python /usr/bin/python3 bench/python/accuracy_cost.py [--repeat 7]
"""

import argparse
import math
import os
import time
import warnings

import numpy as np
from scipy.integrate import solve_ivp

import jjsim

BETA_C, OMEGA1, I1 = 4.0, 0.5, 1.0
I0 = np.r_[np.arange(10) * 0.04, 1.0 + np.arange(10) * 0.05]
T_TR, T_AVG = 200.0, 1000.0
BOUND = 1e-4
# The continuous sweep: up the set, then down it.
SWEEP = np.r_[I0, I0[::-1]]
# The points of the thread comparison: enough batches for both cores.
MANY = np.linspace(0.0, 2.0, 320)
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


def scipy_sweep_means(method, rtol, atol):
    """The continuous sweep up and down the set: every point from the state
    the one before left, its time from 0."""
    means, y = [], [0.0, 0.0]
    for i0 in SWEEP:
        sol = solve_ivp(rhs, (0.0, T_TR + T_AVG), y, method=method, rtol=rtol, atol=atol,
                        t_eval=[T_TR, T_TR + T_AVG], args=(i0,))
        means.append((sol.y[0, 1] - sol.y[0, 0]) / T_AVG)
        y = sol.y[:, 1]
    return np.array(means)


def numba_rk4(carry=False):
    """The RK4 loop over the points of the set, from rest; with carry, over
    the continuous sweep, every point from the state the one before left."""
    from numba import njit

    @njit(cache=False, fastmath=False)
    def means(i0s, h, n_tr, n_avg, carry):
        out = np.empty(i0s.size)
        phi, v = 0.0, 0.0
        for p in range(i0s.size):
            i0 = i0s[p]
            if not carry:
                phi, v = 0.0, 0.0
            phi_start = 0.0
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

    points = SWEEP if carry else I0

    def run(h):
        return means(points, h, round(T_TR / h), round(T_AVG / h), carry)
    run(0.1)  # compile outside the timing
    return run


def jjsim_run(mode, method, threads, currents=I0):
    def run(h):
        return jjsim.iv_normalized(BETA_C, currents, omega1=OMEGA1, i1=I1, h=h, method=method,
                                   t_avg=T_AVG, t_tr=T_TR, start="rest", mode=mode,
                                   threads=threads).v
    return run


def jjsim_sweep(method):
    def run(h):
        return jjsim.iv_normalized(BETA_C, I0, omega1=OMEGA1, i1=I1, h=h, method=method,
                                   t_avg=T_AVG, t_tr=T_TR, start="continuous", sweep="up_down",
                                   threads=1).v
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


# What the searches found (docs/python.md), for --known: the coarsest mesh of
# each contender, and of the continuous sweep's.
KNOWN = {"accurate": ("rk4", 200 / 286), "faithful": ("adams3", 200 / 4355),
         "numba": 200 / 286, "sweep": ("adams4", 200 / 1667), "sweep numba": 200 / 800}


def interleaved(timed, rounds):
    """Seconds per point of every (run, setting, points) in `timed`, each
    run once per round in turn: the median over the rounds."""
    seconds = {name: [] for name in timed}
    for _ in range(rounds):
        for name, (run, setting, points) in timed.items():
            start = time.perf_counter()
            run(setting)
            seconds[name].append((time.perf_counter() - start) / points)
    return {name: float(np.median(s)) for name, s in seconds.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=7,
                        help="rounds of the interleaved timing (the median kept), and timed runs "
                             "of the other contenders (the best kept)")
    parser.add_argument("--known", action="store_true",
                        help="skip the searches: time the settings they found on the development "
                             "machine (KNOWN), each checked against the reference, and no SciPy")
    args = parser.parse_args()
    # The grid h = 200 / k is the same for every contender and rarely divides
    # the rf period: jjsim's warning about it says nothing new here.
    warnings.simplefilter("ignore", jjsim.IncommensurateWarning)
    start = time.perf_counter()
    reference = scipy_means("DOP853", 1e-13, 1e-13)
    check = scipy_means("DOP853", 1e-12, 1e-12)
    print(f"reference: DOP853 rtol = atol = 1e-13 ({time.perf_counter() - start:.0f} s); "
          f"differs from 1e-12 by {np.max(np.abs(check - reference)):.1e}")
    print(f"<v> on the set: {np.array2string(reference, precision=4, max_line_width=120)}")

    rows = []  # (contender, setting text, max error, seconds per point)
    if args.known:
        return known(args, reference)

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
    del accurate, faithful, numba

    def best_of(prefix):
        """The cheapest row whose name starts with prefix: its method and h."""
        row = min((r for r in rows if r[0].startswith(prefix)), key=lambda r: r[3])
        return row, row[0].split(", ")[1], float(row[1].split("= ")[1])

    # The continuous sweep, against its own reference.
    start = time.perf_counter()
    sweep_reference = scipy_sweep_means("DOP853", 1e-13, 1e-13)
    print(f"sweep reference: DOP853 rtol = atol = 1e-13 ({time.perf_counter() - start:.0f} s)")
    sweep_rows = []
    for m in jjsim.METHODS:
        h, error = coarsest(jjsim_sweep(m), MESHES, sweep_reference)
        sweep_rows.append((f"jjsim accurate continuous sweep, {m}", m, h, error))
        print(f"  continuous sweep {m}: h = {h}, error {error:.1e}", flush=True)
    h, error = coarsest(numba_rk4(carry=True), MESHES, sweep_reference)
    print(f"  continuous sweep numba: h = {h}, error {error:.1e}", flush=True)
    sweep_numba = ("numba RK4 loop, continuous sweep", "rk4", h, error)
    sweep_best = min((r for r in sweep_rows if r[2] is not None),
                     key=lambda r: best_time(jjsim_sweep(r[1]), r[2], 3))

    # The targets' timings, interleaved in one loop.
    acc_row, acc_method, acc_h = best_of("jjsim accurate")
    fai_row, fai_method, fai_h = best_of("jjsim faithful")
    num_row, _, num_h = best_of("numba")
    many = len(MANY)
    timed = {
        "accurate": (jjsim_run("accurate", acc_method, 1), acc_h, len(I0)),
        "faithful": (jjsim_run("faithful", fai_method, 1), fai_h, len(I0)),
        "numba": (numba_rk4(), num_h, len(I0)),
        "sweep": (jjsim_sweep(sweep_best[1]), sweep_best[2], len(SWEEP)),
        "sweep numba": (numba_rk4(carry=True), sweep_numba[2], len(SWEEP)),
        "1 thread": (jjsim_run("accurate", acc_method, 1, MANY), acc_h, many),
        "2 threads": (jjsim_run("accurate", acc_method, 2, MANY), acc_h, many),
    }
    t = interleaved(timed, args.repeat)

    print()
    print("| contender | setting reaching the bound | max error | ms per point (best of "
          f"{args.repeat}) |")
    print("|---|---|---|---|")
    for name, setting, error, cost in rows:
        print(f"| {name} | {setting} | {error:.1e} | {1e3 * cost:.4f} |")
    print()
    print(f"Continuous sweep up and down the set ({len(SWEEP)} points), coarsest h meeting the "
          "bound:")
    for name, _, h, error in sweep_rows + [sweep_numba]:
        print(f"  {name}: h = {h if h is None else f'{h:.5g}'}, max error {error:.1e}")
    print()
    print(f"Interleaved, {args.repeat} rounds, medians, one thread each unless said:")
    print(f"  accurate {acc_method} h = {acc_h:.5g}: {1e3 * t['accurate']:.4f} ms/point; "
          f"faithful {fai_method} h = {fai_h:.5g}: {1e3 * t['faithful']:.4f}; "
          f"numba RK4 h = {num_h:.5g}: {1e3 * t['numba']:.4f}")
    print(f"  continuous sweep: jjsim {sweep_best[1]} h = {sweep_best[2]:.5g}: "
          f"{1e3 * t['sweep']:.4f} ms/point; numba RK4 h = {sweep_numba[2]:.5g}: "
          f"{1e3 * t['sweep numba']:.4f}")
    print(f"  {many} independent points, accurate {acc_method}: 1 thread "
          f"{1e3 * t['1 thread']:.4f} ms/point, 2 threads {1e3 * t['2 threads']:.4f}")
    print()
    print("Ratios (target):")
    print(f"  accurate vs numba RK4 loop, 20 points:        {t['numba'] / t['accurate']:5.1f}x faster"
          " (4x)")
    print(f"  accurate vs faithful, best method of each:    {t['faithful'] / t['accurate']:5.1f}x "
          "cheaper (15x)")
    print(f"  continuous sweep vs numba loop carrying state:{t['sweep numba'] / t['sweep']:5.1f}x "
          "faster (1.5x)")
    print(f"  2 threads vs 1, {many} independent points:      {t['1 thread'] / t['2 threads']:5.2f}x"
          " (1.7x)")
    print(f"  accurate vs SciPy (best, not interleaved):    {scipy / t['accurate']:5.0f}x faster")
    print(f"load average during the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores "
          "(other work on the machine slows every figure and the threads most)")


def known(args, reference):
    """The interleaved timings at KNOWN, every setting's error printed."""
    sweep_reference = scipy_sweep_means("DOP853", 1e-13, 1e-13)
    acc_method, acc_h = KNOWN["accurate"]
    fai_method, fai_h = KNOWN["faithful"]
    sweep_method, sweep_h = KNOWN["sweep"]
    timed = {
        "accurate": (jjsim_run("accurate", acc_method, 1), acc_h, len(I0)),
        "faithful": (jjsim_run("faithful", fai_method, 1), fai_h, len(I0)),
        "numba": (numba_rk4(), KNOWN["numba"], len(I0)),
        "sweep": (jjsim_sweep(sweep_method), sweep_h, len(SWEEP)),
        "sweep numba": (numba_rk4(carry=True), KNOWN["sweep numba"], len(SWEEP)),
        "1 thread": (jjsim_run("accurate", acc_method, 1, MANY), acc_h, len(MANY)),
        "2 threads": (jjsim_run("accurate", acc_method, 2, MANY), acc_h, len(MANY)),
    }
    for name, (run, h, points) in timed.items():
        if points != len(MANY):
            against = sweep_reference if points == len(SWEEP) else reference
            print(f"  {name}: h = {h:.5g}, max error {np.max(np.abs(run(h) - against)):.1e}")
    t = interleaved(timed, args.repeat)
    for name in timed:
        print(f"  {name}: {1e3 * t[name]:.4f} ms/point (median of {args.repeat}, interleaved)")
    print("Ratios (target):")
    print(f"  accurate vs numba RK4 loop, 20 points:         {t['numba'] / t['accurate']:5.1f}x (4x)")
    print(f"  accurate vs faithful, best method of each:     {t['faithful'] / t['accurate']:5.1f}x (15x)")
    print(f"  continuous sweep vs numba loop carrying state: {t['sweep numba'] / t['sweep']:5.2f}x (1.5x)")
    print(f"  2 threads vs 1, {len(MANY)} independent points:       {t['1 thread'] / t['2 threads']:5.2f}x (1.7x)")
    print(f"load average during the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
