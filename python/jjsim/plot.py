"""Pictures of the suite's data with matplotlib.

One function per kind of data, each returning a matplotlib Figure of 9 x 6
inches (900 x 600 pixels at 100 dpi) that the caller saves in the format it
likes (``fig.savefig("iv.pdf")``):

=========================  ====================================  ==========
function                   draws                                 kind
=========================  ====================================  ==========
``iv_normalized``          mean voltage against I0, jj_ivnorm    ivnorm
``iv_physical``            mean voltage against I, jj_iv         iv
``trace``                  voltage, phase, currents against t    trace
``stroboscopic_section``   v against phi mod 2 Pi, once a period strobe
``bifurcation``            sampled v against I0, jj_scatter      scatter
``lyapunov``               Lyapunov exponents against I0         lyap
``scan_map``               a map over (I0, scanned parameter)    scan
=========================  ====================================  ==========

``draw(x)`` draws a loaded ``DataFile`` or a ``jjsim.Result`` of any kind
(a normalized trace by ``trace_normalized``), by the function of its kind.
Each function also takes plain arrays and their parameters as keywords, in
the names of results (``i0``, ``v``, ``beta_c``, ``omega1``, ``i1``,
``lyap_sum``, ``i_s``, ``i_r``, ``i_c``) or of the files (``I0``, ``BetaC``,
``Omega1``, ``I1``, ``is``, ...), e.g.
``iv_normalized(i0=currents, v=voltages, beta_c=2, i1=1.2, omega1=0.8)``;
``sweep`` and ``direction`` arrays (as in a result) draw every sweep and
direction apart.

The Figures are made without pyplot, so that drawing needs no display and
leaves no global state behind.
"""

from __future__ import annotations

import math
import textwrap
from fractions import Fraction

import numpy as np
from matplotlib.collections import PolyCollection
from matplotlib.colors import BoundaryNorm, LinearSegmentedColormap, ListedColormap, TwoSlopeNorm, to_rgb
from matplotlib.cm import ScalarMappable
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.patches import Patch, Rectangle
from matplotlib.ticker import FixedLocator, MaxNLocator

from .datafile import COLUMNS, TWO_PI, DataFile, Series, from_arrays

__all__ = [
    "bifurcation",
    "trace_normalized",
    "draw",
    "escape_rate",
    "iv_normalized",
    "iv_physical",
    "lyapunov",
    "scan_map",
    "stroboscopic_section",
    "switching_histogram",
    "trace",
]

SIZE = (9.0, 6.0)
DPI = 100
GUIDE_COLOUR = "#8c8c8c"
FRACTION_COLOUR = "#d08000"
UP_COLOUR, DOWN_COLOUR = "#1f4e9c", "#c03020"
# More Shapiro guide lines than this would hide the data.
MAX_STEP_LINES = 60
# hbar / 2e in mV s: the plasma voltage is omega_p times this.
FLUX_QUANTUM_OVER_2PI = 3.2909892713749753e-13
PHASE_TICKS = ([0, math.pi / 2, math.pi, 3 * math.pi / 2, 2 * math.pi], ["0", "π/2", "π", "3π/2", "2π"])
# Shapiro steps n = 1, 2, ... take these colours in turn; n = 0 its own.
STEP_COLOURS = ("#1f4e9c", "#c03020", "#2a8a2a", "#d08000", "#7030a0", "#008c8c", "#a0522d")
ZERO_STEP_COLOUR = "#303030"
# A cell of a scan map is locked on step n when its mean voltage is within
# LOCKED_DISTANCE * Omega1 of n * Omega1 and the IV curve is flat there
# (|d<v>/dI0| at most LOCKED_SLOPE): an IV curve that only passes through
# n * Omega1 (no rf, or between two steps) is never locked.
LOCKED_DISTANCE = 0.02
LOCKED_SLOPE = 0.1
# Cells that are not locked keep at most this share of their step's colour,
# fading to white half way to the next step.
TINT_SHARE = 0.4
MISSING_COLOUR = "#808080"
NO_VALUE_COLOUR = "#e4e4e4"
# Units of the scanned parameters of the normalized programs.
PARAMETER_UNITS = {"I0": "Ic", "I1": "Ic", "DeltaI0": "Ic", "Omega1": "ω_c"}


# ---------------------------------------------------------------------------
# Shared pieces.


def _figure(rows: int = 1, **grid) -> tuple[Figure, object]:
    fig = Figure(figsize=SIZE, dpi=DPI, layout="constrained")
    axes = fig.subplots(rows, 1, **grid)
    return fig, axes


def _n(value) -> str:
    """A header number as a person writes it: 2.000000 -> 2, 0.999980 -> 0.99998."""
    if value is None:
        return "?"
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    return f"{value:.6g}"


TITLE_WIDTH = 125  # characters of a title line that fit the picture's width


def _title(fig: Figure, lines: list[str]) -> None:
    """A title of the given lines, each broken after a "; " where it would
    run past the picture's width."""
    wrapped = []
    for line in filter(None, lines):
        current = ""
        for piece in line.split("; "):
            if current and len(current) + 2 + len(piece) > TITLE_WIDTH:
                wrapped.extend(textwrap.wrap(current + ";", TITLE_WIDTH, break_on_hyphens=False))
                current = piece
            else:
                current = f"{current}; {piece}" if current else piece
        wrapped.extend(textwrap.wrap(current, TITLE_WIDTH, break_on_hyphens=False))
    fig.suptitle("\n".join(wrapped), fontsize=10)


def _finite(*arrays):
    keep = np.ones(len(arrays[0]), dtype=bool)
    for array in arrays:
        keep &= np.isfinite(array)
    return [array[keep] for array in arrays]


def _no_data(ax, f: DataFile) -> None:
    note = "no data lines in the file" if f.points == 0 else "no finite data points in the file"
    ax.text(0.5, 0.5, note, transform=ax.transAxes, ha="center", va="center", fontsize=14)
    ax.set_xlim(0, 1)
    ax.set_ylim(0, 1)


# The names of results and their Datasets -> the names of the files.
_FILE_NAMES = {"i0": "I0", "beta_c": "BetaC", "omega1": "Omega1", "i1": "I1", "i_s": "is",
               "i_r": "ir", "i_c": "ic", "sum": "lyap_sum"}


def _source(kind: str, data, parameters: dict, **columns) -> DataFile:
    if data is not None:
        if not isinstance(data, DataFile):
            raise TypeError("data: a DataFile (jjsim.datafile.load), or None with arrays as keywords "
                            "(draw(result) draws a jjsim.Result)")
        if data.kind != kind:
            raise ValueError(f"{data.path or 'data'}: a {data.kind} file, not {kind}")
        return data
    names = dict(_FILE_NAMES, **({"i0": "I", "v": "V"} if kind == "iv" else {}))
    header = {}
    for name, value in parameters.items():
        name = names.get(name, name)
        if name in COLUMNS[kind]:
            if columns.get(name) is None:
                columns[name] = value
        elif name not in ("sweep", "direction"):
            header[name] = value
    sweep, direction = parameters.get("sweep"), parameters.get("direction")
    f = from_arrays(kind, header, **columns)
    if (sweep is None and direction is None) or not f.series:
        return f
    # Arrays of several sweeps and directions: one series each, in order.
    whole = f.series[0]
    count = whole.points
    sweep = np.zeros(count, int) if sweep is None else np.asarray(sweep).ravel()
    direction = np.ones(count, int) if direction is None else np.asarray(direction).ravel()
    both = np.any(direction < 0)
    series = []
    for k in np.unique(sweep):
        for sign, way in ((1, "up"), (-1, "down")):
            mask = (sweep == k) & (direction == sign)
            if np.any(mask):
                label = f"sweep {int(k) + 1}" + (f" {way}" if both else "")
                series.append(Series(label, {n: c[mask] for n, c in whole.columns.items()},
                                     sweep=int(k) + 1, direction=way if both else ""))
    f.series = series
    f.pingpong = bool(both)
    return f


def _origin(f: DataFile, program: str) -> str:
    """The program of a file, or the jjsim function of a result."""
    return f.text.get("origin", program)


def _method_line(f: DataFile) -> str:
    h = f.header
    line = f.text.get("method", "")
    if "h" in h:
        line += f", h = {_n(h['h'])} rad"
    return line.lstrip(", ")


def _spans(f: DataFile) -> str:
    h = f.header
    span = h.get("recorded_span", h.get("averaged_span"))
    if span is None:
        return ""
    verb = "recorded" if "recorded_span" in h else "averaged over"
    return f"{verb} {_n(span)} rad after {_n(h.get('transient_span', 0))} rad of transient"


def _sweep_line(f: DataFile) -> str:
    """The current grid: several sweeps interleave, sweep k shifted by
    DeltaI0 / sweeps, so that the grid is DeltaI0 / sweeps."""
    h = f.header
    if "I0_min" not in h:
        return ""
    step, sweeps = h.get("DeltaI0", math.nan), h.get("sweeps", 1.0)
    count = math.ceil(sweeps) if math.isfinite(sweeps) and sweeps > 0 else 0
    grid = step / sweeps if count > 1 else step
    # jj_iv writes the range in units of Ic but its currents in the unit of
    # its normalization line (mA or Ic): the range is told in the axis' unit.
    scale, unit, name = 1.0, "", "I0"
    if f.kind == "iv" and math.isfinite(h.get("I_norm", math.nan)):
        scale, name = h["I_norm"], "I"
        unit = " mA" if _near(scale, h.get("Ic", math.nan)) and not _near(scale, 1) else (
            " Ic" if _near(scale, 1) else f" × {_n(scale)}")
    line = (f"{name} from {_n(h['I0_min'] * scale)} to {_n(h['I0_max'] * scale)}{unit}, "
            f"grid {_n(grid * scale)}{unit}")
    if count > 1:
        line += f" ({count} interleaved sweeps of step {_n(step * scale)}{unit})"
    else:
        line += f" ({count} sweep{'' if count == 1 else 's'})"
    extras = [f.text[name] for name in ("sweep_mode",) if name in f.text]
    if "start" in f.text:
        extras.append(f"start: {f.text['start']}")
    return line + ("; " + ", ".join(extras) if extras else "")


def _near(printed: float, value: float) -> bool:
    """Whether a header number printed with six decimals is VALUE computed
    from other header numbers (printed with seven significant digits)."""
    return (math.isfinite(printed) and math.isfinite(value)
            and abs(printed - value) <= 1e-6 + 1e-5 * abs(value))


def _plasma_voltage(h: dict) -> float:
    if "V_plasma" in h:
        return h["V_plasma"]
    return h.get("omega_p", math.nan) * FLUX_QUANTUM_OVER_2PI


def _voltage_label(symbol: str, printed: float, as_mv: float, as_plasma: float,
                   as_characteristic: float, mv_per_unit: float, v_plasma: float, beta_normal: float) -> str:
    """Axis label of a printed voltage whose scale PRINTED matches the
    voltages in mV, in units of the plasma voltage or of Ic R_normal."""
    if not math.isfinite(printed) or printed == 0:
        return f"{symbol} (scale 0)"
    if _near(printed, as_mv):
        return f"{symbol} (mV)"
    if _near(printed, as_plasma):
        return f"{symbol} / V_p   (V_p = {v_plasma:.4g} mV)"
    if _near(printed, as_characteristic):
        return f"{symbol} / (Ic R_normal)   (Ic R_normal = {v_plasma * math.sqrt(beta_normal):.4g} mV)"
    return f"{symbol}   (1 = {mv_per_unit:.4g} mV)"


def _current_label(symbol: str, multiplier: float, ic: float) -> str:
    if not math.isfinite(multiplier) or multiplier == 0:
        return f"{symbol} (scale 0)"
    if _near(multiplier, ic):
        return f"{symbol} (mA)"
    if _near(multiplier, 1):
        return f"{symbol} / Ic"
    return f"{symbol}   (1 = {ic / multiplier:.4g} mA)"


def _junction_line(f: DataFile) -> str:
    h = f.header
    parts = [f.text.get("law", "junction")]
    if "V_gap" in h:
        parts.append(f"V_gap = {_n(h['V_gap'])} mV, V_depth = {_n(h.get('V_depth'))} mV")
    if "R_subgap" in h:
        parts.append(f"R_subgap = {_n(h['R_subgap'])} Ω")
    if "R_normal" in h:
        parts.append(f"R_normal = {_n(h['R_normal'])} Ω")
    parts.append(f"C = {_n(h.get('C'))} pF, Ic = {_n(h.get('Ic'))} mA")
    return ", ".join(parts)


def _rf_line(f: DataFile) -> str:
    h = f.header
    if "I1" not in h:
        return "no rf"
    return f"rf I1 = {_n(h['I1'])} Ic, Omega1 = {_n(h['Omega1'])} ω_p"


def _floor_at_zero(ax, y: np.ndarray) -> None:
    """A voltage that is never negative (but for the averaging's last digits)
    starts its axis at zero instead of a margin below it."""
    y = y[np.isfinite(y)]
    if y.size == 0:
        return
    span = float(y.max() - y.min())
    if y.min() >= -0.01 * span:
        ax.set_ylim(bottom=min(0.0, float(y.min())))


# ---------------------------------------------------------------------------
# IV characteristics.


def _fractional_steps(curves, step: float, max_denominator: int = 4) -> list[Fraction]:
    """The fractional Shapiro steps (p/q) * step that the curves show: runs of
    three or more points, over at least 0.4 % of the current range, whose
    voltages stay within 0.5 % of the step, and whose mean lies within 1 %
    of the step from p/q * step."""
    found: set[Fraction] = set()
    tolerance = 0.005 * abs(step)
    for x, y in curves:
        x, y = _finite(x, y)
        if x.size < 3:
            continue
        order = np.argsort(x, kind="stable")
        x, y = x[order], y[order]
        min_width = 0.004 * float(x.max() - x.min())
        i = 0
        while i < x.size:
            j, low, high = i, y[i], y[i]
            while j + 1 < x.size and max(high, y[j + 1]) - min(low, y[j + 1]) <= tolerance:
                j += 1
                low, high = min(low, y[j]), max(high, y[j])
            if j - i >= 2 and x[j] - x[i] >= min_width:
                ratio = float(np.mean(y[i:j + 1])) / step
                fraction = Fraction(ratio).limit_denominator(max_denominator)
                if fraction.denominator > 1 and abs(ratio - fraction) <= 0.01:
                    found.add(fraction)
            i = max(j, i + 1)
    return sorted(found)


def _shapiro_guides(ax, f: DataFile, x_name: str, y_name: str, step: float, unit: str) -> list:
    """Guide lines at the Shapiro steps n * step within the drawn voltages,
    and at the fractional steps the data show; their step numbers on a
    second voltage axis at the right. Returns the legend handles."""
    low, high = ax.get_ylim()
    first, last = math.ceil(low / step), math.floor(high / step)
    handles = []
    if last - first > MAX_STEP_LINES:
        return handles
    for n in range(first, last + 1):
        ax.axhline(n * step, color=GUIDE_COLOUR, lw=0.8, ls=":", zorder=1)
    handles.append(Line2D([], [], color=GUIDE_COLOUR, lw=0.8, ls=":", label=f"Shapiro steps n·{unit}"))
    fractions = [fr for fr in _fractional_steps(((s[x_name], s[y_name]) for s in f.series), step)
                 if low <= fr * step <= high]
    for fraction in fractions:
        ax.axhline(float(fraction) * step, color=FRACTION_COLOUR, lw=0.9, ls="--", zorder=1)
    if fractions:
        names = ", ".join(f"{fr.numerator}/{fr.denominator}" for fr in fractions)
        handles.append(Line2D([], [], color=FRACTION_COLOUR, lw=0.9, ls="--",
                              label=f"fractional steps ({names})·{unit} in the data"))
    right = ax.secondary_yaxis("right", functions=(lambda v: v / step, lambda n: n * step))
    ticks = list(range(first, last + 1)) if last - first <= 20 else None
    if ticks is not None:
        ticks += [float(fr) for fr in fractions]
        right.yaxis.set_major_locator(FixedLocator(ticks))
        right.set_yticklabels([str(t) if isinstance(t, int) else
                               f"{Fraction(t).limit_denominator(4)}" for t in ticks])
    right.set_ylabel("Shapiro step n")
    return handles


def _iv_axes(ax, f: DataFile, x_name: str, y_name: str, step: float | None, unit: str) -> None:
    drawn = [s for s in f.series if np.any(np.isfinite(s[x_name]) & np.isfinite(s[y_name]))]
    if not drawn:
        _no_data(ax, f)
        return
    sweeps = sorted({s.sweep for s in f.series})
    for s in drawn:
        down = s.direction == "down"
        if len(sweeps) == 1:
            colour = DOWN_COLOUR if down else UP_COLOUR
        else:
            colour = f"C{(sweeps.index(s.sweep)) % 10}"
        ax.plot(s[x_name], s[y_name], color=colour, ls="--" if down else "-",
                marker="v" if down else "o", mfc="none" if down else colour, ms=3, lw=1.2,
                label=s.label, clip_on=False, zorder=3)
    ax.margins(x=0)
    _floor_at_zero(ax, np.concatenate([s[y_name] for s in drawn]))
    handles, _ = ax.get_legend_handles_labels()
    if step:
        handles += _shapiro_guides(ax, f, x_name, y_name, step, unit)
    if len(handles) > 12:
        ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.12, 1), fontsize=8)
    else:
        ax.legend(handles=handles, loc="upper left", fontsize=9, framealpha=0.95)


def iv_normalized(data: DataFile | None = None, *, I0=None, v=None, **parameters) -> Figure:
    """IV characteristic of jj_ivnorm: the mean voltage <v> against I0, one
    line per sweep and direction (the descent of a ping-pong sweep dashed
    with open triangles), guides at the Shapiro steps n * Omega1 when an rf
    drive is on and at the fractional steps the data show.

    ``data``: a loaded ivnorm file; or ``I0`` (Ic), ``v`` (Ic R) arrays
    with the ``parameters`` ``BetaC``, ``I1`` (Ic), ``Omega1`` (omega_c) and
    optionally ``h`` (rad), ``method``, ... as keywords.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    f = _source("ivnorm", data, parameters, I0=I0, v=v)
    h = f.header
    fig, ax = _figure()
    _title(fig, [f"IV characteristic ({_origin(f, 'jj_ivnorm')}): BetaC = {_n(h.get('BetaC'))}, I1 = {_n(h.get('I1'))}, "
                 f"Omega1 = {_n(h.get('Omega1'))}",
                 "; ".join(filter(None, [_method_line(f), _sweep_line(f)]))])
    ax.set_xlabel("I0 / Ic")
    ax.set_ylabel("mean voltage ⟨v⟩ = ⟨V⟩ / (Ic R)")
    i1, omega = h.get("I1", 0.0), h.get("Omega1", 0.0)
    step = omega if (math.isfinite(i1) and i1 != 0 and math.isfinite(omega) and omega != 0) else None
    _iv_axes(ax, f, "I0", "v", step, "Omega1")
    ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


def iv_physical(data: DataFile | None = None, *, I=None, V=None, **parameters) -> Figure:
    """IV characteristic of jj_iv: the mean voltage against the bias current
    in the units of the file's normalization line (mV, the plasma voltage or
    Ic R_normal; mA or Ic), one line per sweep and direction, Shapiro guides
    at n * Omega1 * V_norm with an rf drive.

    ``data``: a loaded iv file; or ``I``, ``V`` arrays (in the units
    V_norm and I_norm give) with the header's numbers as the keywords
    ``parameters`` (``V_norm``, ``I_norm``, ``Ic`` in mA, ``omega_p`` in
    rad/s, ``BetaC_normal``, ``I1``, ``Omega1``, ...).

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    f = _source("iv", data, parameters, I=I, V=V)
    h = f.header
    v_plasma = _plasma_voltage(h)
    v_norm = h.get("V_norm", math.nan)
    beta = h.get("BetaC_normal", math.nan)
    fig, ax = _figure()
    _title(fig, [f"IV curve ({_origin(f, 'jj_iv')}): {_junction_line(f)}",
                 "; ".join(filter(None, [_rf_line(f), _method_line(f), _sweep_line(f)]))])
    ax.set_xlabel(_current_label("I", h.get("I_norm", math.nan), h.get("Ic", math.nan)))
    ax.set_ylabel(_voltage_label("mean voltage ⟨V⟩", v_norm, v_plasma, 1.0, 1 / math.sqrt(beta) if beta > 0 else
                                 math.nan, v_plasma / v_norm if v_norm else math.nan, v_plasma, beta))
    step = None
    if h.get("I1", 0) and h.get("Omega1", 0) and math.isfinite(v_norm) and v_norm:
        step = h["Omega1"] * v_norm
    _iv_axes(ax, f, "I", "V", step, "Omega1")
    ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


# ---------------------------------------------------------------------------
# Time trace.


def _time_label(scale: float, h: dict) -> str:
    omega_p = h.get("omega_p", math.nan)
    beta = h.get("BetaC_normal", math.nan)
    if not math.isfinite(scale) or scale == 0:
        return "t (scale 0)"
    if _near(scale, 1):
        return "t (s)"
    if _near(scale, omega_p):
        return f"ω_p t   (1/ω_p = {1 / omega_p:.4g} s)"
    if math.isfinite(beta) and _near(scale, omega_p * math.sqrt(beta)):
        return f"ω_c t   (1/ω_c = {1 / scale:.4g} s)"
    return f"t   (1 = {1 / scale:.4g} s)"


def trace(data: DataFile | None = None, *, t=None, i=None, phi_mod=None, v=None, is_=None, ir=None, ic=None,
          **parameters) -> Figure:
    """Time trace of jj_trace in three panels on one time axis: the voltage,
    the phase modulo 2 Pi, and the bias current with its three branches
    (supercurrent Ic sin(phi), resistive and capacitive currents).

    ``data``: a loaded trace file; or arrays ``t``, ``v``, ``phi_mod``
    (rad), ``i``, ``is_``, ``ir``, ``ic`` (in the units t_norm, V_norm and
    I_norm give) with the header's numbers as the keywords ``parameters``.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    columns = dict(t=t, i=i, phi_mod=phi_mod, v=v, ir=ir, ic=ic)
    columns["is"] = is_
    f = _source("trace", data, parameters, **columns)
    h = f.header
    fig, axes = _figure(3, sharex=True, height_ratios=[1, 1, 1.25])
    mean = ""
    if "mean_voltage_mV" in h:
        mean = (f"mean voltage {_n(h['mean_voltage_mV'])} mV (normalized {_n(h['mean_voltage'])}), "
                f"step number {_n(h['step_number'])}")
    _title(fig, [f"Time trace ({_origin(f, 'jj_trace')}): {_junction_line(f)}",
                 f"I0 = {_n(h.get('I0'))} Ic, {_rf_line(f)}; phi(0) = {_n(h.get('phi_start'))} rad, "
                 f"v(0) = {_n(h.get('v_start'))}; {_method_line(f)}", mean])
    series = f.series[0] if f.series else None
    time_axis = _time_label(h.get("t_norm", math.nan), h)
    time = series["t"] if series else np.empty(0)
    finite_time = time[np.isfinite(time)]
    if finite_time.size > 1 and finite_time.min() == finite_time.max():
        # Times in seconds round to zero in the file's ten decimals. Every
        # line is one mesh step from tau = 0, so the line number times h is
        # tau = omega_p t.
        time = np.arange(time.size) * h.get("h", 1.0)
        time_axis = f"ω_p t = line number × h (the file's time column is all {_n(finite_time[0])})"
    v_unit = h.get("V_norm", math.nan)
    v_plasma = _plasma_voltage(h)
    beta = h.get("BetaC_normal", math.nan)
    v_label = _voltage_label("V", v_unit, 1.0, v_plasma, v_plasma * math.sqrt(beta) if beta > 0 else math.nan,
                             v_unit, v_plasma, beta)
    voltage, phase, currents = axes
    for ax in axes:
        ax.grid(True, color="#e0e0e0", lw=0.6)
    if series is None or not np.any(np.isfinite(time)):
        for ax in axes:
            _no_data(ax, f)
    else:
        if np.any(np.isfinite(series["v"])):
            voltage.plot(time, series["v"], color="#1f4e9c", lw=1.3)
        else:
            voltage.text(0.5, 0.5, "no finite voltage", transform=voltage.transAxes, ha="center")
        many = series.points > 2000
        phase.plot(time, series["phi_mod"], ls="none", marker="o", ms=1.2 if many else 2.2, color="#b03020")
        phase.set_ylim(0, TWO_PI)
        phase.set_yticks(*PHASE_TICKS)
        current_unit = _current_label("I", h.get("I_norm", math.nan), h.get("Ic", math.nan))
        for name, label, colour, width in (
                ("i", "bias  I0 + I1 sin(Omega1 t)", "#000000", 1.5),
                ("is", "supercurrent  Ic sin φ", "#1f4e9c", 1.2),
                ("ir", "resistive  V / R", "#2a8a2a", 1.2),
                ("ic", "capacitive  C dV/dt", "#c06000", 1.2)):
            currents.plot(time, series[name], color=colour, lw=width, label=label)
        currents.margins(y=0.08)
        currents.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, title="currents", title_fontsize=8)
        currents.set_ylabel(current_unit)
        voltage.margins(x=0)
    voltage.set_ylabel(v_label)
    phase.set_ylabel("φ mod 2π (rad)")
    currents.set_xlabel(time_axis)
    return fig


# ---------------------------------------------------------------------------
# Stroboscopic section and bifurcation diagram.


def stroboscopic_section(data: DataFile | None = None, *, phi_mod=None, v=None, **parameters) -> Figure:
    """Poincaré section of jj_strobe: the voltage v against the phase modulo
    2 Pi, sampled once per rf period.

    ``data``: a loaded strobe file; or arrays ``phi_mod`` (rad, any real
    phase: it is folded into [0, 2 Pi)) and ``v`` (Ic R) with the
    ``parameters`` ``BetaC``, ``I0``, ``I1`` (Ic), ``Omega1`` (omega_c) as
    keywords.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    if phi_mod is not None:
        phi_mod = np.mod(np.asarray(phi_mod, dtype=float), TWO_PI)
    f = _source("strobe", data, parameters, phi_mod=phi_mod, v=v)
    h = f.header
    fig, ax = _figure()
    _title(fig, [f"Poincaré section ({_origin(f, 'jj_strobe')}): BetaC = {_n(h.get('BetaC'))}, I0 = {_n(h.get('I0'))}, "
                 f"I1 = {_n(h.get('I1'))}, Omega1 = {_n(h.get('Omega1'))}",
                 "; ".join(filter(None, [_method_line(f), _spans(f), f"{f.points} points"]))])
    ax.set_xlabel("φ mod 2π (rad)")
    ax.set_ylabel("v = V / (Ic R), sampled once per rf period")
    phi, v = _finite(f.column("phi_mod"), f.column("v"))
    if phi.size == 0:
        _no_data(ax, f)
    else:
        ax.scatter(phi, v, s=1.5 if phi.size > 2000 else 6, color="#1f4e9c", linewidths=0,
                   rasterized=phi.size > 5000)
        ax.set_xlim(0, TWO_PI)
    ax.set_xticks(*PHASE_TICKS)
    ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


def _transient_currents(currents: np.ndarray, samples: np.ndarray, order: np.ndarray, spread: float):
    """The currents whose sampled voltages are still in their transient, as
    jjsim.analysis.sample_period tells them: a periodic orbit reached only
    late, or differences still shrinking at the end. Chaos, intermittent
    chaos resting near an unstable orbit included, is not marked."""
    from .analysis import sample_period

    flagged = []
    for current in np.unique(currents):
        mine = samples[currents == current][np.argsort(order[currents == current], kind="stable")]
        if mine.size < 8:
            continue
        if sample_period(mine).drifting:
            flagged.append(current)
    return np.array(flagged)


def bifurcation(data: DataFile | None = None, *, I0=None, v=None, **parameters) -> Figure:
    """Bifurcation diagram of jj_scatter: the voltage sampled once per rf
    period against I0. Each point is coloured by its place in the recording
    of its current (pale: early, dark: late), so that a transient that has
    not yet died out shows as a pale spread around dark periodic points;
    such currents are marked on the top edge.

    ``data``: a loaded scatter file; or arrays ``I0`` (Ic), ``v`` (Ic R;
    the samples of each current consecutive, in time order) with the
    ``parameters`` ``BetaC``, ``I1`` (Ic), ``Omega1`` (omega_c) as keywords.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    f = _source("scatter", data, parameters, I0=I0, v=v)
    h = f.header
    fig, ax = _figure()
    _title(fig, [f"Bifurcation diagram ({_origin(f, 'jj_scatter')}): BetaC = {_n(h.get('BetaC'))}, I1 = {_n(h.get('I1'))}, "
                 f"Omega1 = {_n(h.get('Omega1'))}",
                 "; ".join(filter(None, [_method_line(f), _spans(f), _sweep_line(f)]))])
    ax.set_xlabel("I0 / Ic")
    ax.set_ylabel("v = V / (Ic R), sampled once per rf period")
    currents, samples, place = [], [], []
    for s in f.series:
        x, y = s["I0"], s["v"]
        # The place of every sample among the samples of its current, 0 for
        # the first and 1 for the last.
        starts = np.flatnonzero(np.r_[True, x[1:] != x[:-1]])
        lengths = np.diff(np.r_[starts, x.size])
        index = np.arange(x.size) - np.repeat(starts, lengths)
        currents.append(x)
        samples.append(y)
        place.append(index / np.maximum(np.repeat(lengths, lengths) - 1, 1))
    if currents:
        x, y, p = (np.concatenate(a) for a in (currents, samples, place))
        x, y, p = _finite(x, y, p)
    else:
        x = y = p = np.empty(0)
    if x.size == 0:
        _no_data(ax, f)
        return fig
    order = np.argsort(p, kind="stable")
    cmap = LinearSegmentedColormap.from_list("recording", ["#f2b36b", "#c0504d", "#202060"])
    dots = ax.scatter(x[order], y[order], c=p[order], cmap=cmap, vmin=0, vmax=1,
                      s=1.5 if x.size > 5000 else 5, linewidths=0, rasterized=x.size > 5000)
    bar = fig.colorbar(dots, ax=ax, pad=0.01, aspect=40)
    bar.set_label("place of the sample in the recording of its I0")
    bar.set_ticks([0, 1], labels=["first", "last"])
    span = float(x.max() - x.min())
    ax.set_xlim(x.min() - 0.02 * span - 1e-12, x.max() + 0.02 * span + 1e-12)
    transient = _transient_currents(x, y, p, float(y.max() - y.min()) or 1.0)
    if transient.size:
        ax.plot(transient, np.ones(transient.size), transform=ax.get_xaxis_transform(), ls="none",
                marker="v", ms=5, color="#d00000", clip_on=False,
                label="transient not yet over (late samples periodic, early ones off them)")
        ax.legend(loc="lower right", fontsize=8, framealpha=0.95)
    ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


# ---------------------------------------------------------------------------
# Lyapunov spectrum.


def lyapunov(data: DataFile | None = None, *, I0=None, lyap_phi=None, lyap_v=None, lyap_sum=None,
             **parameters) -> Figure:
    """Lyapunov spectrum of jj_lyap against I0: both exponents and their sum,
    the interleaved sweeps drawn as one curve in the order of I0, and the
    sum's exact value -1/BetaC as a guide drawn over it.

    ``data``: a loaded lyap file; or arrays ``I0`` (Ic), ``lyap_phi``,
    ``lyap_v`` (units of omega_c, per 1/omega_c of normalized time; ``lyap_sum`` defaults to their sum) with the
    ``parameters`` ``BetaC``, ``I1`` (Ic), ``Omega1`` (omega_c) as keywords.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    if lyap_sum is None and lyap_phi is not None and lyap_v is not None:
        lyap_sum = np.asarray(lyap_phi, dtype=float) + np.asarray(lyap_v, dtype=float)
    f = _source("lyap", data, parameters, I0=I0, lyap_phi=lyap_phi, lyap_v=lyap_v, lyap_sum=lyap_sum)
    h = f.header
    beta = h.get("BetaC", math.nan)
    fig, ax = _figure()
    _title(fig, [f"Lyapunov spectrum ({_origin(f, 'jj_lyap')}): BetaC = {_n(beta)}, I1 = {_n(h.get('I1'))}, "
                 f"Omega1 = {_n(h.get('Omega1'))}",
                 "; ".join(filter(None, [_method_line(f), _spans(f), _sweep_line(f)]))])
    ax.set_xlabel("I0 / Ic")
    ax.set_ylabel("Lyapunov exponent (units of ω_c)")
    current = f.column("I0")
    order = np.argsort(current, kind="stable")
    drawn = False
    # The sum is a broad pale band, so that the guide of its exact value
    # drawn over it stays visible.
    for name, label, style in (("lyap_phi", "Lyap(phi)", dict(color="#b03020", marker="o", ms=3, lw=1.2)),
                               ("lyap_v", "Lyap(v)", dict(color="#1f4e9c", marker="s", ms=3, lw=1.2)),
                               ("lyap_sum", "Lyap(phi) + Lyap(v)", dict(color="#2a8a2a", lw=5, alpha=0.45))):
        x, y = _finite(current[order], f.column(name)[order])
        if x.size:
            drawn = True
            ax.plot(x, y, label=label, zorder=2, **style)
    if not drawn:
        _no_data(ax, f)
        return fig
    ax.axhline(0, color="#404040", lw=0.8, zorder=1)
    if math.isfinite(beta) and beta != 0:
        # The sum of the exponents of this damped junction is -1/BetaC: the
        # guide is drawn over the sum, thin and dashed, so that both show.
        ax.axhline(-1 / beta, color="black", lw=1.0, ls=(0, (4, 3)), zorder=4,
                   label=f"−1/BetaC = {_n(-1 / beta)}")
    ax.margins(x=0.02)
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=9)
    ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


# ---------------------------------------------------------------------------
# Scan maps.


def _edges(centres: np.ndarray) -> np.ndarray:
    """Cell edges half way between neighbouring centres; a lone centre gets
    a tenth of its value (0.5 at zero) on each side."""
    if centres.size == 1:
        half = abs(centres[0]) / 10 or 0.5
        return np.array([centres[0] - half, centres[0] + half])
    middle = (centres[1:] + centres[:-1]) / 2
    return np.r_[centres[0] - (middle[0] - centres[0]), middle, centres[-1] + (centres[-1] - middle[-1])]


def _cells(rows, row_edges):
    """Rectangles of a map: every line of a row is a cell around its current
    reaching half way to the neighbouring currents of its row, so that
    interleaved sweeps, uneven steps and rows of their own currents are
    tiled without interpolating; a current written twice (the two branches
    of an up-and-down sweep) splits its cell, the first line at the bottom.
    Returns the polygons, the value and the slope d value / d current of
    every cell."""
    polygons, values, slopes = [], [], []
    for k, (x, value) in enumerate(rows):
        if x.size == 0:
            continue
        unique, first, counts = np.unique(x, return_index=True, return_counts=True)
        x_edges = _edges(unique)
        bottom, top = row_edges[k], row_edges[k + 1]
        # The slope of each cell: the flatter of its two sides, among the
        # distinct currents of the row.
        mean = np.array([np.nanmean(value[x == u]) if np.any(np.isfinite(value[x == u])) else np.nan
                         for u in unique])
        with np.errstate(invalid="ignore", divide="ignore"):
            sides = np.abs(np.diff(mean) / np.diff(unique)) if unique.size > 1 else np.empty(0)
            left = np.r_[np.inf, sides]
            right = np.r_[sides, np.inf]
            flattest = np.fmin(left, right)
        for g, u in enumerate(unique):
            members = np.flatnonzero(x == u)
            height = (top - bottom) / members.size
            for m, line in enumerate(members):
                y0, y1 = bottom + m * height, bottom + (m + 1) * height
                polygons.append([(x_edges[g], y0), (x_edges[g + 1], y0), (x_edges[g + 1], y1), (x_edges[g], y1)])
                values.append(value[line])
                slopes.append(flattest[g])
    return polygons, np.array(values, dtype=float), np.array(slopes, dtype=float)


def _step_colour(n: int) -> str:
    return ZERO_STEP_COLOUR if n == 0 else STEP_COLOURS[(abs(n) - 1) % len(STEP_COLOURS)]


def _shapiro_colours(values, slopes, omega):
    """Cell colours of a Shapiro map: the colour of the nearest step n, full
    where the cell is locked on it, paler with the distance otherwise."""
    q = values / omega
    n = np.rint(q)
    distance = np.abs(q - n)
    locked = (distance <= LOCKED_DISTANCE) & (np.abs(slopes / omega) <= LOCKED_SLOPE)
    share = np.where(locked, 1.0, TINT_SHARE * np.clip(1 - distance / 0.5, 0, 1))
    base = np.array([to_rgb(_step_colour(int(k))) for k in np.nan_to_num(n)]).reshape(-1, 3)
    colours = base * share[:, None] + (1 - share[:, None])
    return colours, n.astype(int), locked


def _parameter_label(parameter: str, program: str) -> str:
    unit = PARAMETER_UNITS.get(parameter) if program != "jj_iv" else None
    return f"{parameter} / {unit}" if unit else parameter


def scan_map(data: DataFile) -> Figure:
    """Map of a scan table of tools/jj_scan over the bias current (across)
    and the scanned parameter (upward).

    jj_ivnorm scans with an rf drive: the colour is the nearest Shapiro step
    n = <v> / Omega1, full where the junction is locked on it (the mean
    voltage within 0.02 Omega1 of n Omega1 and the IV curve flat there),
    paler between the steps: the tongues of the steps. Other jj_ivnorm and
    jj_iv scans: the mean voltage. jj_lyap scans: Lyap(phi), red where
    positive (chaos), blue where negative. Values without a finished run are
    hatched, cells without a finite value left grey.

    ``data``: a scan table loaded by ``jjsim.datafile.load``.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    if not isinstance(data, DataFile) or data.kind != "scan":
        raise ValueError("scan_map draws a scan table (jjsim.datafile.load of a jj_scan table)")
    f = data
    scan = f.scan
    h = f.header
    parameter, program = scan.parameter, scan.program
    names = f.column_names
    current_name = names[1] if len(names) > 2 else parameter
    value_name = names[2] if len(names) > 2 else parameter
    fig, ax = _figure()
    rows = [s for s in f.series if s.value is not None]
    centres = np.array([s.value for s in rows], dtype=float)
    row_edges = _edges(centres) if centres.size else np.empty(0)
    polygons, values, slopes = _cells([(s[current_name], s[value_name]) for s in rows], row_edges)
    same = lambda a, b: a.lower() == b.lower()  # noqa: E731
    fixed = ", ".join(f"{name} = {_n(h[name])}" for name in ("BetaC", "I1", "Omega1")
                      if name in h and not same(name, parameter))
    # A parameter other than these changes the header of every run: the
    # values above are the first run's.
    origin = ""
    if not any(same(parameter, name) for name in ("BetaC", "I1", "Omega1")) and scan.first_run:
        origin = f"; header of the run at {parameter} = {scan.first_run}"
    count = f"{len(rows)} values" + (f", {len(scan.missing)} missing" if scan.missing else "")
    xlabel = "I0 / Ic"
    omega = None
    if program == "jj_ivnorm":
        i1, omega1 = h.get("I1", 0.0), h.get("Omega1", 0.0)
        if same(parameter, "Omega1"):
            omega = "row"
        elif math.isfinite(omega1) and omega1 and math.isfinite(i1) and (i1 or same(parameter, "I1")):
            omega = omega1
        what = "Shapiro steps" if omega else "Mean voltage"
        first = f"{what} over (I0, {parameter}), jj_ivnorm scan of {count}: {fixed}"
        second = f"{_method_line(f)}, {_spans(f)}{origin}"
    elif program == "jj_lyap":
        first = f"Largest Lyapunov exponent over (I0, {parameter}), jj_lyap scan of {count}: {fixed}"
        second = f"{_method_line(f)}, {_spans(f)}{origin}"
    elif program == "jj_iv":
        first = f"Mean voltage over (I, {parameter}), jj_iv scan of {count}, run at {parameter} = " \
                f"{scan.first_run}: {_junction_line(f)}; {_rf_line(f)}"
        second = _method_line(f)
        xlabel = _current_label("I", h.get("I_norm", math.nan), h.get("Ic", math.nan))
    else:
        raise ValueError(f"{f.path}: no map for a scan of {program} "
                         "(maps are drawn for scans of jj_ivnorm, jj_iv and jj_lyap)")
    _title(fig, [first, second])
    ax.set_xlabel(xlabel)
    ax.set_ylabel(_parameter_label(parameter, program))
    ax.set_facecolor(NO_VALUE_COLOUR)
    handles = []
    finite = np.isfinite(values)
    if polygons:
        xs = np.array([p[0][0] for p in polygons] + [p[1][0] for p in polygons])
        ax.set_xlim(xs.min(), xs.max())
        ax.set_ylim(row_edges[0], row_edges[-1])
    keep = [p for p, ok in zip(polygons, finite) if ok]
    if keep and omega is not None:
        row_omega = np.array([s.value for s in rows for _ in range(s.points)]) if omega == "row" else omega
        if omega == "row":
            row_omega = row_omega[finite]
        colours, steps, _ = _shapiro_colours(values[finite], slopes[finite], row_omega)
        ax.add_collection(PolyCollection(keep, facecolors=colours, edgecolors=colours, linewidths=0.3,
                                         antialiased=False))
        low, high = int(steps.min()), int(steps.max())
        levels = list(range(low, high + 1))
        cmap = ListedColormap([_step_colour(n) for n in levels])
        norm = BoundaryNorm(np.arange(low - 0.5, high + 1.5), cmap.N)
        bar = fig.colorbar(ScalarMappable(norm=norm, cmap=cmap), ax=ax, pad=0.01, aspect=30)
        if high - low <= 20:
            bar.set_ticks(levels)
        bar.set_label("nearest Shapiro step n = ⟨v⟩ / Omega1\n"
                      "full colour: locked on it, pale: between steps")
    elif keep and program == "jj_lyap":
        low, high = min(values[finite].min(), -1e-9), max(values[finite].max(), 1e-9)
        cmap = LinearSegmentedColormap.from_list("lyap", ["#1f4e9c", "#ffffff", "#c03020"])
        cells = PolyCollection(keep, array=values[finite], cmap=cmap, norm=TwoSlopeNorm(0, low, high),
                               edgecolors="face", linewidths=0.3, antialiased=False)
        ax.add_collection(cells)
        fig.colorbar(cells, ax=ax, pad=0.01, aspect=30).set_label("Lyap(phi) (units of ω_c): > 0 chaos, < 0 a stable orbit")
    elif keep:
        cells = PolyCollection(keep, array=values[finite], cmap="viridis", edgecolors="face", linewidths=0.3,
                               antialiased=False)
        ax.add_collection(cells)
        label = "mean voltage ⟨v⟩ = ⟨V⟩ / (Ic R)"
        if program == "jj_iv":
            v_norm = h.get("V_norm", math.nan)
            beta = h.get("BetaC_normal", math.nan)
            v_plasma = _plasma_voltage(h)
            label = _voltage_label("mean voltage ⟨V⟩", v_norm, v_plasma, 1.0,
                                   1 / math.sqrt(beta) if beta > 0 else math.nan,
                                   v_plasma / v_norm if v_norm else math.nan, v_plasma, beta)
        fig.colorbar(cells, ax=ax, pad=0.01, aspect=30).set_label(label)
    elif not polygons:
        _no_data(ax, f)
    else:
        ax.text(0.5, 0.5, "no finite data points in the file", transform=ax.transAxes, ha="center", fontsize=14)
    missing = [k for k, s in enumerate(rows) if s.missing]
    if missing:
        x0, x1 = ax.get_xlim()
        for k in missing:
            ax.add_patch(Rectangle((x0, row_edges[k]), x1 - x0, row_edges[k + 1] - row_edges[k],
                                   facecolor="none", edgecolor=MISSING_COLOUR, hatch="//", lw=0.5))
        handles.append(Patch(facecolor="none", edgecolor=MISSING_COLOUR, hatch="//",
                             label="missing values (no finished run)"))
    if handles:
        ax.legend(handles=handles, loc="lower right", fontsize=8, framealpha=0.95)
    return fig


# ---------------------------------------------------------------------------

FIGURES = {
    "ivnorm": iv_normalized,
    "iv": iv_physical,
    "trace": trace,
    "strobe": stroboscopic_section,
    "scatter": bifurcation,
    "lyap": lyapunov,
    "scan": scan_map,
}
assert set(FIGURES) == set(COLUMNS) | {"scan"}


def trace_normalized(result) -> Figure:
    """Time trace of ``jjsim.trace_normalized``: the voltage v and the phase
    modulo 2 Pi against tau.

    ``result``: the Result of ``jjsim.trace_normalized``.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    p = result.params
    fig, (voltage, phase) = _figure(2, sharex=True)
    _title(fig, [f"Time trace (jjsim.trace_normalized): BetaC = {_n(p.get('beta_c'))}, "
                 f"I0 = {_n(p.get('i0'))}, I1 = {_n(p.get('i1'))}, Omega1 = {_n(p.get('omega1'))}",
                 f"phi(0) = {_n(p.get('phi0'))} rad, v(0) = {_n(p.get('v0'))}; {p.get('method')}, "
                 f"h = {_n(p.get('h'))} rad; {p.get('mode')} mode"])
    tau = np.asarray(result.tau)
    voltage.plot(tau, result.v, color="#1f4e9c", lw=1.3)
    voltage.set_ylabel("v = V / (Ic R)")
    many = tau.size > 2000
    phase.plot(tau, np.mod(result.phi, TWO_PI), ls="none", marker="o", ms=1.2 if many else 2.2,
               color="#b03020")
    phase.set_ylim(0, TWO_PI)
    phase.set_yticks(*PHASE_TICKS)
    phase.set_ylabel("φ mod 2π (rad)")
    phase.set_xlabel("τ = ω_c t")
    for ax in (voltage, phase):
        ax.grid(True, color="#e0e0e0", lw=0.6)
    voltage.margins(x=0)
    return fig


def _switching_title(fig: Figure, p: dict, what: str) -> None:
    _title(fig, [f"{what} (jjsim.switching_currents): BetaC = {_n(p.get('beta_c'))}, "
                 f"gamma = kT/E_J = {_n(p.get('gamma'))}, dI0/dτ = {_n(p.get('ramp_rate'))} Ic/rad, "
                 f"{p.get('n')} ramps",
                 f"switched when the voltmeter (time constant {_n(p.get('t_meter'))} rad) reads "
                 f"v > {_n(p.get('v_switch'))}; BAOAB, h = {_n(p.get('h'))} rad; seed {p.get('seed')}"])


def switching_histogram(*results, bins=50, labels=None) -> Figure:
    """Histograms of switching currents (``jjsim.switching_currents``
    results, one colour each, on shared ``bins``), each with its mean and
    width (standard deviation) in the legend, labelled by ``labels`` (one
    text a result) or by gamma.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    from .noise import switching_statistics

    fig, ax = _figure()
    values = [np.asarray(r.i_sw)[np.isfinite(r.i_sw)] for r in results]
    edges = np.histogram_bin_edges(np.concatenate(values), bins=bins)
    for k, (r, x) in enumerate(zip(results, values)):
        stats = switching_statistics(r)
        label = labels[k] if labels else f"γ = {_n(r.params.get('gamma'))}"
        ax.hist(x, bins=edges, color=STEP_COLOURS[k % len(STEP_COLOURS)], alpha=0.6,
                label=f"{label}: mean {stats['mean']:.4f}, width {stats['width']:.4f}, "
                      f"{stats['switched']} of {stats['ramps']} switched")
    _switching_title(fig, results[0].params, "Switching currents")
    ax.set_xlabel("switching current I_sw / Ic")
    ax.set_ylabel("ramps per bin")
    ax.legend(fontsize=9)
    ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


def escape_rate(*results, bins=50, kramers=True, labels=None) -> Figure:
    """ln of the escape rate against the barrier Delta U / E_J, from the
    switching histograms by Fulton and Dunkleberger's transformation
    (``jjsim.noise.escape_rate``) of the ``results`` of
    ``jjsim.switching_currents`` on ``bins`` bins, with Kramers' rate as a
    line if ``kramers``; ``labels``: one text a result (default: gamma).

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    from .noise import escape_rate as rates, kramers_rate

    fig, ax = _figure()
    for k, r in enumerate(results):
        e = rates(r, bins=bins)
        colour = STEP_COLOURS[k % len(STEP_COLOURS)]
        label = labels[k] if labels else f"γ = {_n(r.params.get('gamma'))}"
        ax.plot(e["barrier"] / r.params["gamma"], np.log(e["rate"]), "o", ms=4, color=colour,
                label=f"{label}: from the histogram")
        if kramers and e["i0"].size:
            i = np.linspace(e["i0"].min(), e["i0"].max(), 200)
            from .noise import barrier
            ax.plot(barrier(i) / r.params["gamma"], np.log(kramers_rate(i, r.params["beta_c"],
                    r.params["gamma"])), "-", color=colour, lw=1.2, label=f"{label}: Kramers")
    _switching_title(fig, results[0].params, "Escape rate")
    ax.set_xlabel("barrier ΔU / kT")
    ax.set_ylabel("ln(Γ · 1 rad)   (Γ in units of ω_c)")
    ax.legend(fontsize=9)
    ax.grid(True, color="#e0e0e0", lw=0.6)
    return fig


def draw(data) -> Figure:
    """The picture of a loaded file or of a ``jjsim.Result``, by the
    function of its kind.

    ``data``: a DataFile (``jjsim.datafile.load``) or a ``jjsim.Result`` of
    any kind.

    Returns the matplotlib Figure (``fig.savefig(path)`` writes it).
    """
    if isinstance(data, DataFile):
        return FIGURES[data.kind](data)
    kind = getattr(data, "kind", None)
    if kind == "trace_normalized":
        return trace_normalized(data)
    if kind == "switching_currents":
        return switching_histogram(data)
    from .result import file_form

    if kind is None or not hasattr(data, "params"):
        raise TypeError("draw: a DataFile (jjsim.datafile.load) or a jjsim.Result")
    f = file_form(data).datafile()
    f.text["origin"] = f"jjsim.{kind}"
    return FIGURES[f.kind](f)
