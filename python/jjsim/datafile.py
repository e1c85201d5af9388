"""Reading the suite's data files.

One loader for every file the programs write (jj_ivnorm, jj_iv, jj_trace,
jj_strobe, jj_scatter, jj_lyap) and for the scan tables merged by
tools/jj_scan::

    from jjsim.datafile import load
    f = load("jj_ivnorm_shapiro.dat")
    f.kind                  # "ivnorm"
    f.header["Omega1"]      # 0.5
    f.text["method"]        # "Runge-Kutta IV ordine"
    for s in f.series:      # one per sweep and direction
        s.label, s.sweep, s.direction, s["I0"], s["v"]

The kind is told by the header lines alone, so that a file holding only its
header (an empty range, zero sweeps) is still read. Values that are not
finite numbers ("nan", "-inf", a cut line) are read as NaN and counted in
``Series.nonfinite``; they are never dropped, so that every data line keeps
its place.
"""

from __future__ import annotations

import math
import os
import re
from dataclasses import dataclass, field

import numpy as np

__all__ = [
    "COLUMNS",
    "KINDS",
    "TWO_PI",
    "DataFile",
    "DataFileError",
    "ScanInfo",
    "Series",
    "detect_kind",
    "from_arrays",
    "load",
    "parse_header",
]

# The programs reduce the phase with this value of 2*Pi; the loader folds
# their signed remainder into [0, 2*Pi) with the same value.
TWO_PI = 6.28318530718

#: Names of the data columns of every kind, in the order of the file.
COLUMNS: dict[str, tuple[str, ...]] = {
    "ivnorm": ("I0", "v", "phi0", "v0"),
    "iv": ("I", "V"),
    "trace": ("t", "i", "phi", "phi_mod", "v", "is", "ir", "ic"),
    "strobe": ("tau", "phi", "v", "phi_mod"),
    "scatter": ("I0", "v"),
    "lyap": ("I0", "lyap_phi", "lyap_v", "lyap_sum"),
}

#: Every kind the loader tells, "scan" included.
KINDS = tuple(COLUMNS) + ("scan",)

# The kind of the runs of a scan of each program.
_PROGRAM_KIND = {f"jj_{kind}": kind for kind in COLUMNS}


class DataFileError(Exception):
    """A file that cannot be read as a data file of the suite; the message
    starts with the file's name."""


@dataclass
class Series:
    """One group of data lines: a sweep (and its direction), the whole file,
    or one scanned value of a scan table.

    ``columns`` maps the column names of the kind (``COLUMNS``; a scan
    series has the scanned parameter first, then the run's columns) to
    float arrays of equal length.
    """

    label: str
    columns: dict[str, np.ndarray]
    sweep: int | None = None
    direction: str = ""  # "up", "down", or "" for a sweep one way only
    value: float | None = None  # the scanned value of a scan series
    missing: bool = False  # a scanned value without a finished run
    nonfinite: int = 0  # data lines holding a value that is not finite

    def __getitem__(self, name: str) -> np.ndarray:
        return self.columns[name]

    @property
    def points(self) -> int:
        """Number of data lines."""
        return len(next(iter(self.columns.values()))) if self.columns else 0


@dataclass
class ScanInfo:
    """What a scan table of tools/jj_scan tells beyond its first run's header."""

    program: str  # "jj_ivnorm", ...
    parameter: str  # the scanned parameter, as named in the answers file
    run_kind: str | None  # the kind of the program's files, None if unknown
    summary: str = ""  # "7 values of I1, 7 runs merged"
    first_run: str = ""  # the scanned value whose header the table carries
    missing: list[tuple[str, str]] = field(default_factory=list)  # (value, reason)


@dataclass
class DataFile:
    """A loaded data file: its kind, its header and its data series."""

    path: str
    kind: str
    header: dict[str, float]  # named numbers of the '#' lines
    text: dict[str, str]  # named texts of the '#' lines (method, start, ...)
    series: list[Series]
    column_names: tuple[str, ...]
    pingpong: bool = False  # each sweep goes up and comes back down
    scan: ScanInfo | None = None

    @property
    def points(self) -> int:
        return sum(s.points for s in self.series)

    @property
    def nonfinite(self) -> int:
        return sum(s.nonfinite for s in self.series)

    def column(self, name: str) -> np.ndarray:
        """Returns the column ``name`` (one of ``COLUMNS[kind]``, in the
        file's units) over all series, in the order of the series; empty if
        no series has it."""
        parts = [s.columns[name] for s in self.series if name in s.columns]
        return np.concatenate(parts) if parts else np.empty(0)


# ---------------------------------------------------------------------------
# Header lines.

_N = r"(\S+?)"  # a number as printf wrote it, "nan" and "inf" included

# Each header line that carries values: its pattern (matched against the
# whole line) and the names of its groups; a name starting with "$" is text.
# The first line matching a pattern gives the values.
_HEADER_LINES: list[tuple[str, tuple[str, ...]]] = [
    (r"# Data: (.*)", ("$date",)),
    (r"# Integrazione numerica via metodo di (.*)", ("$method",)),
    (rf"# BetaC = {_N}", ("BetaC",)),
    (rf"# I1 = {_N}, Omega1 = {_N}", ("I1", "Omega1")),
    (rf"# I0 = {_N}, I1 = {_N}, Omega1 = {_N}", ("I0", "I1", "Omega1")),
    (rf"# I0 = {_N}", ("I0",)),
    (rf"# Mesh length = {_N} rad", ("h",)),
    (rf"# Tensione mediata su {_N} rad \({_N} mesh steps\)", ("averaged_span", "averaged_steps")),
    (rf"# (?:Tensione|Traiettoria) registrata (?:su|per) {_N} rad \({_N} mesh steps\)",
     ("recorded_span", "recorded_steps")),
    (rf"# scartato un transiente di {_N} rad \({_N} mesh steps\)", ("transient_span", "transient_steps")),
    (rf"# I0 = \[{_N},{_N}\], DeltaI0 = {_N}", ("I0_min", "I0_max", "DeltaI0")),
    (r"# Cnd iniziali = (.*)", ("$start",)),
    (rf"# Cnd iniziali: Phi\(0\) = {_N} \(rad\), v\(0\) = {_N}", ("phi_start", "v_start")),
    (rf"# Numero di sweep = {_N}", ("sweeps",)),
    (r"# Modalita' sweep = (.*)", ("$sweep_mode",)),
    (r"# Modello utilizzato: *(.*) con", ("$law",)),
    (rf"# Tensione di gap V_gap \(mV\) = {_N}, Gap depth V_depth \(mV\) = {_N}", ("V_gap", "V_depth")),
    (rf"# R_subgap \(Ohm\) = {_N}", ("R_subgap",)),
    (rf"# R_normal \(Ohm\) = {_N}", ("R_normal",)),
    (rf"# Capacita' C \(pF\) = {_N}", ("C",)),
    (rf"# Corrente critica \(mA\) = {_N}", ("Ic",)),
    (rf"# Pulsazione di plasma \(rad/s\) = {_N}", ("omega_p",)),
    (rf"# Pulsazione caratteristica \(rad/s\) = {_N}", ("omega_c",)),
    (rf"# BetaC_subgap = {_N}, BetaC_normal = {_N}", ("BetaC_subgap", "BetaC_normal")),
    (rf"# BetaC_normal = {_N}", ("BetaC_normal",)),
    (rf"# Normalizzazione: V_norm = {_N}, I_norm = I_c = {_N}", ("V_norm", "I_norm")),
    (rf"# Normalizzazione: V_norm = {_N} \(mV\), I_norm = {_N} \(mA\), t_norm = {_N} \(sec\)",
     ("V_norm", "I_norm", "t_norm")),
    (rf"# RF I1 = {_N}, Omega1 = {_N}", ("I1", "Omega1")),
    (rf"# Tensione media = {_N} mV \(normalizzato {_N}\)\. Step numero = {_N}",
     ("mean_voltage_mV", "mean_voltage", "step_number")),
]
_HEADER_PATTERNS = [(re.compile(pattern), names) for pattern, names in _HEADER_LINES]


def _number(text: str) -> float:
    try:
        return float(text)
    except ValueError:
        return math.nan


def parse_header(lines) -> tuple[dict[str, float], dict[str, str]]:
    """The named numbers and the named texts of the given '#' lines.

    Numbers: BetaC, I0, I1, Omega1, h, I0_min, I0_max, DeltaI0, sweeps,
    recorded_span, averaged_span, transient_span (rad) and their *_steps,
    phi_start, v_start, the physical junction's V_gap, V_depth (mV),
    R_subgap, R_normal (Ohm), C (pF), Ic (mA), omega_p, omega_c (rad/s),
    BetaC_subgap, BetaC_normal, the normalization V_norm, I_norm, t_norm, and
    a trace's mean_voltage_mV, mean_voltage, step_number. Texts: date,
    method, start, sweep_mode, law. Only the names present in the lines are
    set.
    """
    numbers: dict[str, float] = {}
    texts: dict[str, str] = {}
    seen: set[int] = set()
    for line in lines:
        for index, (pattern, names) in enumerate(_HEADER_PATTERNS):
            if index in seen:
                continue
            match = pattern.fullmatch(line)
            if not match:
                continue
            seen.add(index)
            for name, value in zip(names, match.groups()):
                if name.startswith("$"):
                    texts.setdefault(name[1:], value.strip())
                else:
                    numbers.setdefault(name, _number(value))
            break
    return numbers, texts


# ---------------------------------------------------------------------------
# Kinds. The title "# Caratteristica IV giunzione Josephson" is shared by
# jj_ivnorm, jj_iv and jj_trace, so those three are told by their
# column-title lines and, in a file without data (no sweep block), by the
# normalization line of jj_iv and jj_trace (each has its own form) or the rf
# parameter line of jj_ivnorm.

_TITLE_IV = "# Caratteristica IV giunzione Josephson"
_KIND_LINES = {
    "strobe": ("# Traiettoria phi(tau)-V(tau) per tau=k*2*Pi/Omega1 giunzione Josephson "
               "polarizzata con corrente i0+i1*sin(Omega1*tau)",
               "# Tau\t phi(Tau)\t v(Tau)\t phi(Tau) mod 2Pi"),
    "scatter": ("# Caratteristica I-V(k*2Pi/Omega1) giunzione Josephson", "# I0-V"),
    "lyap": ("# Spettro di Lyapunov giunzione Josephson", "# I0-Lyap(phi)-Lyap(v)-Lyap(phi)+Lyap(v)"),
    "trace": ("# i0 - i - phi - phi mod 2Pi - v - is - ir - ic",),
    "iv": ("# I-<V>",),
    "ivnorm": ("# I0-V media-phi(0)-v(0)",),
}
_KIND_PATTERNS = {
    "trace": re.compile(r"# Normalizzazione: V_norm = .* \(mV\), I_norm = .* \(mA\), t_norm = .* \(sec\)"),
    "iv": re.compile(r"# Normalizzazione: V_norm = [^,]*, I_norm = I_c = .*"),
    "scan": re.compile(r"# jj_scan (jj_[a-z]+) ([A-Za-z_][A-Za-z0-9_]*)"),
}
_NORMALIZED_RF = re.compile(r"# I1 = .*, Omega1 = .*")
# The header of a scan's first run follows behind this prefix, which keeps
# it apart from the table's own lines.
_SCAN_RUN_PREFIX = "#> "


def _kinds_of(lines: list[str]) -> list[str]:
    present = set(lines)
    kinds = []
    for kind in ("strobe", "scatter", "lyap", "trace", "iv", "scan", "ivnorm"):
        found = any(line in present for line in _KIND_LINES.get(kind, ()))
        pattern = _KIND_PATTERNS.get(kind)
        if pattern is not None and not found:
            found = any(pattern.fullmatch(line) for line in lines)
        if kind == "ivnorm" and not found:
            found = _TITLE_IV in present and any(_NORMALIZED_RF.fullmatch(line) for line in lines)
        if found:
            kinds.append(kind)
    return kinds


def detect_kind(lines) -> str | None:
    """The kind of a file whose '#' lines (carriage returns removed) are
    given: one of ``KINDS``, or None when no kind's lines are there.

    Raises ValueError naming the kinds when the lines of several are there:
    such a file is refused rather than read as either.
    """
    kinds = _kinds_of(list(lines))
    if len(kinds) > 1:
        raise ValueError(" ".join(kinds))
    return kinds[0] if kinds else None


# ---------------------------------------------------------------------------
# Loading.

_SWEEP_LINE = re.compile(r"# -- Sweep numero (\d+)")


def _values(fields: list[str], count: int) -> tuple[list[float], bool]:
    """COUNT floats of the fields (NaN for a missing or non-finite one) and
    whether any of them is not finite."""
    values = []
    bad = False
    for index in range(count):
        value = _number(fields[index]) if index < len(fields) else math.nan
        if not math.isfinite(value):
            value = math.nan
            bad = True
        values.append(value)
    return values, bad


def _series(label: str, names, rows, **extra) -> Series:
    array = np.array(rows, dtype=float).reshape(len(rows), len(names))
    return Series(label, {name: array[:, i].copy() for i, name in enumerate(names)}, **extra)


def _turn(currents: list[float]) -> int:
    """Index where the descent of a ping-pong sweep begins: the first point
    whose current does not exceed the one before it (the turning current is
    written twice when the ascent ends on it) or, when the ascent stopped
    short of the turning current, the last point before the current falls."""
    n = len(currents)
    finite = [math.isfinite(c) for c in currents]
    for j in range(1, n):
        if finite[j] and finite[j - 1] and currents[j] <= currents[j - 1]:
            return j
        if j < n - 1 and finite[j] and finite[j + 1] and currents[j + 1] < currents[j]:
            return j
    return n


def _read_lines(path: str) -> list[str]:
    if not os.path.lexists(path):
        raise DataFileError(f"{path}: no such file")
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise DataFileError(f"{path}: not a readable file")
    with open(path, "rb") as stream:
        raw = stream.read()
    text = raw.decode("utf-8", errors="replace")
    lines = [line.rstrip("\r") for line in text.split("\n")]
    if not any(line.strip() for line in lines):
        raise DataFileError(f"{path}: empty file, nothing to draw")
    return lines


def _kind_or_refuse(path: str, comments: list[str]) -> str:
    try:
        kind = detect_kind(comments)
    except ValueError as several:
        raise DataFileError(f"{path}: header lines of several kinds ({several}), cannot tell which") from None
    if kind is None:
        raise DataFileError(
            f"{path}: unknown kind of file (no header line of jj_ivnorm, jj_iv, jj_trace, "
            "jj_strobe, jj_scatter, jj_lyap or jj_scan)")
    return kind


def load(path: str | os.PathLike) -> DataFile:
    """Reads the data file of the suite or the scan table of tools/jj_scan
    at ``path`` and returns it as a DataFile (its header numbers in
    ``header``, its series in ``series``, in the file's units).

    Series: jj_ivnorm and jj_iv files one per sweep ("sweep 1"), or two
    when the sweep goes up and back down ("sweep 1 up", "sweep 1 down");
    jj_scatter and jj_lyap files one per interleaved sweep ("sweep 1");
    jj_trace and jj_strobe files one ("data"); a scan table one per
    scanned value, in increasing order ("I1 = 0.05", with "I1 = 0 missing"
    for a value without a finished run). The phase modulo 2*Pi of jj_trace
    and jj_strobe is folded into [0, 2*Pi).

    Raises DataFileError for a missing, unreadable, empty or unknown file.
    """
    path = os.fspath(path)
    lines = _read_lines(path)
    comments = [line for line in lines if line.startswith("#")]
    kind = _kind_or_refuse(path, comments)
    if kind == "scan":
        return _load_scan(path, lines, comments)
    header, text = parse_header(comments)
    names = COLUMNS[kind]
    pingpong = text.get("sweep_mode") in ("Ping pong", "Salita e discesa")
    if kind in ("trace", "strobe"):
        return DataFile(path, kind, header, text, _unsplit(lines, names), names)
    return DataFile(path, kind, header, text, _sweeps(lines, names, pingpong and kind in ("ivnorm", "iv")),
                    names, pingpong=pingpong)


def _unsplit(lines: list[str], names) -> list[Series]:
    rows, bad = [], 0
    fold = names.index("phi_mod")
    for line in lines:
        fields = line.split()
        if not fields or line.startswith("#"):
            continue
        values, broken = _values(fields, len(names))
        if values[fold] < 0:
            values[fold] += TWO_PI
        rows.append(values)
        bad += broken
    return [_series("data", names, rows, sweep=1, nonfinite=bad)] if rows else []


def _sweeps(lines: list[str], names, pingpong: bool) -> list[Series]:
    blocks: list[tuple[int, list[list[float]], list[bool]]] = []
    sweep = 1
    for line in lines:
        if line.startswith("#"):
            match = _SWEEP_LINE.fullmatch(line)
            if match:
                sweep = int(match.group(1))
                blocks.append((sweep, [], []))
            continue
        fields = line.split()
        if not fields:
            continue
        if not blocks:
            blocks.append((sweep, [], []))
        values, broken = _values(fields, len(names))
        blocks[-1][1].append(values)
        blocks[-1][2].append(broken)
    series = []
    for sweep, rows, broken in blocks:
        if not rows:
            continue
        if not pingpong:
            series.append(_series(f"sweep {sweep}", names, rows, sweep=sweep, nonfinite=sum(broken)))
            continue
        turn = _turn([row[0] for row in rows])
        series.append(_series(f"sweep {sweep} up", names, rows[:turn], sweep=sweep, direction="up",
                              nonfinite=sum(broken[:turn])))
        if turn < len(rows):
            series.append(_series(f"sweep {sweep} down", names, rows[turn:], sweep=sweep, direction="down",
                                  nonfinite=sum(broken[turn:])))
    return series


def _load_scan(path: str, lines: list[str], comments: list[str]) -> DataFile:
    program = parameter = summary = first = ""
    missing: list[tuple[str, str]] = []
    run_header = []
    for line in comments:
        if line.startswith(_SCAN_RUN_PREFIX):
            run_header.append(line[len(_SCAN_RUN_PREFIX):])
            continue
        if not program and (match := _KIND_PATTERNS["scan"].fullmatch(line)):
            program, parameter = match.groups()
        elif not summary and (match := re.fullmatch(r"# ([0-9]+ values of .*)", line)):
            summary = match.group(1)
        elif match := re.fullmatch(r"# Missing [^ ]+ = ([^:]+): (.*)", line):
            missing.append((match.group(1), match.group(2)))
        elif not first and (match := re.fullmatch(r"# Header of the run at [^ ]+ = (.*):", line)):
            first = match.group(1)
    header, text = parse_header(run_header)
    run_kind = _PROGRAM_KIND.get(program)
    run_names = COLUMNS.get(run_kind, ("x", "y"))
    names = (parameter,) + run_names
    # Rows of one scanned value, in the order of their current (stable: the
    # two lines of one current in an up-and-down sweep keep the file's order).
    rows: dict[float, tuple[str, list]] = {}
    unplaced = 0
    for line in lines:
        fields = line.split()
        if len(fields) < 2 or line.startswith("#"):
            continue
        value, current = _number(fields[0]), _number(fields[1])
        if not (math.isfinite(value) and math.isfinite(current)):
            unplaced += 1
            continue
        values, _ = _values(fields, len(names))
        rows.setdefault(value, (fields[0], []))[1].append(values)
    for text_value, _ in missing:
        key = _number(text_value)
        if key not in rows:
            rows[key] = (text_value, None)
    series = []
    for key in sorted(rows, key=lambda k: (math.isnan(k), k)):
        text_value, row_list = rows[key]
        if row_list is None:
            series.append(_series(f"{parameter} = {text_value} missing", names, [], value=key, missing=True))
            continue
        row_list.sort(key=lambda row: row[1])
        bad = sum(1 for row in row_list if len(row) > 2 and not math.isfinite(row[2]))
        series.append(_series(f"{parameter} = {text_value}", names, row_list, value=key, nonfinite=bad))
    if unplaced:
        series.append(_series("lines without a finite current or scanned value", names,
                              [[math.nan] * len(names)] * unplaced, nonfinite=unplaced))
    scan = ScanInfo(program, parameter, run_kind, summary, first, missing)
    return DataFile(path, "scan", header, text, series, names,
                    pingpong=text.get("sweep_mode") in ("Ping pong", "Salita e discesa"), scan=scan)


def from_arrays(kind: str, header: dict | None = None, label: str = "data", **columns) -> DataFile:
    """A DataFile of one series made of plain arrays, so that results
    computed in Python are drawn by the same functions as the files.

    ``columns`` are named as in ``COLUMNS[kind]`` (absent ones are NaN);
    ``header`` holds the named numbers of ``parse_header`` and, as strings,
    its texts (``method``, ``start``, ``sweep_mode``, ``law``); ``label``
    names the series. Returns the DataFile.
    """
    if kind not in COLUMNS:
        raise ValueError(f"no kind {kind!r} (one of {', '.join(COLUMNS)})")
    names = COLUMNS[kind]
    given = {name: np.asarray(values, dtype=float).ravel() for name, values in columns.items()
             if values is not None}
    unknown = set(given) - set(names)
    if unknown:
        raise ValueError(f"columns {sorted(unknown)} are not columns of {kind} ({', '.join(names)})")
    length = max((len(values) for values in given.values()), default=0)
    arrays = {name: given.get(name, np.full(length, np.nan)) for name in names}
    if any(len(values) != length for values in arrays.values()):
        raise ValueError("columns of unequal length")
    numbers, texts = {}, {}
    for name, value in (header or {}).items():
        if isinstance(value, str):
            texts[name] = value
        elif value is not None:
            numbers[name] = float(value)
    # Columns left out are no fault of a line: only the given ones count.
    nonfinite = int(np.sum(~np.all(np.isfinite(np.column_stack(list(given.values()))), axis=1))) if length else 0
    series = [Series(label, arrays, sweep=1, nonfinite=nonfinite)] if length else []
    return DataFile("", kind, numbers, texts, series, names)
