#!/usr/bin/python3
"""Exact values of the validation report, from integrators independent of
the suite's code, written to tests/reference/exact_values.json.

    /usr/bin/python3 tests/reference/exact_values.py [OUT.json]

(about a minute on one core). Every quantity is computed twice, at two
resolutions (mesh h and h/2, or two tolerances); the finer value is stored
with the difference as its numerical error.

- Retrapping currents: scipy's DOP853 at rtol = atol = 1e-12 follows the
  unstable manifold of the saddle phi_s = pi - arcsin(I0) of the unforced
  junction; a running orbit exists, I0 > I_r, exactly when that manifold
  reaches phi_s + 2 pi without v falling to zero. Bisection on I0.
- Shapiro step edges: classical Runge-Kutta (numba) at h = T_rf / 1024 and
  T_rf / 2048, from rest, 400 rf periods of transient, the mean voltage over
  600 whole periods; a point is on step n when that mean lies within 1e-7
  of n Omega1. Bisection on each edge from inside the step.
- Period doublings of the README's cascade: the stroboscopic map (rf
  period in 800 and 1600 Runge-Kutta steps) and its 2x2 Jacobian from the
  variational equations; the period-2^k orbit is found by Newton's method
  and followed in I0, and the bisection finds where its Floquet multiplier
  crosses -1.
- Lyapunov exponents: Runge-Kutta with the variational equations and a
  QR re-orthonormalization every rf period, block averages over one long
  trajectory.
"""

from __future__ import annotations

import json
import math
import sys
import time

import numpy as np
from numba import njit
from scipy.integrate import solve_ivp

# The value of 2 pi the programs use for the rf period; the references use
# the same so that the drive is the programs'.
TWO_PI = 6.28318530718


# ---------------------------------------------------------------------------
# Retrapping currents.

def _running_orbit_exists(beta_c, i0, rtol):
    c = math.sqrt(1.0 - i0 * i0)
    phi_s = math.pi - math.asin(i0)
    rate = (-1.0 + math.sqrt(1.0 + 4.0 * beta_c * c)) / (2.0 * beta_c)
    eps = 1e-9
    y0 = [phi_s + eps, eps * rate]

    def rhs(_, y):
        return [y[1], (i0 - math.sin(y[0]) - y[1]) / beta_c]

    def stopped(_, y):
        return y[1]
    stopped.terminal, stopped.direction = True, -1

    def passed(_, y):
        return y[0] - (phi_s + 2 * math.pi)
    passed.terminal, passed.direction = True, 1

    sol = solve_ivp(rhs, (0.0, 1e6), y0, method="DOP853", rtol=rtol, atol=rtol,
                    events=(stopped, passed))
    return len(sol.t_events[1]) > 0


def retrapping_current(beta_c, rtol=1e-12):
    lo, hi = 0.0, 0.999
    if _running_orbit_exists(beta_c, hi, rtol) is False:
        return 1.0
    for _ in range(42):
        mid = 0.5 * (lo + hi)
        if _running_orbit_exists(beta_c, mid, rtol):
            hi = mid
        else:
            lo = mid
    return 0.5 * (lo + hi)


# ---------------------------------------------------------------------------
# Runge-Kutta of the driven junction.

@njit(cache=False)
def _f(tau, phi, v, beta_c, i0, i1, omega1):
    return v, (i1 * math.sin(omega1 * tau) - math.sin(phi) - v + i0) / beta_c


@njit(cache=False)
def mean_voltage(beta_c, i0, i1, omega1, steps_per_period, periods_tr, periods_avg):
    """Mean v over whole rf periods after a transient, from rest."""
    h = TWO_PI / omega1 / steps_per_period
    phi, v = 0.0, 0.0
    total = 0.0
    n_tr = periods_tr * steps_per_period
    n = (periods_tr + periods_avg) * steps_per_period
    phi_start = 0.0
    for k in range(n):
        if k == n_tr:
            phi_start = phi
        tau = k * h
        k1p, k1v = _f(tau, phi, v, beta_c, i0, i1, omega1)
        k2p, k2v = _f(tau + h / 2, phi + h / 2 * k1p, v + h / 2 * k1v, beta_c, i0, i1, omega1)
        k3p, k3v = _f(tau + h / 2, phi + h / 2 * k2p, v + h / 2 * k2v, beta_c, i0, i1, omega1)
        k4p, k4v = _f(tau + h, phi + h * k3p, v + h * k3v, beta_c, i0, i1, omega1)
        phi += h / 6 * (k1p + 2 * k2p + 2 * k3p + k4p)
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v)
    total = phi - phi_start
    return total / (periods_avg * steps_per_period * h)


def step_edges(beta_c, i1, omega1, n, guess, steps_per_period, tol=1e-7):
    """Lower and upper edge of step n, bisected from a current inside it."""
    def on(i0):
        return abs(mean_voltage(beta_c, i0, i1, omega1, steps_per_period, 400, 600) - n * omega1) < tol

    if not on(guess):
        raise RuntimeError(f"{guess} is not on step {n}")
    edges = []
    for direction in (-1, 1):
        inside, outside = guess, guess + direction * 0.05
        while on(outside):
            inside, outside = outside, outside + direction * 0.05
        while abs(outside - inside) > 2e-7:
            mid = 0.5 * (inside + outside)
            inside, outside = (mid, outside) if on(mid) else (inside, mid)
        edges.append(0.5 * (inside + outside))
    return edges


# ---------------------------------------------------------------------------
# Stroboscopic map with its Jacobian.

@njit(cache=False)
def strobe_map(beta_c, i0, i1, omega1, steps, phi, v, periods):
    """State and Jacobian after `periods` rf periods from tau = 0."""
    h = TWO_PI / omega1 / steps
    j00, j01, j10, j11 = 1.0, 0.0, 0.0, 1.0
    for k in range(periods * steps):
        tau = (k % steps) * h
        # The state and the two columns of the Jacobian in one RK4 step.
        y = np.array([phi, v, j00, j10, j01, j11])
        ks = np.zeros((4, 6))
        for s in range(4):
            dt = 0.0 if s == 0 else (h / 2 if s < 3 else h)
            z = y.copy()
            if s > 0:
                z += dt * ks[s - 1]
            c = math.cos(z[0])
            ks[s, 0] = z[1]
            ks[s, 1] = (i1 * math.sin(omega1 * (tau + dt)) - math.sin(z[0]) - z[1] + i0) / beta_c
            ks[s, 2] = z[3]
            ks[s, 3] = -(c * z[2] + z[3]) / beta_c
            ks[s, 4] = z[5]
            ks[s, 5] = -(c * z[4] + z[5]) / beta_c
        y += h / 6 * (ks[0] + 2 * ks[1] + 2 * ks[2] + ks[3])
        phi, v, j00, j10, j01, j11 = y[0], y[1], y[2], y[3], y[4], y[5]
    return phi, v, np.array([[j00, j01], [j10, j11]])


def orbit(beta_c, i0, i1, omega1, steps, period, phi, v):
    """Newton's method for the period-`period` orbit (phase modulo 2 pi);
    returns its point and Floquet multipliers."""
    for _ in range(30):
        p, w, jac = strobe_map(beta_c, i0, i1, omega1, steps, phi, v, period)
        slips = round((p - phi) / (2 * math.pi))
        residual = np.array([p - phi - 2 * math.pi * slips, w - v])
        delta = np.linalg.solve(jac - np.eye(2), -residual)
        phi, v = phi + delta[0], v + delta[1]
        if np.max(np.abs(delta)) < 1e-13:
            break
    _, _, jac = strobe_map(beta_c, i0, i1, omega1, steps, phi, v, period)
    return phi, v, np.linalg.eigvals(jac)


def relaxed_point(beta_c, i0, i1, omega1, steps, periods=3000):
    p, w, _ = strobe_map(beta_c, i0, i1, omega1, steps, 0.0, 0.0, periods)
    return p, w


def period_doublings(beta_c, i1, omega1, steps, start=0.160, count=3, di=0.0005):
    """Currents of the first `count` period doublings coming down from `start`."""
    result = []
    period, i0 = 1, start
    phi, v = relaxed_point(beta_c, i0, i1, omega1, steps)
    for _ in range(count):
        def lowest(current, phi, v):
            phi, v, mu = orbit(beta_c, current, i1, omega1, steps, period, phi, v)
            real = [m.real for m in mu if abs(m.imag) < 1e-12]
            return phi, v, (min(real) if real else 0.0)
        phi, v, mu = lowest(i0, phi, v)
        while mu > -1:
            previous = (i0, phi, v)
            i0 -= di
            phi, v, mu = lowest(i0, phi, v)
        hi, phi_hi, v_hi = previous
        lo = i0
        while hi - lo > 1e-9:
            mid = 0.5 * (hi + lo)
            p_mid, v_mid, mu_mid = lowest(mid, phi_hi, v_hi)
            if mu_mid > -1:
                hi, phi_hi, v_hi = mid, p_mid, v_mid
            else:
                lo = mid
        doubling = 0.5 * (hi + lo)
        result.append(doubling)
        period *= 2
        i0 = doubling - 2 * di
        phi, v = relaxed_point(beta_c, i0, i1, omega1, steps, 6000)
    return result


# ---------------------------------------------------------------------------
# Lyapunov exponents.

@njit(cache=False)
def lyapunov_blocks(beta_c, i0, i1, omega1, steps, periods_tr, blocks, periods_per_block):
    """Largest and second exponent of every block, one trajectory from rest."""
    h = TWO_PI / omega1 / steps
    y = np.array([0.0, 0.0, 1.0, 0.0, 0.0, 1.0])
    out = np.zeros((blocks, 2))
    sums = np.zeros(2)
    total_periods = periods_tr + blocks * periods_per_block
    for period in range(total_periods):
        for k in range(steps):
            tau = k * h
            ks = np.zeros((4, 6))
            for s in range(4):
                dt = 0.0 if s == 0 else (h / 2 if s < 3 else h)
                z = y.copy()
                if s > 0:
                    z += dt * ks[s - 1]
                c = math.cos(z[0])
                ks[s, 0] = z[1]
                ks[s, 1] = (i1 * math.sin(omega1 * (tau + dt)) - math.sin(z[0]) - z[1] + i0) / beta_c
                ks[s, 2] = z[3]
                ks[s, 3] = -(c * z[2] + z[3]) / beta_c
                ks[s, 4] = z[5]
                ks[s, 5] = -(c * z[4] + z[5]) / beta_c
            y += h / 6 * (ks[0] + 2 * ks[1] + 2 * ks[2] + ks[3])
        # Gram-Schmidt once per period: the stretch stays far below overflow.
        na = math.sqrt(y[2] ** 2 + y[3] ** 2)
        y[2] /= na
        y[3] /= na
        d = y[4] * y[2] + y[5] * y[3]
        y[4] -= d * y[2]
        y[5] -= d * y[3]
        nb = math.sqrt(y[4] ** 2 + y[5] ** 2)
        y[4] /= nb
        y[5] /= nb
        if period >= periods_tr:
            sums[0] += math.log(na)
            sums[1] += math.log(nb)
            done = period - periods_tr + 1
            if done % periods_per_block == 0:
                out[done // periods_per_block - 1] = sums / (periods_per_block * steps * h)
                sums[:] = 0.0
    return out


def block_stats(values):
    values = np.asarray(values)
    return float(values.mean()), float(values.std(ddof=1) / math.sqrt(len(values)))


# ---------------------------------------------------------------------------

RETRAP_BETAS = (2.0, 4.0, 10.0, 25.0, 100.0)
STEP_CASES = (
    # BetaC, I1, Omega1, {n: a current inside step n}
    (0.2, 1.0, 1.0, {0: 0.0, 1: 1.3, 2: 2.2}),
    (0.2, 2.0, 2.0, {0: 0.0, 1: 2.1, 2: 4.05}),
)
CASCADE = dict(beta_c=4.0, i1=1.4, omega1=0.314159265359)
PENDULUM = dict(beta_c=4.0, i1=1.5, omega1=0.3333333, i0=0.0)
LOCKED = dict(beta_c=4.0, i1=1.5, omega1=0.3333333, i0=0.9)


def main(out):
    started = time.time()
    data = {"generator": "tests/reference/exact_values.py"}

    data["retrapping"] = []
    for beta_c in RETRAP_BETAS:
        fine, coarse = retrapping_current(beta_c, 1e-12), retrapping_current(beta_c, 1e-10)
        data["retrapping"].append({"BetaC": beta_c, "I_r": fine, "error": abs(fine - coarse),
                                   "asymptote": 4 / (math.pi * math.sqrt(beta_c))})
        print(f"retrapping BetaC={beta_c}: {fine:.8f} (asymptote {4 / (math.pi * math.sqrt(beta_c)):.6f})",
              flush=True)

    data["steps"] = []
    for beta_c, i1, omega1, guesses in STEP_CASES:
        for n, guess in guesses.items():
            fine = step_edges(beta_c, i1, omega1, n, guess, 2048)
            coarse = step_edges(beta_c, i1, omega1, n, guess, 1024)
            error = max(abs(a - b) for a, b in zip(fine, coarse)) + 2e-7
            data["steps"].append({"BetaC": beta_c, "I1": i1, "Omega1": omega1, "n": n,
                                  "low": fine[0], "high": fine[1], "error": error})
            print(f"step BetaC={beta_c} I1={i1} Omega1={omega1} n={n}: [{fine[0]:.6f}, {fine[1]:.6f}]",
                  flush=True)

    fine = period_doublings(CASCADE["beta_c"], CASCADE["i1"], CASCADE["omega1"], 1600)
    coarse = period_doublings(CASCADE["beta_c"], CASCADE["i1"], CASCADE["omega1"], 800)
    data["period_doubling"] = {**CASCADE, "currents": fine,
                               "error": [abs(a - b) + 1e-9 for a, b in zip(fine, coarse)]}
    print("period doublings", fine, coarse, flush=True)

    for name, case in (("pendulum", PENDULUM), ("locked", LOCKED)):
        blocks = lyapunov_blocks(case["beta_c"], case["i0"], case["i1"], case["omega1"], 800, 200, 100, 100)
        half = lyapunov_blocks(case["beta_c"], case["i0"], case["i1"], case["omega1"], 400, 200, 100, 100)
        mean, error = block_stats(blocks[:, 0])
        mean_v, error_v = block_stats(blocks[:, 1])
        data[f"lyapunov_{name}"] = {
            **case, "blocks": 100, "periods_per_block": 100, "transient_periods": 200,
            "lyap_phi": mean, "lyap_phi_error": error, "lyap_v": mean_v, "lyap_v_error": error_v,
            "mesh_difference": abs(mean - float(np.mean(half[:, 0]))),
        }
        print(f"lyapunov {name}: {mean:.5f} ± {error:.5f}, {mean_v:.5f} ± {error_v:.5f}", flush=True)

    data["seconds"] = round(time.time() - started, 1)
    with open(out, "w") as stream:
        json.dump(data, stream, indent=1)
        stream.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/reference/exact_values.json")
