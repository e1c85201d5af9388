"""Thermal noise: switching currents, their statistics and escape rates, and
the exact results they are checked against.

The Johnson noise of the shunt enters the normalized junction as a current

    BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau) + i_N(tau),
    <i_N(tau) i_N(tau')> = 2 gamma delta(tau - tau'),   gamma = 2 e k T / (hbar Ic) = kT / E_J,

integrated by the BAOAB Langevin splitting (weak order 2; engine/langevin.hpp).
``iv_normalized(..., gamma=)`` gives noise-rounded IV curves; here are the
ramps of ``switching_currents`` and their analysis. The noise of trajectory k
at step n depends on (seed, k, n) alone: a seed gives the same bits on any
number of threads.
"""

import math

import numpy as np

from . import _engine
from .result import Result
from .simulate import _number, _positive, _progress, _seed, _threads, _whole, _refuse

__all__ = ["switching_currents", "switching_histogram", "switching_statistics", "escape_rate",
           "barrier", "kramers_rate", "overdamped_mean_voltage"]


def switching_currents(beta_c, *, gamma, ramp_rate, n, h=0.05, i_start=0.0, i_stop=1.5,
                       v_switch=0.3, t_meter=20.0, seed=None, threads=None, progress=None):
    """Switching currents of n independent ramps of the bias.

    Each ramp starts at the bottom of the well (phi = asin(i_start), v = 0)
    with I0 = i_start + ramp_rate tau (ramp_rate: dI0/dtau, Ic per rad) and
    noise of strength gamma = kT / E_J. The junction has switched when its
    voltage as a voltmeter with the time constant t_meter (rad) reads it,
    vbar' = (v - vbar) / t_meter, exceeds v_switch (Ic R); its switching
    current is the bias when the phase last crossed a barrier top upward
    before that while the meter read below v_switch / 2: the escape that led
    to the running state (a junction still trapped at Ic, with no top crossed
    within the last 5 t_meter, escapes there). A
    ramp reaching i_stop unswitched gives NaN. h: mesh length in rad (BAOAB,
    stable for h < 2 sqrt(beta_c)). beta_c: BetaC, > 0; gamma: kT / E_J, > 0;
    n: the number of ramps; i_start, i_stop: the bias at the start and the
    end of a ramp, in Ic; v_switch in Ic R. seed: the noise's seed, 0 to
    2**32 - 1 (None draws one, which ``params`` records); threads: threads
    sharing the ramps (None: every core, capped by JJ_THREADS; the count
    changes no bit); progress: None, True (a progress bar) or a callable
    given the fraction done.

    Returns a Result with i_sw (n values, in Ic, in the order of the ramps).
    """
    beta_c = _positive("beta_c", beta_c, "a positive, finite BetaC")
    gamma = _positive("gamma", gamma, "a positive, finite noise strength kT/E_J")
    ramp_rate = _positive("ramp_rate", ramp_rate, "a positive, finite dI0/dtau (Ic per rad)")
    n = _whole("n", n, 1, 10**8)
    h = _positive("h", h, "a positive, finite mesh length")
    if not h < 2 * math.sqrt(beta_c):
        _refuse("h", f"a mesh length below 2 sqrt(beta_c) = {2 * math.sqrt(beta_c):.6g}, where "
                "the integrator is stable", h)
    i_start = _number("i_start", i_start)
    if not 0 <= i_start < 1:
        _refuse("i_start", "a bias from 0 up to, not including, 1 (a trapped start)", i_start)
    i_stop = _number("i_stop", i_stop)
    if not i_stop > i_start:
        _refuse("i_stop", "a bias above i_start", i_stop)
    if (i_stop - i_start) / (ramp_rate * h) > 2**53:
        _refuse("ramp_rate", "a ramp reaching i_stop within 2**53 mesh steps", ramp_rate)
    v_switch = _positive("v_switch", v_switch, "a positive, finite voltage (Ic R)")
    t_meter = _positive("t_meter", t_meter, "a positive, finite time constant (rad)")
    seed = _seed(seed)
    settings = dict(beta_c=beta_c, gamma=gamma, h=h, seed=seed, ramp=ramp_rate, i_start=i_start,
                    i_stop=i_stop, v_switch=v_switch, t_meter=t_meter, n=n,
                    threads=_threads(threads))
    i_sw = _engine.switching(settings, _progress(progress))
    params = dict(settings, ramp_rate=ramp_rate, integrator="baoab")
    del params["ramp"], params["threads"]
    return Result("switching_currents", params, i_sw=i_sw)


def _currents_of(i_sw):
    values = np.asarray(getattr(i_sw, "i_sw", i_sw), dtype=float).ravel()
    return values[np.isfinite(values)]


def switching_histogram(i_sw, bins=50, range=None):
    """Returns (counts, edges) of the switching currents ``i_sw`` (a Result
    or an array, in Ic; the NaNs of unswitched ramps left out), as
    numpy.histogram gives them for ``bins`` and ``range`` (in Ic)."""
    return np.histogram(_currents_of(i_sw), bins=bins, range=range)


def switching_statistics(i_sw):
    """Returns dict(mean, width, switched, ramps) of the switching currents
    ``i_sw`` (a Result or an array, in Ic): the mean switching current and
    its width (standard deviation, ddof=1) in Ic, how many ramps switched,
    of how many."""
    all_values = np.asarray(getattr(i_sw, "i_sw", i_sw), dtype=float).ravel()
    values = _currents_of(all_values)
    return dict(mean=float(values.mean()) if values.size else math.nan,
                width=float(values.std(ddof=1)) if values.size > 1 else math.nan,
                switched=int(values.size), ramps=int(all_values.size))


def escape_rate(i_sw, ramp_rate=None, bins=50, range=None, min_count=5):
    """The escape rate Gamma(I0) from a histogram of switching currents
    under a linear ramp, by Fulton and Dunkleberger's transformation (Phys.
    Rev. B 9, 4760 (1974)):

        Gamma(I_k) = (dI0/dtau / dI) ln( sum_{j >= k} n_j / sum_{j > k} n_j ),

    the rate at the bin's centre, in 1/rad (normalized time); ramps that
    switched above the range count as surviving all its bins. Bins whose
    remaining count (the sum after k) is below min_count are left out, as
    their rates rest on a handful of events. i_sw: a Result of
    switching_currents or an array (Ic); ramp_rate (Ic per rad) defaults to
    the Result's; bins and range (Ic) as numpy.histogram.

    Returns dict(i0, rate, counts, barrier): centres, rates, the counts of
    those bins, and the barrier Delta U / E_J at the centres.
    """
    if ramp_rate is None:
        ramp_rate = i_sw.params["ramp_rate"]
    counts, edges = switching_histogram(i_sw, bins, range)
    width = edges[1] - edges[0]
    # Ramps switching above the range survived every bin of it.
    beyond = np.count_nonzero(_currents_of(i_sw) > edges[-1])
    remaining = np.cumsum(counts[::-1])[::-1].astype(float) + beyond  # sum_{j >= k}
    after = remaining - counts  # sum_{j > k}
    keep = (counts > 0) & (after >= min_count)
    centres = 0.5 * (edges[:-1] + edges[1:])
    rate = ramp_rate / width * np.log(remaining[keep] / after[keep])
    return dict(i0=centres[keep], rate=rate, counts=counts[keep],
                barrier=barrier(centres[keep]))


def barrier(i0):
    """Returns the barrier of the tilted washboard at the bias i0 (Ic, a
    number or an array), Delta U / E_J = 2 (sqrt(1 - i0^2) - i0 arccos(i0)),
    for 0 <= i0 <= 1."""
    i0 = np.asarray(i0, dtype=float)
    return 2.0 * (np.sqrt(1.0 - i0 * i0) - i0 * np.arccos(i0))


def kramers_rate(i0, beta_c, gamma):
    """Returns Kramers' escape rate of the junction of Stewart-McCumber
    parameter beta_c at the bias i0 (Ic, a number or an array) with noise
    gamma = kT / E_J, in 1/rad:

        Gamma = a (omega_a / 2 pi) exp(-Delta U / kT),
        omega_a = (1 - i0^2)^(1/4) / sqrt(BetaC),    Q = omega_a BetaC,
        a = sqrt(1 + 1 / (4 Q^2)) - 1 / (2 Q)

    (Kramers, Physica 7, 284 (1940); the damping prefactor a of moderate to
    strong damping). It holds where the barrier is high, Delta U / kT >~ 5,
    and the damping is not too weak: Delta U / (Q kT) >> 1, where the energy
    lost per oscillation exceeds kT. Below, in the energy-diffusion regime,
    the true rate is smaller (Mel'nikov and Meshkov's turnover).
    """
    i0 = np.asarray(i0, dtype=float)
    omega_a = (1.0 - i0 * i0) ** 0.25 / math.sqrt(beta_c)
    q = omega_a * beta_c
    a = np.sqrt(1.0 + 1.0 / (4.0 * q * q)) - 1.0 / (2.0 * q)
    return a * omega_a / (2.0 * math.pi) * np.exp(-barrier(i0) / gamma)


def overdamped_mean_voltage(i0, gamma, points=1024, panels=32):
    """The exact mean voltage of the overdamped junction (BetaC = 0) with
    noise gamma: Ambegaokar and Halperin's (Phys. Rev. Lett. 22, 1364 (1969)),
    in the closed form of Ivanchenko and Zil'berman (Sov. Phys. JETP 28, 1272
    (1969)), the stationary current of the Smoluchowski equation
    phi' = i0 - sin(phi) + i_N: with U(x) = -cos(x) - i0 x,

        <v> = 2 pi gamma (1 - exp(-2 pi i0 / gamma))
              / int_0^2pi dx int_0^2pi ds exp((U(x + s) - U(x)) / gamma).

    The outer integrand is periodic (trapezoid rule on ``points`` points, of
    spectral accuracy), the inner one is not (Gauss-Legendre on ``panels``
    panels of 16 nodes). Accurate to about 1e-9 for gamma >= 0.02. i0 (Ic)
    may be an array. Returns <v> in units of Ic R, shaped as i0.
    """
    gamma = float(gamma)
    x = np.arange(points) * (2 * math.pi / points)
    nodes, weights = np.polynomial.legendre.leggauss(16)
    width = 2 * math.pi / panels
    s = (np.arange(panels)[:, None] + 0.5 * (nodes[None, :] + 1.0)).ravel() * width
    w = np.tile(weights * 0.5 * width, panels)
    xx, ss = np.meshgrid(x, s, indexing="ij")
    shape = (np.cos(xx) - np.cos(xx + ss)) / gamma
    out = []
    for i in np.atleast_1d(np.asarray(i0, dtype=float)):
        exponent = shape - i * ss / gamma
        top = exponent.max()
        total = (np.exp(exponent - top) @ w).sum() * (2 * math.pi / points)
        out.append(2 * math.pi * gamma * (-math.expm1(-2 * math.pi * i / gamma)) / total *
                   math.exp(-top))
    out = np.array(out)
    return out if np.ndim(i0) else float(out[0])
