"""Python side of the Josephson junction suite.

The simulations (``iv_normalized``, ``iv_physical``, ``trace_normalized``,
``trace_physical``, ``stroboscopic``, ``bifurcation``, ``lyapunov``,
``physical_params``) run on the compiled engine ``jjsim._engine`` and return
a ``Result``; ``Result.save`` writes one to NetCDF and ``jjsim.load`` reads
it back, ``Result.to_xarray`` and ``Result.to_datafile`` hand it on.

Submodules: ``jjsim.datafile`` reads the programs' data files and the scan
tables of tools/jj_scan, ``jjsim.plot`` draws files and results with
matplotlib, ``jjsim.analysis`` measures them (Shapiro steps, hysteresis,
periods, Lyapunov error bars), ``jjsim.noise`` the thermal noise
(``switching_currents``, switching histograms, escape rates and the exact
results they are checked against).

Everything is imported on first use: ``import jjsim`` loads neither the
compiled engine nor matplotlib, so that reading and drawing files works on a
machine without the build, and a script that only simulates never pays for
matplotlib.
"""

import importlib
import os

__all__ = ["__version__", "iv_normalized", "iv_physical", "trace_normalized", "trace_physical",
           "stroboscopic", "bifurcation", "lyapunov", "physical_params", "Result", "load",
           "METHODS", "switching_currents", "IncommensurateWarning", "datafile", "plot",
           "analysis", "noise"]


def _read_version():
    """The suite's version, from the file VERSION: the copy inside the
    installed package, or the source tree's two folders up."""
    here = os.path.dirname(os.path.abspath(__file__))
    for path in (os.path.join(here, "VERSION"), os.path.join(here, os.pardir, os.pardir, "VERSION")):
        try:
            with open(path) as stream:
                return stream.read().strip()
        except OSError:
            continue
    return "unknown"


__version__ = _read_version()

# Name -> the submodule that defines it, imported when first asked for.
_LAZY = {name: "simulate" for name in ("iv_normalized", "iv_physical", "trace_normalized",
                                         "trace_physical", "stroboscopic", "bifurcation",
                                         "lyapunov", "physical_params", "METHODS")}
_LAZY.update(Result="result", load="result", switching_currents="noise",
             IncommensurateWarning="rf_periods")
_SUBMODULES = ("datafile", "plot", "analysis", "result", "simulate", "noise")


def __getattr__(name):
    if name in _SUBMODULES:
        return importlib.import_module(f".{name}", __name__)
    if name in _LAZY:
        value = getattr(importlib.import_module(f".{_LAZY[name]}", __name__), name)
        globals()[name] = value
        return value
    raise AttributeError(f"module 'jjsim' has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(__all__) | set(_SUBMODULES))
