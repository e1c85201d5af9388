"""The result of a computation, and where it goes: an xarray Dataset, a
NetCDF file read back bit for bit, or a data file in the programs' format
that tools/jj_plot, tools/jj_analyze and ``jjsim.datafile`` read.

Names are the same everywhere in Python: the arrays of a result, the
variables of its Dataset and the keywords of ``jjsim.plot`` are ``i0``,
``v``, ``tau``, ``phi``, ``phi_mod``, ``lyap_phi``, ``lyap_v``,
``lyap_sum``, ``i_s``, ``i_r``, ``i_c``; parameters ``beta_c``, ``omega1``,
``i1``. Only the data files keep the programs' names (``BetaC``, ``I0``,
``is``...), which ``jjsim.datafile`` reads.
"""

from __future__ import annotations

import datetime
import json
import math
import os

import numpy as np

__all__ = ["Result", "load"]

# Old names of arrays, still answered.
_ALIASES = {"sum": "lyap_sum"}


class Result:
    """Arrays of one computation, as attributes, with ``params``: the
    arguments it ran with (and the quantities derived from them).

    ``kind`` names the function that made it (``"iv_normalized"``, ...).
    ``to_xarray()``, ``save(path)`` and ``to_datafile(path)`` hand it on;
    ``jjsim.plot.draw(result)`` draws it. Two results are equal when their
    kinds, parameters and arrays (bit for bit, dtypes included) are.
    """

    def __init__(self, kind, params, **arrays):
        self.kind = kind
        self.params = params
        for name, value in arrays.items():
            setattr(self, name, value)
        self._names = list(arrays)

    def __getattr__(self, name):
        if name in _ALIASES:
            return getattr(self, _ALIASES[name])
        raise AttributeError(f"{type(self).__name__} of {self.__dict__.get('kind')} has no {name!r}")

    @property
    def arrays(self) -> dict:
        """The arrays (and scalar results such as mean_v) by name."""
        return {name: getattr(self, name) for name in self._names}

    def __repr__(self):
        fields = ", ".join(
            f"{n}={getattr(self, n).shape}" if isinstance(getattr(self, n), np.ndarray)
            else f"{n}={getattr(self, n)!r}" for n in self._names)
        return f"<jjsim {self.kind}: {fields}>"

    def __eq__(self, other):
        if not isinstance(other, Result):
            return NotImplemented
        if self.kind != other.kind or self._names != other._names or not _same(self.params,
                                                                                  other.params):
            return False
        return all(_same(getattr(self, n), getattr(other, n)) for n in self._names)

    __hash__ = None

    def to_xarray(self) -> "xarray.Dataset":  # noqa: F821 (xarray is imported on use)
        """Returns the result as an ``xarray.Dataset``.

        Sweeps over the bias current have a dimension ``point`` (``sample``
        for a bifurcation diagram) with the coordinates ``i0`` (the current),
        ``sweep`` (from 0) and ``direction`` (+1 up, -1 down) where the
        result has them; traces and stroboscopic samples a dimension of time,
        ``tau`` (or ``t`` for a physical trace), which is their coordinate.
        Every variable has ``units`` and ``long_name`` attributes; the
        parameters are attributes of the Dataset (None left out, True and
        False as 1 and 0), and ``jjsim_params`` holds them all exactly (JSON).
        """
        import xarray as xr

        dim, coordinates = _LAYOUT[self.kind]
        units = _units(self)
        data_vars, coords = {}, {}
        for name in self._names:
            value = getattr(self, name)
            if value is None:
                continue
            value = np.asarray(value)
            attrs = {"units": units.get(name, ""), "long_name": _LONG_NAMES.get(name, name)}
            entry = ((dim,) if value.ndim else (), value, attrs)
            (coords if name in coordinates else data_vars)[name] = entry
        attrs = {"jjsim_kind": self.kind, "jjsim_version": _version(),
                 "jjsim_arrays": json.dumps(self._names),
                 "jjsim_params": json.dumps(_encode(self.params))}
        for key, value in self.params.items():
            readable = _attribute(value)
            if readable is not None:
                attrs[key] = readable
        return xr.Dataset(data_vars, coords=coords, attrs=attrs)

    def save(self, path: str | os.PathLike) -> None:
        """Writes the result to the NetCDF file ``path`` (netCDF4, replaced if
        it exists), from which ``jjsim.load(path)`` gives it back equal, bit
        for bit. Returns None."""
        self.to_xarray().to_netcdf(os.fspath(path), engine="netcdf4")

    def to_datafile(self, path: str | os.PathLike) -> None:
        """Writes the result to ``path`` (replaced if it exists) as the data
        file its program would write
        (jj_ivnorm for iv_normalized, jj_iv, jj_trace, jj_strobe, jj_scatter,
        jj_lyap): the header with its parameters, the data lines with ten
        decimals, one block per sweep, so that tools/jj_plot,
        tools/jj_analyze and ``jjsim.datafile.load`` read it. A normalized
        trace has no program and is refused (ValueError): save() it.
        Returns None."""
        from .datafile import COLUMNS

        form = file_form(self)
        names = COLUMNS[form.kind]
        lines = [f"# Data: {datetime.date.today():%m/%d/%y}"] + form.header_lines
        if form.started:
            lines += ["#", "# -- Simulazione iniziata..."]
        previous = None
        for label, columns in form.blocks:
            # The up and down branches of a sweep are one block of the file.
            if label is None or label != previous:
                if label is not None:
                    lines += ["#", f"# -- Ore {datetime.datetime.now():%H:%M:%S}"]
                    lines += [label] if label else []
                lines.append(form.titles)
            previous = label
            formats = [form.formats.get(n, "%.10f") for n in names]
            table = zip(*(columns[n] for n in names))
            lines += ["\t".join(f % x for f, x in zip(formats, row)) + form.row_end
                      for row in table]
        with open(os.fspath(path), "w") as stream:
            stream.write("\n".join(lines + form.trailer) + "\n")


def load(path: str | os.PathLike) -> Result:
    """Returns the Result that ``Result.save`` wrote to the NetCDF file
    ``path``; a file that jjsim did not write is refused (ValueError)."""
    import xarray as xr

    with xr.open_dataset(os.fspath(path), engine="netcdf4", mask_and_scale=False,
                         decode_times=False) as ds:
        if "jjsim_kind" not in ds.attrs:
            raise ValueError(f"{path}: not a result saved by jjsim (no jjsim_kind attribute)")
        names = json.loads(ds.attrs["jjsim_arrays"])
        params = _decode(json.loads(ds.attrs["jjsim_params"]))
        arrays = {}
        for name in names:
            if name not in ds.variables:
                arrays[name] = None
                continue
            value = ds.variables[name].values.copy()
            arrays[name] = value if value.ndim else value[()].item()
        return Result(ds.attrs["jjsim_kind"], params, **arrays)


# ---- Equality and the exact encoding of parameters -------------------------------

def _same(a, b) -> bool:
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        return (isinstance(a, np.ndarray) and isinstance(b, np.ndarray) and a.dtype == b.dtype
                and a.shape == b.shape and a.tobytes() == b.tobytes())
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(_same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(map(_same, a, b))
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return type(a) is type(b) and a == b


def _encode(value):
    """Parameters as JSON that keeps tuples, arrays and non-finite numbers
    (json writes floats with repr, which reads back the same bits)."""
    if isinstance(value, dict):
        return {str(k): _encode(v) for k, v in value.items()}
    if isinstance(value, tuple):
        return {"tuple": [_encode(v) for v in value]}
    if isinstance(value, list):
        return [_encode(v) for v in value]
    if isinstance(value, np.ndarray):
        return {"array": [_encode(v) for v in value.tolist()], "dtype": value.dtype.str}
    if isinstance(value, np.generic):
        return _encode(value.item())
    if isinstance(value, float) and not math.isfinite(value):
        return {"float": repr(value)}
    return value


def _decode(value):
    if isinstance(value, list):
        return [_decode(v) for v in value]
    if isinstance(value, dict):
        if value.keys() == {"tuple"}:
            return tuple(_decode(v) for v in value["tuple"])
        if value.keys() == {"array", "dtype"}:
            return np.array(_decode(value["array"]), dtype=value["dtype"])
        if value.keys() == {"float"}:
            return float(value["float"])
        return {k: _decode(v) for k, v in value.items()}
    return value


def _attribute(value):
    """A parameter as a NetCDF attribute a person reads, or None."""
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, (str, int, float, np.integer, np.floating)):
        return value
    if isinstance(value, (tuple, list, np.ndarray)):
        array = np.asarray(value)
        return array if array.dtype.kind in "if" and array.ndim == 1 else None
    return None


def _version() -> str:
    from . import __version__
    return __version__


# ---- Layout and units --------------------------------------------------------------

# kind -> (the dimension, the arrays that are coordinates along it)
_LAYOUT = {
    "iv_normalized": ("point", ("i0", "sweep", "direction")),
    "iv_physical": ("point", ("i0", "sweep", "direction")),
    "bifurcation": ("sample", ("i0", "sweep")),
    "lyapunov": ("point", ("i0", "sweep")),
    "trace_normalized": ("tau", ("tau",)),
    "stroboscopic": ("tau", ("tau",)),
    "trace_physical": ("t", ("t",)),
    "switching_currents": ("ramp", ()),
}

_LONG_NAMES = {
    "i0": "bias current", "v": "voltage", "sweep": "sweep number (from 0)",
    "direction": "sweep direction (+1 up, -1 down)", "phi0": "phase at the start of the point",
    "v0": "voltage at the start of the point", "i_sw": "switching current", "tau": "time", "t": "time", "phi": "phase",
    "phi_mod": "phase modulo 2 pi", "lyap_phi": "Lyapunov exponent along phi",
    "lyap_v": "Lyapunov exponent along v", "lyap_sum": "sum of the Lyapunov exponents",
    "i": "bias current", "i_s": "supercurrent", "i_r": "resistive current",
    "i_c": "capacitive current", "mean_v": "mean voltage",
}

_VOLTAGE_UNITS = {"mV": "mV", "plasma": "V_plasma (hbar omega_p / 2e)",
                  "characteristic": "Ic R_normal"}
_CURRENT_UNITS = {"mA": "mA", "Ic": "Ic"}
_TIME_UNITS = {"s": "s", "plasma": "1/omega_p", "characteristic": "1/omega_c"}


def _units(result) -> dict:
    p = result.params
    if result.kind in ("iv_physical", "trace_physical"):
        volt = _VOLTAGE_UNITS[p["voltage_unit"]]
        amp = _CURRENT_UNITS[p["current_unit"]]
        units = {"i0": amp, "i": amp, "i_s": amp, "i_r": amp, "i_c": amp, "v": volt,
                 "mean_v": volt, "phi": "rad", "phi_mod": "rad"}
        if result.kind == "trace_physical":
            units["t"] = _TIME_UNITS[p["time_unit"]]
        return units
    return {"i0": "Ic", "v": "Ic R (v = dphi/dtau)", "v0": "Ic R", "phi0": "rad", "phi": "rad",
            "phi_mod": "rad", "tau": "1/omega_c", "lyap_phi": "1/tau (omega_c)",
            "lyap_v": "1/tau (omega_c)", "lyap_sum": "1/tau (omega_c)", "sweep": "",
            "direction": "", "i_sw": "Ic"}


# ---- The programs' data files ------------------------------------------------------

class FileForm:
    """A result as its program's data file: the kind, the header lines after
    the date, the named numbers and texts a loaded file would have, the
    column-title line and the data blocks (sweep label line or None,
    columns by the file's names)."""

    def __init__(self, kind, header_lines, numbers, texts, titles, blocks, pingpong=False):
        self.kind, self.header_lines, self.numbers, self.texts = kind, header_lines, numbers, texts
        self.titles, self.blocks, self.pingpong = titles, blocks, pingpong
        # The rest of the program's layout: printf formats of the columns
        # other than "%.10f", what ends a data line, whether the header ends
        # with "Simulazione iniziata", the lines after the data.
        self.formats, self.row_end, self.started, self.trailer = {}, "", True, []

    def datafile(self):
        """The form as a loaded ``DataFile``: one series per sweep and
        direction, as ``jjsim.datafile.load`` gives for the written file."""
        from .datafile import COLUMNS, DataFile, Series

        series = []
        for label, columns in self.blocks:
            sweep = int(label.rsplit(" ", 1)[1]) if label else 1
            direction = columns.pop("_direction", "")
            name = f"sweep {sweep}" + (f" {direction}" if direction else "") if label else "data"
            arrays = {n: np.asarray(columns[n], dtype=float) for n in COLUMNS[self.kind]}
            bad = int(np.sum(~np.all(np.isfinite(np.column_stack(list(arrays.values()))), axis=1))) \
                if len(arrays[COLUMNS[self.kind][0]]) else 0
            series.append(Series(name, arrays, sweep=sweep, direction=direction, nonfinite=bad))
        return DataFile("", self.kind, dict(self.numbers), dict(self.texts), series,
                        COLUMNS[self.kind], pingpong=self.pingpong)


_METHOD_TEXT = {"rk4": "Runge-Kutta IV ordine", "adams3": "Adams III ordine",
                "adams4": "Adams IV ordine", "am5": "Adams-Moulton V ordine",
                "am6": "Adams-Moulton VI ordine", "baoab": "BAOAB Langevin"}
# The rf programs (jj_lyap, jj_scatter, jj_strobe) name their two methods so.
_RF_METHOD_TEXT = {"rk4": "Runge-Kutta quarto ordine", "adams3": "Adams"}
_METHOD_NAMES = ("rk4", "adams3", "adams4", "am5", "am6")


def _method(p, rf=False):
    name = p["method"] if isinstance(p["method"], str) else _METHOD_NAMES[p["method"]]
    return (_RF_METHOD_TEXT.get(name) if rf else None) or _METHOD_TEXT[name]


def _f(x) -> str:
    return "nan" if x is None else f"{x:f}"


def _grid(p, key="i0", scale=1.0):
    """The current line of the header, for a range; (line, numbers)."""
    grid = p.get(key)
    if isinstance(grid, tuple) and len(grid) == 3:
        low, high, step = (float(x) / scale for x in grid)
        return ([f"# I0 = [{_f(low)},{_f(high)}], DeltaI0 = {_f(step)}"],
                {"I0_min": low, "I0_max": high, "DeltaI0": step})
    return [], {}


def _sweep_blocks(result, names, columns, directions=False):
    """Blocks of the points of every sweep, in the order computed; with
    ``directions`` each block's columns carry the direction of its points
    for the in-memory form (the written file leaves it to the reader)."""
    sweep = np.asarray(result.sweep)
    blocks = []
    for k in (np.unique(sweep) if sweep.size else []):
        mask = sweep == k
        label = f"# -- Sweep numero {int(k) + 1}"
        if directions:
            direction = np.asarray(result.direction)[mask]
            turn = int(np.argmax(direction < 0)) if np.any(direction < 0) else direction.size
            if turn < direction.size:
                for part, name in ((slice(0, turn), "up"), (slice(turn, None), "down")):
                    cols = {n: np.asarray(c)[mask][part] for n, c in zip(names, columns)}
                    cols["_direction"] = name
                    blocks.append((label, cols))
                continue
        blocks.append((label, {n: np.asarray(c)[mask] for n, c in zip(names, columns)}))
    return blocks


def _spans_lines(p, h, averaged=None, recorded=None, rf=False):
    lines, numbers = [], {}
    if recorded is not None:
        word = {"strobe": "Traiettoria registrata per", "trace": "Tensione registrata su"}.get(
            rf, "Tensione registrata per")
        lines.append(f"# {word} {_f(recorded * h)} rad ({recorded} mesh steps)")
        numbers.update(recorded_span=recorded * h, recorded_steps=recorded)
    if averaged is not None:
        lines.append(f"# Tensione mediata su {_f(averaged * h)} rad ({averaged} mesh steps)")
        numbers.update(averaged_span=averaged * h, averaged_steps=averaged)
    n_tr = p.get("n_tr", 0)
    lines.append(f"# scartato un transiente di {_f(n_tr * h)} rad ({n_tr} mesh steps)")
    numbers.update(transient_span=n_tr * h, transient_steps=n_tr)
    return lines, numbers


_LAW_TEXT = {"constant": "R costante", "piecewise": " R spezzata", "continuous": "R continua"}


def _physical_lines(p):
    law = p["law"]
    lines = [f"# Modello utilizzato: {_LAW_TEXT[law]} con"]
    numbers = {"R_normal": p["r_normal"], "C": p["c_pF"], "Ic": p["i_c_mA"],
               "omega_p": p["omega_p"], "BetaC_normal": p["beta_c_normal"],
               # The file leaves the plasma voltage to omega_p and the
               # programs' constants; a result has its own (CODATA's).
               "V_plasma": p["v_plasma"]}
    if law == "continuous":
        lines.append(f"# Tensione di gap V_gap (mV) = {_f(p['v_gap_mV'])}, "
                     f"Gap depth V_depth (mV) = {_f(p['v_depth_mV'])}")
        numbers.update(V_gap=p["v_gap_mV"], V_depth=p["v_depth_mV"])
    if law != "constant":
        lines.append(f"# R_subgap (Ohm) = {_f(p['r_subgap'])}")
        numbers["R_subgap"] = p["r_subgap"]
    lines += [f"# R_normal (Ohm) = {_f(p['r_normal'])}", f"# Capacita' C (pF) = {_f(p['c_pF'])}",
              f"# Corrente critica (mA) = {_f(p['i_c_mA'])}",
              f"# Pulsazione di plasma (rad/s) = {p['omega_p']:e}"]
    if law == "constant":
        lines += [f"# Pulsazione caratteristica (rad/s) = {p['omega_c']:e}",
                  f"# BetaC_normal = {_f(p['beta_c_normal'])}"]
        numbers["omega_c"] = p["omega_c"]
    else:
        lines.append(f"# BetaC_subgap = {_f(p['beta_c_subgap'])}, "
                     f"BetaC_normal = {_f(p['beta_c_normal'])}")
        numbers["BetaC_subgap"] = p["beta_c_subgap"]
    return lines, numbers


def _scales(p):
    """(v, i, t): what a normalized v, i and tau are multiplied by in the
    result's units."""
    v = {"mV": p["v_plasma"], "plasma": 1.0,
         "characteristic": 1.0 / math.sqrt(p["beta_c_normal"])}[p["voltage_unit"]]
    i = p["i_c_mA"] if p["current_unit"] == "mA" else 1.0
    t = {"s": 1.0 / p["omega_p"], "plasma": 1.0,
         "characteristic": math.sqrt(p["beta_c_normal"])}.get(p.get("time_unit"), 1.0)
    return v, i, t


def file_form(result) -> FileForm:
    """The data file of the result's program (see FileForm)."""
    p, kind = result.params, result.kind
    if kind in ("iv_normalized", "bifurcation", "lyapunov", "stroboscopic"):
        h = p["h"]
        numbers = {"BetaC": p["beta_c"], "I1": p["i1"], "Omega1": p["omega1"], "h": h}
        texts = {"method": _method(p, rf=kind != "iv_normalized")}
        title = {"iv_normalized": "# Caratteristica IV giunzione Josephson",
                 "bifurcation": "# Caratteristica I-V(k*2Pi/Omega1) giunzione Josephson",
                 "lyapunov": "# Spettro di Lyapunov giunzione Josephson",
                 "stroboscopic": "# Traiettoria phi(tau)-V(tau) per tau=k*2*Pi/Omega1 giunzione "
                                 "Josephson polarizzata con corrente i0+i1*sin(Omega1*tau)"}[kind]
        lines = [title, f"# Integrazione numerica via metodo di {texts['method']}",
                 f"# BetaC = {_f(p['beta_c'])}"]
        if kind == "stroboscopic":
            lines.append(f"# I0 = {_f(p['i0'])}, I1 = {_f(p['i1'])}, Omega1 = {_f(p['omega1'])}")
            numbers["I0"] = p["i0"]
        else:
            lines.append(f"# I1 = {_f(p['i1'])}, Omega1 = {_f(p['omega1'])}")
        lines.append(f"# Mesh length = {_f(h)} rad")
        if kind == "iv_normalized":
            spans, more = _spans_lines(p, h, averaged=p["n_avg"])
        else:
            spans, more = _spans_lines(p, h, recorded=p["n_rec"],
                                       rf="strobe" if kind == "stroboscopic" else True)
        lines += spans
        numbers.update(more)
        if kind == "stroboscopic":
            form = FileForm("strobe", lines, numbers, texts,
                            "# Tau\t phi(Tau)\t v(Tau)\t phi(Tau) mod 2Pi",
                            [(None, {"tau": result.tau, "phi": result.phi, "v": result.v,
                                     "phi_mod": result.phi_mod})])
            form.started = False
            return form
        grid, more = _grid(p)
        lines += grid
        numbers.update(more)
        sweeps = p.get("sweeps", 1)
        pingpong = kind == "iv_normalized" and p["sweep"] == "up_down"
        if kind == "iv_normalized":
            start = {"continuous": "Continuo da zero", "random": "Random",
                     "rest": "Da zero ogni punto"}[p["start"]]
            lines.append(f"# Cnd iniziali = {start}")
            texts["start"] = start
        lines.append(f"# Numero di sweep = {int(sweeps)}" if kind == "iv_normalized"
                     else f"# Numero di sweep = {_f(float(sweeps))}")
        numbers["sweeps"] = float(sweeps)
        if kind == "iv_normalized":
            mode = "Ping pong" if pingpong else "Solo salita"
            lines.append(f"# Modalita' sweep = {mode}")
            texts["sweep_mode"] = mode
        if kind == "iv_normalized":
            titles, names = "# I0-V media-phi(0)-v(0)", ("I0", "v", "phi0", "v0")
            columns = (result.i0, result.v, result.phi0, result.v0)
            fkind = "ivnorm"
        elif kind == "bifurcation":
            titles, names, columns, fkind = "# I0-V", ("I0", "v"), (result.i0, result.v), "scatter"
        else:
            titles, names, fkind = "# I0-Lyap(phi)-Lyap(v)-Lyap(phi)+Lyap(v)", \
                ("I0", "lyap_phi", "lyap_v", "lyap_sum"), "lyap"
            columns = (result.i0, result.lyap_phi, result.lyap_v, result.lyap_sum)
        return FileForm(fkind, lines, numbers, texts, titles,
                        _sweep_blocks(result, names, columns, directions=pingpong), pingpong)
    if kind in ("iv_physical", "trace_physical"):
        h = p["h"]
        texts = {"method": _method(p), "law": None}
        lines = ["# Caratteristica IV giunzione Josephson",
                 f"# Integrazione numerica via metodo di {texts['method']}",
                 f"# Mesh length = {_f(h)} rad"]
        physical, numbers = _physical_lines(p)
        lines += physical
        texts["law"] = _LAW_TEXT[p["law"]].strip()
        numbers["h"] = h
        v_norm, i_norm, t_scale = _scales(p)
        if kind == "iv_physical":
            # jj_iv's V_norm: what v is multiplied by.
            lines.append(f"# Normalizzazione: V_norm = {_f(v_norm)}, I_norm = I_c = {_f(i_norm)}")
            numbers.update(V_norm=v_norm, I_norm=i_norm)
        else:
            # jj_trace's: the mV of one unit of its voltages, and omega_p
            # times the seconds of one unit of its times.
            v_mV, t_norm = p["v_plasma"] / v_norm, p["omega_p"] * t_scale
            lines.append(f"# Normalizzazione: V_norm = {_f(v_mV)} (mV), I_norm = {_f(i_norm)} "
                         f"(mA), t_norm = {_f(t_norm)} (sec)")
            numbers.update(V_norm=v_mV, I_norm=i_norm, t_norm=t_norm)
        if p.get("f_rf_GHz") is not None:
            lines.append(f"# RF I1 = {_f(p['i1'])}, Omega1 = {_f(p['omega1'])}")
            numbers.update(I1=p["i1"], Omega1=p["omega1"])
        if kind == "iv_physical":
            spans, more = _spans_lines(p, h, averaged=p["n_avg"])
            lines += spans
            numbers.update(more)
            grid, more = _grid(p, "i0_mA", scale=p["i_c_mA"])
            lines += grid
            numbers.update(more)
            start = "Continuo da zero" if p["start"] == "continuous" else "Random"
            lines.append(f"# Cnd iniziali = {start}")
            texts["start"] = start
            sweeps = p["sweeps"] if p["start"] == "random" else 1
            lines.append(f"# Numero di sweep = {int(sweeps)}")
            numbers["sweeps"] = float(sweeps)
            pingpong = p["sweep"] == "up_down"
            mode = "Salita e discesa" if pingpong else "Solo salita"
            lines.append(f"# Modalita' sweep = {mode}")
            texts["sweep_mode"] = mode
            return FileForm("iv", lines, numbers, texts, "# I-<V>",
                            _sweep_blocks(result, ("I", "V"), (result.i0, result.v),
                                          directions=pingpong), pingpong)
        spans, more = _spans_lines(p, h, averaged=p.get("n_avg") or 0, recorded=p["n_rec"],
                                   rf="trace")
        lines += spans
        numbers.update(more)
        lines.append(f"# I0 = {_f(p['i0_mA'] / p['i_c_mA'])}")
        numbers["I0"] = p["i0_mA"] / p["i_c_mA"]
        lines.append(f"# Cnd iniziali: Phi(0) = {_f(p['phi0'])} (rad), "
                     f"v(0) = {_f(p['v0_mV'] / p['v_plasma'])}")
        numbers.update(phi_start=p["phi0"], v_start=p["v0_mV"] / p["v_plasma"])
        trailer = []
        if result.mean_v is not None:
            mean = result.mean_v / v_norm
            omega1 = p.get("omega1") or 0.0
            # Without rf the program divides by zero, and prints what C gives.
            step = mean / omega1 if omega1 else math.copysign(math.inf, mean) if mean else math.nan
            trailer.append(f"# Tensione media = {_f(mean * p['v_plasma'])} mV (normalizzato "
                           f"{_f(mean)}). Step numero = {_f(step)}")
            numbers.update(mean_voltage_mV=mean * p["v_plasma"], mean_voltage=mean,
                           step_number=step)
        columns = {"t": result.t, "i": result.i, "phi": result.phi, "phi_mod": result.phi_mod,
                   "v": result.v, "is": result.i_s, "ir": result.i_r, "ic": result.i_c}
        form = FileForm("trace", lines, numbers, texts,
                        "# i0 - i - phi - phi mod 2Pi - v - is - ir - ic", [("", columns)])
        # Seconds are printed with an exponent, or they would all be 0.
        if p["time_unit"] == "s":
            form.formats = {"t": "%.10e"}
        form.row_end, form.trailer = "\t", trailer
        return form
    raise ValueError(f"a {kind} result has no program whose data file could hold it "
                     "(Result.save writes it to NetCDF)")
