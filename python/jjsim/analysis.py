"""Answers to a physicist's questions about the suite's curves.

Every function works on plain numpy arrays; the ``*_of`` helpers take what
the suite produces, a loaded data file (``jjsim.datafile.load``) or a
``jjsim.Result`` of the simulation functions (``iv_normalized``,
``iv_physical``, ``stroboscopic``, ``bifurcation``, ``lyapunov``; any object
with the same arrays, ``i0``, ``v``, ``direction``, ``sweep``, will do), and
hand its arrays to them:

- ``shapiro_steps``: the plateaus where <v> stays at (n/m)·Omega1, with
  their edges, widths and the grid's resolution;
- ``hysteresis_currents``: switching and retrapping currents of an
  up-and-down sweep;
- ``sample_period``: period 1, 2, 4, … or aperiodic of a stroboscopic or
  bifurcation sample set, with a warning when the samples still drift;
- ``block_average``: a Lyapunov exponent with its error bar from block
  values, and whether it is significantly positive.
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from fractions import Fraction

import numpy as np
from numpy.typing import ArrayLike

from . import rf_periods
from .datafile import DataFile

__all__ = [
    "Step", "shapiro_steps", "steps_of",
    "Hysteresis", "hysteresis_currents", "hysteresis_of",
    "Period", "sample_period", "periods_of",
    "BlockEstimate", "block_average", "lyapunov_blocks_of",
    "iv_branches",
]


# ---------------------------------------------------------------------------
# Shapiro steps.

@dataclass
class Step:
    """One plateau of an IV curve at <v> = ratio·Omega1.

    ``i_first`` and ``i_last`` are the first and last grid currents on the
    plateau; the edges ``i_low`` and ``i_high`` are the midpoints to the
    neighbouring grid currents off it, each known to ± ``resolution`` (half
    the local grid spacing). An edge at the end of the data is open (None):
    the step may reach further.
    """

    ratio: Fraction
    voltage: float
    i_first: float
    i_last: float
    i_low: float | None
    i_high: float | None
    resolution: float
    points: int
    max_deviation: float  # largest |<v> - ratio·Omega1| on the plateau

    @property
    def n(self) -> int:
        return self.ratio.numerator

    @property
    def m(self) -> int:
        return self.ratio.denominator

    @property
    def width(self) -> float | None:
        """i_high - i_low, or None when an edge is open."""
        if self.i_low is None or self.i_high is None:
            return None
        return self.i_high - self.i_low

    @property
    def width_error(self) -> float:
        """Bound of the width's error from the grid: both edges' resolution."""
        return 2 * self.resolution


def _nearest_ratio(v: float, omega1: float, max_denominator: int, tol: float) -> Fraction | None:
    for m in range(1, max_denominator + 1):
        n = round(v * m / omega1)
        if abs(v - n * omega1 / m) <= tol:
            return Fraction(n, m)
    return None


def shapiro_steps(i0: ArrayLike, v: ArrayLike, omega1: float, *, max_denominator: int = 4,
                  atol: float | None = None, rtol: float = 2e-3, min_points: int = 2,
                  flatness: float = 0.02) -> list[Step]:
    """Plateaus of one branch (one sweep, one direction) of an IV curve.

    A point is on step n/m (m ≤ max_denominator, the smallest m first) when
    |<v> - (n/m)·Omega1| ≤ atol + rtol·|<v>|; atol defaults to 1e-3·Omega1
    divided by max_denominator², below half the gap between any two such
    ratios. Runs of at least ``min_points`` consecutive points (in the order
    of the current) on the same ratio are plateaus when they are also flat:
    between any two neighbours |Δ<v>| ≤ atol + flatness·S·|ΔI0|, S the
    larger of the branch's mean slope (its range of <v> over its range of
    I0) and the chord |<v>/I0| (about the resistance a running junction
    shows). A smooth curve crossing a ratio's level puts a point or two
    within the tolerance but climbs at about S between them: no plateau.
    The default rtol admits the programs' averaging bias (N+1 voltages over
    N steps, 1/N relative); a window that is not whole rf periods tilts the
    plateaus beyond it (steps_of warns of such a window).

    i0, v: the branch's currents and mean voltages (any units, v in those
    of omega1); omega1: the step voltage Omega1 (normalized: the rf
    frequency in units of omega_c); flatness: the largest slope on a
    plateau, as a fraction of S. Returns the plateaus, a list of Step in
    the order of the current.
    """
    i0 = np.asarray(i0, dtype=float)
    v = np.asarray(v, dtype=float)
    if omega1 <= 0 or not math.isfinite(omega1):
        raise ValueError("Shapiro steps need a positive rf frequency Omega1")
    if atol is None:
        atol = 1e-3 * omega1 / max_denominator**2
    keep = np.isfinite(i0) & np.isfinite(v)
    order = np.argsort(i0[keep], kind="stable")
    i0, v = i0[keep][order], v[keep][order]
    labels = [_nearest_ratio(x, omega1, max_denominator, atol + rtol * abs(x)) for x in v]
    slope = float(np.ptp(v) / np.ptp(i0)) if len(v) > 1 and np.ptp(i0) > 0 else 0.0
    with np.errstate(divide="ignore", invalid="ignore"):
        chord = np.nan_to_num(np.abs(v / i0), nan=0.0, posinf=0.0)
    reference = np.maximum(slope, chord[1:])
    flat = np.abs(np.diff(v)) <= atol + flatness * reference * np.diff(i0)
    steps = []
    start = 0
    for end in range(1, len(v) + 1):
        if (end < len(v) and labels[end] == labels[start] and labels[end] is not None
                and flat[end - 1]):
            continue
        if labels[start] is not None and end - start >= min_points:
            steps.append(_step(i0, v, start, end - 1, labels[start], omega1))
        start = end
    return steps


def _step(i0, v, first, last, ratio, omega1) -> Step:
    below = i0[first] - i0[first - 1] if first > 0 else None
    above = i0[last + 1] - i0[last] if last + 1 < len(i0) else None
    inner = np.diff(i0[first:last + 1])
    spacings = [s for s in (below, above) if s is not None] + list(inner)
    resolution = 0.5 * max(spacings) if spacings else 0.0
    level = float(ratio) * omega1
    return Step(
        ratio=ratio, voltage=level, i_first=float(i0[first]), i_last=float(i0[last]),
        i_low=None if below is None else float(i0[first] - below / 2),
        i_high=None if above is None else float(i0[last] + above / 2),
        resolution=resolution, points=last - first + 1,
        max_deviation=float(np.max(np.abs(v[first:last + 1] - level))))


# ---------------------------------------------------------------------------
# Branches of IV curves from files and result objects.

# The data file kind that each kind of jjsim.Result holds: the simulation
# results carry the programs' quantities under their own names.
_RESULT_KINDS = {"iv_normalized": "ivnorm", "iv_physical": "iv", "trace_normalized": "trace",
                 "trace_physical": "trace", "stroboscopic": "strobe", "bifurcation": "scatter",
                 "lyapunov": "lyap"}


def _kind(source) -> str | None:
    """The data file kind of a loaded file or a jjsim result; None for any
    other object with arrays (it is taken at its word)."""
    if isinstance(source, DataFile):
        return source.kind
    kind = getattr(source, "kind", None)
    return None if kind is None else _RESULT_KINDS.get(kind, kind)


def _refuse_kind(source, wanted):
    what = "file" if isinstance(source, DataFile) else "result"
    raise ValueError(f"{wanted} is needed, not a {getattr(source, 'kind', '?')} {what}")

@dataclass
class Branch:
    sweep: int  # from 0, as in results (a file's "Sweep numero 1" is 0)
    direction: str  # "up", "down" or ""
    i0: np.ndarray
    v: np.ndarray


def iv_branches(source) -> list[Branch]:
    """The branches (sweep, direction) of an IV curve: a loaded ivnorm or iv
    data file, or a result with arrays ``i0``, ``v`` and optionally
    ``direction`` (+1 up, -1 down) and ``sweep``: the ``source``. Returns
    a list of Branch (currents and voltages in the source's units)."""
    kind = _kind(source)
    if kind not in ("ivnorm", "iv", None):
        _refuse_kind(source, "an IV curve")
    if isinstance(source, DataFile):
        current, voltage = ("I0", "v") if source.kind == "ivnorm" else ("I", "V")
        return [Branch((s.sweep or 1) - 1, s.direction, s[current], s[voltage]) for s in source.series]
    i0 = np.asarray(source.i0, dtype=float)
    v = np.asarray(source.v, dtype=float)
    direction = np.asarray(getattr(source, "direction", np.ones_like(i0)))
    sweep = np.asarray(getattr(source, "sweep", np.zeros_like(i0)))
    branches = []
    for k in np.unique(sweep):
        for sign, name in ((1, "up"), (-1, "down")):
            mask = (sweep == k) & (direction == sign)
            if mask.any():
                both = ((sweep == k) & (direction == -sign)).any()
                branches.append(Branch(int(k), name if both else "", i0[mask], v[mask]))
    return branches


def steps_of(source, omega1=None, **options) -> list[tuple[Branch, list[Step]]]:
    """``shapiro_steps`` of every branch of an IV file or result; the step
    voltage Omega1 from the file's header or the result's ``params`` unless
    given, in the voltage unit of the curve (for jj_iv files and
    ``iv_physical`` results Omega1 times the voltage of v = 1: mV, the plasma
    voltage or Ic R_normal). Warns (IncommensurateWarning) when the
    averaging window is not whole rf periods, as the simulations do.

    source: a loaded ivnorm or iv file, or an IV result; omega1: the step
    voltage in the curve's voltage unit, or None; options: the keywords of
    ``shapiro_steps``. Returns a list of (Branch, its Steps)."""
    _warn_window(source)
    if omega1 is None:
        omega1 = _parameter(source, "Omega1", "omega1") * _physical_voltage_unit(source)
    return [(b, shapiro_steps(b.i0, b.v, omega1, **options)) for b in iv_branches(source)]


def _rf_of(source):
    """(h, Omega1 in the model's time unit, I1) of a file or result; None
    where unknown."""
    header = getattr(source, "header", None)
    if isinstance(source, DataFile) and header is not None:
        return header.get("h"), header.get("Omega1"), header.get("I1")
    params = getattr(source, "params", None) or {}
    return params.get("h"), params.get("omega1"), params.get("i1")


def _precision(source, h, omega1):
    """A file's header gives h and Omega1 to six decimals only."""
    return rf_periods.printed_precision(h, omega1) if isinstance(source, DataFile) else 0.0


def _warn_window(source):
    """The simulation functions' warning on an averaging window that is not
    whole rf periods, in the same words, for a result or a file."""
    h, omega1, i1 = _rf_of(source)
    if isinstance(source, DataFile):
        steps = source.header.get("averaged_steps")
    else:
        steps = (getattr(source, "params", None) or {}).get("n_avg")
    if None in (h, omega1, i1, steps) or not (i1 != 0 and omega1 > 0 and h > 0):
        return
    rf_periods.warn(rf_periods.window_advice(int(steps), h, omega1,
                                             _precision(source, h, omega1)), stacklevel=4)


def _warn_mesh(source):
    """The simulation functions' warning on a mesh that does not divide the
    rf period (sections drift), for a result or a file."""
    h, omega1, i1 = _rf_of(source)
    if None in (h, omega1, i1) or not (i1 != 0 and omega1 > 0 and h > 0):
        return
    rf_periods.warn(rf_periods.mesh_advice(h, omega1, _precision(source, h, omega1)),
                    stacklevel=4)


def _physical_voltage_unit(source) -> float:
    """The voltage of v = 1 in the units of a physical IV curve's voltages;
    1 for the normalized ones."""
    kind = _kind(source)
    if kind != "iv":
        return 1.0
    if isinstance(source, DataFile):
        return source.header.get("V_norm", math.nan)
    params = source.params
    unit = params.get("voltage_unit", "mV")
    if unit == "characteristic":
        return 1.0 / math.sqrt(params["beta_c_normal"])
    return params["v_plasma"] if unit == "mV" else 1.0


def _parameter(source, file_name, result_name):
    header = getattr(source, "header", None)
    if header is not None and file_name in header:
        return header[file_name]
    params = getattr(source, "params", None)
    if params and params.get(result_name) is not None:
        return params[result_name]
    raise ValueError(f"{file_name} is neither in the source nor given")


# ---------------------------------------------------------------------------
# Hysteresis.

@dataclass
class Hysteresis:
    """Switching and retrapping currents of an up-and-down sweep.

    Each current is the midpoint of the two grid currents that bracket the
    jump, known to ± its resolution (half their spacing); None when the
    branch never leaves (or never returns to) the zero-voltage state.
    """

    switching: float | None
    switching_resolution: float
    retrapping: float | None
    retrapping_resolution: float
    threshold: float

    @property
    def hysteretic(self) -> bool:
        return (self.switching is not None and self.retrapping is not None
                and self.switching - self.retrapping > self.switching_resolution + self.retrapping_resolution)


def _jump(i0, running, ascending):
    """Bracket (lower, upper current) of the first change of state in the
    direction of the sweep, or None."""
    order = np.argsort(i0, kind="stable")
    if not ascending:
        order = order[::-1]
    states = running[order]
    for k in range(1, len(order)):
        if states[k] != states[k - 1]:
            a, b = i0[order[k - 1]], i0[order[k]]
            return min(a, b), max(a, b)
    return None


def hysteresis_currents(i0_up: ArrayLike, v_up: ArrayLike, i0_down: ArrayLike,
                        v_down: ArrayLike, *, threshold: float | None = None) -> Hysteresis:
    """Switching current of the upward branch (the first current, going up,
    at which |<v>| exceeds the threshold) and retrapping current of the
    downward branch (the last current, going down, at which it still does).

    i0_up, v_up, i0_down, v_down: the currents and mean voltages of the two
    branches in their sweep order (any units); threshold: in the unit of v,
    by default 1% of the largest |<v>| of the two branches. Returns a
    Hysteresis (currents in the unit of i0, None where a branch never
    switches).
    """
    i0_up, v_up = np.asarray(i0_up, float), np.asarray(v_up, float)
    i0_down, v_down = np.asarray(i0_down, float), np.asarray(v_down, float)
    if threshold is None:
        threshold = 0.01 * float(np.nanmax(np.abs(np.concatenate([v_up, v_down]))))
    up = _jump(i0_up, np.abs(v_up) > threshold, ascending=True)
    down = _jump(i0_down, np.abs(v_down) > threshold, ascending=False)
    return Hysteresis(
        switching=None if up is None else 0.5 * (up[0] + up[1]),
        switching_resolution=0.0 if up is None else 0.5 * (up[1] - up[0]),
        retrapping=None if down is None else 0.5 * (down[0] + down[1]),
        retrapping_resolution=0.0 if down is None else 0.5 * (down[1] - down[0]),
        threshold=threshold)


def hysteresis_of(source, **options) -> list[tuple[int, Hysteresis]]:
    """``hysteresis_currents`` of every sweep of an up-and-down IV file or
    result that has both branches, as (sweep, Hysteresis) with the sweeps
    numbered from 0, as in results.

    source: a loaded ivnorm or iv file, or an IV result; options: the
    keywords of ``hysteresis_currents`` (threshold). Returns the list of
    (sweep, Hysteresis)."""
    branches = iv_branches(source)
    result = []
    for sweep in sorted({b.sweep for b in branches}):
        up = [b for b in branches if b.sweep == sweep and b.direction == "up"]
        down = [b for b in branches if b.sweep == sweep and b.direction == "down"]
        if up and down:
            result.append((sweep, hysteresis_currents(up[0].i0, up[0].v, down[0].i0, down[0].v, **options)))
    return result


# ---------------------------------------------------------------------------
# Periods of sample sets.

@dataclass
class Period:
    """Period of a sample set: ``period`` samples (1, 2, 4, …) or None for
    aperiodic; ``values`` the samples of one period (the last ones).

    ``drifting`` warns that the samples are still relaxing: the spread of
    the differences x[k+p] - x[k] at the start of the set differs from that
    at its end (a transient not yet over), so the period may change with a
    longer transient.
    """

    period: int | None
    values: np.ndarray
    drifting: bool
    spread_start: float
    spread_end: float
    tolerance: float
    samples: int
    candidate: int | None = None  # aperiodic: the p whose differences are least

    def describe(self) -> str:
        """Returns the period found, or the drift, as text."""
        text = "aperiodic" if self.period is None else f"period {self.period}"
        if self.period is None and self.drifting and self.candidate:
            text += f", nearly period {self.candidate}"
        if self.drifting:
            text += (f" (still drifting: spread {self.spread_start:.3g} at the start, "
                     f"{self.spread_end:.3g} at the end)")
        return text


def _spread(x, p):
    return np.abs(x[p:] - x[:-p]) if len(x) > p else np.empty(0)


def sample_period(samples: ArrayLike, *, max_period: int = 64, atol: float = 1e-7,
                  rtol: float = 1e-6) -> Period:
    """Smallest p ≤ max_period with |x[k+p] - x[k]| ≤ tol over the second
    half of the samples, tol = atol + rtol·max|x| (the files carry ten
    decimals); None when none fits (aperiodic, or a period beyond
    max_period, or too few samples: at least 2p + 1 are needed).

    Drift: with p found, the samples drift when the first quarter still
    misses the period by more than tol. With none found, they drift toward
    the candidate p whose differences at the end are least when those fall
    by more than a factor 4 from the first quarter to the last, or stay
    below 1% of the samples' range (an orbit relaxing slowly, as near a
    bifurcation), and still shrink at the very end: the largest difference
    of the last eighth's second half is below that of its first half. A
    chaotic set does not fall; an intermittent one may rest near an
    unstable orbit for a while, but leaves it: its differences grow again.

    samples: the values sampled once per rf period (v or phi, any unit);
    max_period: the longest period looked for, in samples; atol (in the
    samples' unit) and rtol: the tolerance. Returns a Period.
    """
    x = np.asarray(samples, dtype=float)
    x = x[np.isfinite(x)]
    if len(x) == 0:
        raise ValueError("no finite sample")
    tol = atol + rtol * float(np.max(np.abs(x)))
    half = x[len(x) // 2:]
    quarter = max(len(x) // 4, 1)
    for p in range(1, max_period + 1):
        if len(half) <= p or len(x) < 2 * p + 1:
            break
        if np.max(_spread(half, p)) <= tol:
            start = _spread(x[:quarter + p], p)
            spread_start = float(np.max(start)) if len(start) else 0.0
            spread_end = float(np.max(_spread(x[-(quarter + p):], p)))
            return Period(p, x[-p:].copy(), spread_start > tol, spread_start, spread_end, tol, len(x))
    best, best_ratio, start_end = None, 1.0, (math.nan, math.nan)
    for p in range(1, max_period + 1):
        if len(x) < 4 * p + 4:
            break
        first = float(np.mean(_spread(x[:quarter + p], p)))
        last = float(np.mean(_spread(x[-(quarter + p):], p)))
        if best is None or last < start_end[1]:
            best, start_end = p, (first, last)
            best_ratio = first / last if last > 0 else math.inf
    drifting = (best is not None and (best_ratio > 4 or start_end[1] < 0.01 * float(np.ptp(x)))
                and _shrinking(_spread(x, best)))
    return Period(None, np.empty(0), drifting, start_end[0], start_end[1], tol, len(x),
                  best if drifting else None)


def _shrinking(differences):
    """Whether differences x[k+p] - x[k] still fall at the end of the set:
    the last eighth (at least 8 of them) split in halves, the largest of the
    later half below the largest of the earlier one."""
    tail = differences[-max(8, len(differences) // 8):]
    half = len(tail) // 2
    return bool(np.max(tail[half:]) < np.max(tail[:half]))


def periods_of(source, **options) -> list[tuple[float, Period]]:
    """``sample_period`` of every current of a bifurcation (scatter) file or
    result (arrays ``i0`` and ``v``, one entry per sample), in the order of
    the current, or of the voltage samples of a stroboscopic file or result
    (one entry, keyed by its I0).

    source: a loaded scatter or strobe file, or a bifurcation or
    stroboscopic result; options: the keywords of ``sample_period``.
    Returns a list of (I0 in units of Ic, Period)."""
    kind = _kind(source)
    is_file = isinstance(source, DataFile)
    if kind in ("strobe", "scatter"):
        _warn_mesh(source)
    if kind == "strobe" and is_file:
        return [(source.header.get("I0", math.nan), sample_period(source.column("v"), **options))]
    if kind == "strobe" or (kind is None and hasattr(source, "phi_mod")):
        current = getattr(source, "params", {}).get("i0", math.nan)
        return [(current, sample_period(source.v, **options))]
    if kind == "scatter" and is_file:
        i0, v = source.column("I0"), source.column("v")
    elif kind in ("scatter", None) and hasattr(source, "i0"):
        i0, v = np.asarray(source.i0, float), np.asarray(source.v, float)
    else:
        _refuse_kind(source, "a bifurcation or stroboscopic sample set")
    result = []
    for current in np.unique(i0[np.isfinite(i0)]):
        result.append((float(current), sample_period(v[i0 == current], **options)))
    return result


# ---------------------------------------------------------------------------
# Lyapunov exponents with error bars.

@dataclass
class BlockEstimate:
    """Mean of equal-length block values with its standard error.

    ``positive`` tells whether the mean is significantly positive: the
    one-sided Student t test at the given confidence rejects a mean ≤ 0.
    """

    mean: float
    error: float  # standard error of the mean
    blocks: int
    values: np.ndarray
    confidence: float
    positive: bool
    t: float = field(default=math.nan)

    def describe(self, digits=4) -> str:
        """Returns the estimate as text, mean and error with ``digits``
        decimals, and whether it is significantly positive."""
        if self.blocks < 2:
            return f"{self.mean:.{digits}f} (one block, no error bar)"
        verdict = "significantly positive" if self.positive else "not significantly positive"
        return f"{self.mean:.{digits}f} ± {self.error:.{digits}f} ({self.blocks} blocks, {verdict})"


def block_average(values: ArrayLike, *, confidence: float = 0.99) -> BlockEstimate:
    """Mean and standard error of block values (exponents measured over
    consecutive or independent blocks of equal length): the blocks must be
    long against the correlation time so that they are independent, which
    the caller chooses. With one block the error is NaN and nothing is
    significant.

    values: the block values (any unit, e.g. 1/rad); confidence: the
    two-sided level, from 0 to 1, of the test that the mean is positive.
    Returns a BlockEstimate in the unit of the values."""
    from scipy import stats

    x = np.asarray(values, dtype=float)
    x = x[np.isfinite(x)]
    n = len(x)
    if n == 0:
        raise ValueError("no finite block value")
    mean = float(np.mean(x))
    if n < 2:
        return BlockEstimate(mean, math.nan, 1, x, confidence, False)
    error = float(np.std(x, ddof=1) / math.sqrt(n))
    if error == 0:
        return BlockEstimate(mean, 0.0, n, x, confidence, mean > 0, math.inf if mean > 0 else -math.inf)
    t = mean / error
    positive = bool(t > stats.t.ppf(confidence, n - 1))
    return BlockEstimate(mean, error, n, x, confidence, positive, t)


def lyapunov_blocks_of(sources, column="lyap_phi", **options) -> list[tuple[float, BlockEstimate]]:
    """Block averages per bias current over several Lyapunov files or
    results of the same grid, each one block (its own recording span after
    its own transient). Currents are matched to 1e-9. ``column`` is named as
    in the files (``lyap_phi``, ``lyap_v``, ``lyap_sum``); a result's
    ``sum`` answers to ``lyap_sum``.

    One ``jjsim.lyapunov`` run can also hold every block: listed currents
    repeated with ``carry=True`` continue one trajectory from block to block;
    then pass the blocks' values to ``block_average``.

    sources: loaded lyap files or lyapunov results; options: the keywords
    of ``block_average``. Returns a list of (I0 in units of Ic,
    BlockEstimate in 1/rad), in the order of the current."""
    per_current: dict[float, list[float]] = {}
    for source in sources:
        kind = _kind(source)
        if kind not in ("lyap", None):
            _refuse_kind(source, "a Lyapunov file or result")
        if isinstance(source, DataFile):
            i0, values = source.column("I0"), source.column(column)
        else:
            name = "sum" if column == "lyap_sum" and not hasattr(source, column) else column
            i0, values = np.asarray(source.i0, float), np.asarray(getattr(source, name), float)
        for current, value in zip(i0, values):
            per_current.setdefault(round(float(current), 9), []).append(float(value))
    return [(current, block_average(vals, **options)) for current, vals in sorted(per_current.items())]
