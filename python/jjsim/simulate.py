"""The junction's computations with keyword arguments and numpy results.

Every function integrates the resistively and capacitively shunted junction

    BetaC phi'' + phi' + sin(phi) = I0 + I1 sin(Omega1 tau)

(or its physical form, with a voltage-dependent resistance) with the engine
of the suite's programs, releases the GIL while it computes and spreads
independent bias points and sweeps over ``threads`` threads (default: all
cores, capped by the environment variable JJ_THREADS). The thread count never
changes a bit of the results.

Units: time tau in units of 1/omega_c ("rad") for the normalized model, of
1/omega_p for the physical one, whose functions also take their mesh length
and spans in seconds, ns or ps with ``span_unit``; currents in units of Ic
unless said (mA); voltages v = dphi/dtau; rf spans in whole rf cycles
2 pi / Omega1. Every argument, its unit and what a function returns are in
the function's own text (``help(jjsim.trace_physical)``).

Two bookkeepings, ``mode=``:

``"accurate"`` (default)
    Whole step counts with tau = k h, the current grid I_min + k dI with both
    ends, the mean voltage (phi_end - phi_start) / T over whole steps and the
    Lyapunov exponents divided by the recorded steps times h. Its error is
    that of the integrator alone, and the physical constants are CODATA's.

``"faithful"``
    The programs' own bookkeeping: tau and currents advance by repeated
    addition, a window sums N + 1 right-end voltages, the recording clock
    restarts at T_tr, and the physical model uses the programs' 2e/hbar
    literals. The results are the programs' data, bit for bit.
"""

from __future__ import annotations

import concurrent.futures
import math
import numbers
import os
from typing import Callable, Literal, Sequence, Union

import numpy as np

from . import _engine, rf_periods
from .result import Result

__all__ = ["iv_normalized", "iv_physical", "trace_normalized", "trace_physical",
           "stroboscopic", "bifurcation", "lyapunov", "physical_params", "Result",
           "METHODS", "TWO_PI"]

# The types of the arguments shared by the simulations.
Currents = Union[tuple[float, float, float], Sequence[float]]
Method = Union[Literal["rk4", "adams3", "adams4", "am5", "am6"], int]
Mode = Literal["accurate", "faithful"]
Progress = Union[None, bool, Callable[[float], object]]

# The methods of the programs' menus, by name and by number, from the engine's
# table of methods (their order, history rows, stability bound, source).
METHODS = {row["key"]: row["number"] for row in _engine.method_table()}
# The suite's 2 pi: the rf period and the phase modulo 2 pi use it.
TWO_PI = 6.28318530718
_INT_MAX = 2147483647


# ---- Argument checks --------------------------------------------------------------

def _refuse(name, accepted, value):
    raise ValueError(f"{name} = {value!r}: expected {accepted}")


def _number(name, value, accepted="a finite number"):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        _refuse(name, accepted, value)
    value = float(value)
    if not math.isfinite(value):
        _refuse(name, accepted, value)
    return value


def _positive(name, value, what="a positive, finite number"):
    value = _number(name, value, what)
    if not value > 0:
        _refuse(name, what, value)
    return value


def _whole(name, value, low, high):
    accepted = f"a whole number from {low} to {high}"
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        _refuse(name, accepted, value)
    if not low <= int(value) <= high:
        _refuse(name, accepted, value)
    return int(value)


def _in_words(refusal, scale=1.0):
    """What the engine's refusal (a quantity, a rule and its numbers) asks
    for, in English; scale: Ic in the units of the currents named."""
    rule, (a, b) = refusal.rule.name, refusal.numbers
    quantity = refusal.quantity.name
    if rule == "steps_per_rf_period":
        return (f"a mesh length giving 1 to 2147483647 mesh steps per rf period of {a:g} rad "
                f"(at most {b:g} rad)")
    if rule == "at_most":
        return f"a number of rf cycles from 0 to {int(a)}"
    if rule == "whole_steps":
        return "a span of at least half a mesh step and at most 2147483647 mesh steps"
    if rule == "tau_advances":
        return ("a span of at most 2147483647 mesh steps, short enough for tau to advance by h "
                "up to its end")
    if rule == "advances_every_sum":
        return ("a positive current step, large enough to change the current at every sum "
                f"(at least {a * scale:.3g})")
    if rule == "finite_rf_period":
        return "a positive, finite omega1 whose rf period 2 pi / omega1 is finite"
    if rule == "positive_count":
        return "a positive number of sweeps, at most 2147483647 (no sweep computes no point)"
    if rule == "not_below":
        return f"a highest current of at least the lowest, {a * scale:g}"
    if rule in ("scales_positive_finite", "scales_finite"):
        return _ENTRY_WORDS[quantity]
    if rule == "holds_a_step":
        return "rf cycles whose span holds at least one mesh step (the exponents are divided by it)"
    noun = {"critical_current": "critical current (mA)", "mesh_length": "mesh length", "current_step": "current step", "beta_c": "BetaC",
            "rf_frequency": "Omega1", "rf_amplitude": "rf amplitude I1"}.get(quantity, quantity)
    if rule == "fits_int":
        return "a span of at most 2147483647 mesh steps"
    if rule == "stretched_window_steps":
        return ("a transient after which the averaging window holds 1 to 2147483647 mesh steps "
                "(a window ending before the recording is stretched to its end)")
    if rule == "run_fits":
        return ("a transient that keeps the whole run within 2147483647 mesh steps, short "
                "enough for tau to advance by h up to its end")
    return ("a positive, finite " if rule == "positive_finite" else "a finite ") + noun


# What the engine's rules ask of the physical junction's entries.
_ENTRY_WORDS = {
    "capacitance": "a positive, finite capacitance (pF) with a positive, finite plasma "
                   "frequency 2e Ic / (hbar C) and plasma voltage",
    "gap_width": "a positive, finite width of the gap rise (mV) that stays so in units of the "
                 "plasma voltage (the continuous law divides by it)",
    "gap_voltage": "a gap voltage (mV) that stays finite in units of the plasma voltage",
    "subgap_resistance": "a positive, finite resistance (Ohm) giving a positive, finite BetaC",
    "normal_resistance": "a positive, finite resistance (Ohm) giving a positive, finite BetaC",
    "bias_mA": "a current (mA) that stays finite in units of Ic",
    "rf_amplitude_mA": "a current (mA) that stays finite in units of Ic",
    "rf_frequency_GHz": "a frequency (GHz) that stays finite in units of omega_p"}


# The argument of a simulation that gives each of the engine's quantities.
_ARGUMENT = {"beta_c": "beta_c", "rf_frequency": "omega1", "rf_amplitude": "i1",
             "mesh_length": "h", "cycles_tr": "cycles_tr", "cycles_rec": "cycles_rec",
             "averaging_span": "t_avg", "transient_span": "t_tr", "recording_span": "t_rec",
             "current": "i0", "current_step": "i0 step", "sweep_count": "sweeps",
             "critical_current": "i_c_mA", "capacitance": "c_pF", "gap_width": "v_depth_mV",
             "gap_voltage": "v_gap_mV", "subgap_resistance": "r_subgap",
             "normal_resistance": "r_normal", "bias_mA": "i0_mA", "rf_frequency_GHz": "f_rf_GHz",
             "rf_amplitude_mA": "i_rf_mA"}


def _checked(refusal, given, scale=1.0):
    """Raises the engine's refusal of a run's records, if any, worded in
    English and naming the argument. given: the arguments by name, as the
    caller passed them; scale: Ic in the units of its currents."""
    if refusal is None:
        return
    name = _ARGUMENT[refusal.quantity.name]
    if name not in given:  # the physical functions take their currents in mA
        name = name.replace("i0", "i0_mA")
    _refuse(name, _in_words(refusal, scale), given[name])


def _record(kind, **fields):
    """One of the engine's records, filled by field name."""
    record = kind()
    for name, value in fields.items():
        setattr(record, name, value)
    return record


def _integration(h, method, mode):
    return _record(_engine.Integration, h=_number("h", h, "a positive, finite mesh length"),
                   method=_engine.Method(_method(method)), accurate=_accurate(mode))


def _junction_record(beta_c, omega1, i1, i0=0.0):
    return _record(_engine.Junction, beta_c=beta_c, omega1=omega1, i1=i1, i0=i0)


def _method(method):
    if isinstance(method, str) and method in METHODS:
        return METHODS[method]
    last = len(METHODS) - 1
    if isinstance(method, numbers.Integral) and not isinstance(method, bool) and 0 <= method <= last:
        return int(method)
    _refuse("method", "one of " + ", ".join(repr(m) for m in METHODS) + f" (or 0 to {last})",
            method)


def _accurate(mode):
    if mode not in ("accurate", "faithful"):
        _refuse("mode", "'accurate' or 'faithful'", mode)
    return mode == "accurate"


def _threads(threads):
    if threads is None:
        return _engine.default_threads()
    return _whole("threads", threads, 1, 4096)


def _choice(name, value, choices):
    if value not in choices:
        _refuse(name, "one of " + ", ".join(repr(c) for c in choices), value)
    return choices[value]


def _progress(progress):
    """None, or a callable taking the fraction done."""
    if progress is None or progress is False:
        return None
    if callable(progress):
        return progress
    if progress is True:
        try:
            from tqdm.auto import tqdm
        except ImportError:
            return lambda f: print(f"\r{100 * f:5.1f}% done", end="\n" if f >= 1 else "")
        bar = tqdm(total=1000, unit="‰", leave=False)

        def update(fraction):
            bar.update(int(1000 * fraction) - bar.n)
            if fraction >= 1:
                bar.close()
        return update
    _refuse("progress", "None, True or a callable taking the fraction done", progress)


# The most entries one result holds: its arrays stay within a few hundred MB
# (a grid of a billion points would exhaust the memory, not just the time).
_MOST_ENTRIES = 10**7


def _within_memory(name, value, entries, what):
    if not entries <= _MOST_ENTRIES:
        _refuse(name, f"{what} of at most {_MOST_ENTRIES} entries in all (this one: "
                f"{entries:.3g})", value)


def _currents(i0, sweeps, scale=1.0, name="i0"):
    """The engine's sweep plan in units of Ic from a range tuple
    (i_min, i_max, di) or a list or 1-D array of currents (one sweep)."""
    accepted = "a tuple (i_min, i_max, di), or a list or 1-D array of currents"
    if isinstance(i0, tuple) and len(i0) != 3:
        _refuse(name, accepted + f" (a tuple of {len(i0)} is neither; [a, b] lists currents)", i0)
    if isinstance(i0, tuple):
        i_min, i_max, di = (_number(f"{name}[{k}]", x) / scale for k, x in enumerate(i0))
        if not i_max >= i_min:
            _refuse(f"{name}[1]", f"a highest current of at least the lowest, {i0[0]!r}", i0[1])
        if not di > 0:
            _refuse(f"{name} step", "a positive current step (the sweep runs from i_min up)", i0[2])
        sweeps = _number("sweeps", sweeps, "a number of sweeps from 1 to 2147483647")
        if not 1 <= sweeps <= _INT_MAX:
            _refuse("sweeps", "a number of sweeps from 1 to 2147483647", sweeps)
        return _record(_engine.SweepPlan, i_min=i_min, i_max=i_max, di=di, sweeps=sweeps)
    if not isinstance(i0, (list, np.ndarray)):
        _refuse(name, accepted, i0)
    try:
        listed = np.asarray(i0, dtype=float) / scale
    except (TypeError, ValueError):
        _refuse(name, accepted, i0)
    if listed.ndim != 1:
        _refuse(name, accepted + f" (this one has {listed.ndim} dimensions)", "[...]")
    if listed.size == 0:
        _refuse(name, "a non-empty sequence of finite currents", i0)
    if sweeps != 1:
        _refuse("sweeps", "1 with listed currents (interleaved sweeps need a range)", sweeps)
    return _record(_engine.SweepPlan, sweeps=1.0, listed=[float(x) for x in listed])


def _plan_within_memory(plan, i0, per_point=1, name="i0"):
    """Refuses a plan the engine accepted whose result would not fit the
    memory; per_point: the entries of the result each point gives."""
    if plan.listed:
        _within_memory(name, "[...]", len(plan.listed) * per_point, "currents")
        return
    points = (math.floor((plan.i_max - plan.i_min) / plan.di) + 1.0
              if plan.i_max >= plan.i_min else 0.0)
    _within_memory(name, i0, points * per_point, "a grid")
    _within_memory("sweeps", plan.sweeps, points * per_point * math.ceil(plan.sweeps), "sweeps")


def _given_currents(i0, name="i0"):
    """The arguments a refusal of the currents names: the currents, and the
    step of a range."""
    given = {name: i0}
    if isinstance(i0, tuple) and len(i0) == 3:
        given[name + " step"] = i0[2]
    return given


def _transient(t_tr):
    t_tr = _number("t_tr", t_tr)
    if t_tr < 0:
        _refuse("t_tr", "a transient of 0 rad or more", t_tr)
    return t_tr


def _rf_mesh(h, omega1):
    """The mesh length: by default the longest up to 0.05 that divides the
    rf period (sections then sample one rf phase, windows hold whole
    periods); an explicit one is kept, with a warning when it does not."""
    if h is None:
        return rf_periods.default_mesh(omega1)
    return h


def _rf_spans(h, omega1, t_avg, t_tr, cycles_avg, cycles_tr):
    """(t_avg, t_tr) of an IV run: given in rad, or in rf cycles, or by
    default whole rf periods covering 100 and 50 rad (those spans without
    rf). Warns when the window is not whole rf periods."""
    spans = []
    for name, t, cycles, least, fallback in (("t_avg", t_avg, cycles_avg, 1, 100.0),
                                             ("t_tr", t_tr, cycles_tr, 0, 50.0)):
        cycles_name = "cycles_" + name[2:]
        if cycles is not None:
            if t is not None:
                _refuse(cycles_name, f"None when {name} is given (one span, in rad or in cycles)",
                        cycles)
            if not omega1 > 0:
                _refuse(cycles_name, "None without rf (omega1 > 0 gives the cycles' length)",
                        cycles)
            t = _whole(cycles_name, cycles, least, _INT_MAX) * _engine.rf_period(omega1)
        elif t is None:
            t = (rf_periods.whole_cycles(fallback, omega1) * _engine.rf_period(omega1)
                 if omega1 > 0 else fallback)
        spans.append(t)
    return spans


def _warn_window(h, omega1, i1, t_avg):
    if omega1 > 0 and i1 != 0:
        rf_periods.warn(rf_periods.window_advice(_engine.span_to_steps(t_avg, h), h, omega1),
                        stacklevel=4)


def _warn_mesh(h, omega1, i1):
    if i1 != 0:
        rf_periods.warn(rf_periods.mesh_advice(h, omega1), stacklevel=4)


def _rf_request(h, method, mode, cycles_tr, cycles_rec, **fields):
    return _record(_engine.RfRequest, integration=_integration(h, method, mode),
                   cycles_tr=_whole("cycles_tr", cycles_tr, 0, _INT_MAX),
                   cycles_rec=_whole("cycles_rec", cycles_rec, 0, _INT_MAX), **fields)


def _junction(beta_c, omega1, i1, i0=0.0, rf=False):
    """The engine's junction record, checked by the engine. Without rf
    sampling (rf=False) a negative Omega1 is refused too: the IV and trace
    functions take the frequency, not a signed drive."""
    given = dict(beta_c=beta_c, omega1=omega1, i1=i1, i0=i0)
    beta_c = _number("beta_c", beta_c, "a positive, finite BetaC")
    omega1 = _number("omega1", omega1, "a finite Omega1")
    if not rf and omega1 < 0:
        _refuse("omega1", "a finite Omega1 of 0 or more", omega1)
    junction = _junction_record(beta_c, omega1, _number("i1", i1), _number("i0", i0))
    _checked(_engine.check_junction(junction), given)
    return junction


# For a small BetaC the damping rate 1/BetaC bounds the mesh length: an
# explicit step stays stable up to these multiples of BetaC (the real axis,
# the stiff direction of the junction; the engine's table of methods).
_STABLE_H_PER_BETA_C = {row["key"]: row["stable_h"] for row in _engine.method_table()}


def _sweep_method(method, mode, start, h, damping_time):
    """The method of an IV run; method=None picks it. A continuous sweep is
    one trajectory, each step waiting on the one before, so the cheapest
    method is the one with the fewest sines a step: Adams IV (one), in the
    accurate mode when h is within half its stability bound (0.30 times the
    damping time; at the default h it meets |<v> error| 1e-4 with room,
    docs/python.md). Otherwise Runge-Kutta, stable up to 2.78 damping times,
    and the programs' own default."""
    if method is not None:
        return method
    if (mode == "accurate" and start == "continuous" and isinstance(h, numbers.Real)
            and h <= 0.5 * _STABLE_H_PER_BETA_C["adams4"] * damping_time):
        return "adams4"
    return "rk4"


def _voltage_bound(scale, i0, i1, v0=0.0):
    """The engine's bound on |v| (voltage_bound.hpp: drive and damping keep
    |v| below max(|v0|, scale (|I0| + |I1| + 1))) for the largest |I0| and
    |v0| of a run; scale 1 in the normalized model, sqrt(BetaC) of the
    largest resistance in the physical model's plasma units."""
    return _engine.voltage_bound(scale, float(np.max(np.abs(i0), initial=0.0)), abs(i1),
                                 float(np.max(np.abs(v0), initial=0.0)))


# Beyond the bound by this factor a run has diverged (the engine's rule).
_BOUND_MARGIN = _engine.voltage_bound_margin


def _stable(h, method, damping_time, *arrays, bound=None, bounded=()):
    """Refuses a run that diverged: an unstable mesh length gives inf or nan
    somewhere, or voltages (``bounded``) beyond twice the bound the drive
    and damping allow (_voltage_bound), never a number to trust.
    damping_time: the model's damping time in its time unit, BetaC
    (normalized) or sqrt(BetaC) (physical)."""
    finite = all(np.all(np.isfinite(a)) for a in (*arrays, *bounded) if a is not None)
    largest = max((float(np.max(np.abs(a), initial=0.0)) for a in bounded if a is not None),
                  default=0.0)
    if finite and (bound is None or largest <= _BOUND_MARGIN * bound):
        return
    name = method if isinstance(method, str) else list(METHODS)[method]
    beyond = "" if not finite else (f": |v| reached {largest:.3g} where the drive and damping "
                                    f"bound it by {bound:.3g}")
    _refuse("h", "a mesh length the integration stays stable with: this run diverged"
            f"{beyond} (for a small BetaC, {name} needs h below "
            f"{_STABLE_H_PER_BETA_C[name]} {damping_time})", h)


def _noise(gamma, accurate, h, beta_c):
    """The noise strength kT / E_J: 0 (the noiseless run, bit for bit), or a
    positive number in the accurate mode with a mesh BAOAB is stable on."""
    gamma = _number("gamma", gamma, "a finite noise strength kT/E_J of 0 or more")
    if gamma < 0:
        _refuse("gamma", "a finite noise strength kT/E_J of 0 or more", gamma)
    if gamma and not accurate:
        _refuse("gamma", "0 in the faithful mode (the programs have no noise; use "
                "mode='accurate')", gamma)
    if gamma and not h < 2 * math.sqrt(beta_c):
        _refuse("h", f"a mesh length below 2 sqrt(beta_c) = {2 * math.sqrt(beta_c):.6g} with "
                "noise (the stability bound of BAOAB)", h)
    return gamma


def _noisy_iv(junction, request, gamma, a):
    """iv_normalized with noise, from its checked records; a: its arguments."""
    plan = request.plan
    settings = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1,
                    i0_initial=0.0, gamma=gamma, noise_seed=request.seed,
                    h=request.integration.h, t_avg=request.t_avg, t_tr=request.t_tr,
                    i_min=plan.i_min, i_max=plan.i_max, di=plan.di, sweeps=plan.sweeps,
                    listed=plan.listed, start=int(request.start),
                    sweep_mode=int(request.sweep_mode), seed=request.seed,
                    threads=request.threads)
    d = _engine.noisy_iv(settings, _progress(a["progress"]))
    params = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1, i0=a["i0"],
                  h=request.integration.h, method="baoab", t_avg=request.t_avg,
                  t_tr=request.t_tr, start=a["start"], sweep=a["sweep"], sweeps=a["sweeps"],
                  seed=request.seed, mode=a["mode"], gamma=gamma, n_avg=d.pop("n_avg"),
                  n_tr=d.pop("n_tr"))
    _stable(request.integration.h, "rk4", "BetaC", d["v"])
    return Result("iv_normalized", params, **d)


def _noisy_trace(junction, request, gamma, a):
    """trace_normalized with noise, from its checked records; a: its arguments."""
    seed = _seed(a["seed"])
    h, n_rec = request.integration.h, request.n_rec
    settings = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1,
                    i0_initial=junction.i0, gamma=gamma, noise_seed=seed, h=h, n_rec=n_rec,
                    every=request.every, phi0=a["phi0"], v0=a["v0"])
    d = _engine.noisy_trace(settings, _progress(a["progress"]))
    params = dict(beta_c=junction.beta_c, i0=junction.i0, omega1=junction.omega1,
                  i1=junction.i1, h=h, method="baoab", t_rec=request.t_rec, phi0=a["phi0"],
                  v0=a["v0"], every=request.every, mode=a["mode"], gamma=gamma, seed=seed,
                  n_rec=n_rec)
    _stable(h, "rk4", "BetaC", d["phi"], d["v"])
    return Result("trace_normalized", params, tau=d["tau"], phi=d["phi"], v=d["v"],
                  phi_mod=np.fmod(d["phi"], TWO_PI))


def _seed(seed):
    if seed is None:
        return int.from_bytes(os.urandom(4), "little")
    return _whole("seed", seed, 0, 2**32 - 1)


# ---- Normalized model ----------------------------------------------------------------

_IV_START = {"random": _engine.IvStart.random, "continuous": _engine.IvStart.continuous,
             "rest": _engine.IvStart.rest}
_SWEEP = {"up": _engine.IvSweepMode.up, "up_down": _engine.IvSweepMode.up_and_down}


def _iv_request(h, method, mode, t_avg, t_tr, i0, sweeps, start, starts, sweep, seed, threads,
                scale=1.0, name="i0"):
    """The engine's record of an IV run, checked by the engine."""
    given = dict(h=h, t_avg=t_avg, t_tr=t_tr, sweeps=sweeps, **_given_currents(i0, name))
    s = _choice("start", start, starts)
    w = _choice("sweep", sweep, _SWEEP)
    if w == _engine.IvSweepMode.up_and_down and s != _engine.IvStart.continuous:
        _refuse("sweep", "'up' with " + " or ".join(k for k in starts if k != "continuous")
                + " starts (only continuous sweeps come back down)", sweep)
    request = _record(_engine.IvRequest, integration=_integration(h, method, mode),
                      t_avg=_number("t_avg", t_avg), t_tr=_transient(t_tr),
                      plan=_currents(i0, sweeps, scale, name), start=s, sweep_mode=w,
                      seed=_seed(seed), threads=_threads(threads))
    _checked(_engine.check_iv(request), given, scale)
    _plan_within_memory(request.plan, i0, 2 if sweep == "up_down" else 1, name)
    return request


def iv_normalized(beta_c: float, i0: Currents, *, omega1: float = 0.0, i1: float = 0.0,
                  h: float | None = None, method: Method | None = None,
                  t_avg: float | None = None,
                  t_tr: float | None = None, cycles_avg: int | None = None,
                  cycles_tr: int | None = None, start: str = "continuous", sweep: str = "up",
                  sweeps: float = 1, seed: int | None = None, mode: Mode = "accurate",
                  threads: int | None = None, progress: Progress = None,
                  gamma: float = 0.0) -> Result:
    """IV characteristic of the normalized junction: the mean voltage <v> at
    every bias current after a transient.

    beta_c: Stewart-McCumber parameter BetaC, > 0.
    i0: bias currents in units of Ic: a tuple (i_min, i_max, di), both ends
        included, or a sequence of currents (one sweep, in that order).
    omega1: rf angular frequency Omega1 in units of omega_c, >= 0.
    i1: rf amplitude I1 in units of Ic.
    h: mesh length (integration step) in rad, > 0. Default: 0.05 without rf;
        with rf (omega1 > 0) the longest h up to 0.05 that divides the rf
        period 2 pi / omega1 (T_rf / M, M whole).
    method: the integrator, 'rk4', 'adams3', 'adams4', 'am5' or 'am6' (or 0 to 4).
        Default: 'adams4' for an accurate continuous sweep with h within half
        its stability bound (h <= 0.15 beta_c), the cheapest there; 'rk4'
        otherwise.
    t_avg: averaging window in rad (whole mesh steps). Default: 100 without
        rf; with rf the fewest whole rf periods covering 100 rad, so that the
        mean holds no part of the rf oscillation and Shapiro steps are flat.
    t_tr: transient before every window in rad, >= 0. Default: 50 without
        rf; with rf the fewest whole rf periods covering 50 rad.
    cycles_avg, cycles_tr: the window (>= 1) and the transient (>= 0) in
        whole rf cycles instead of t_avg, t_tr (rf only).
    An explicit h or window that is not whole rf periods is kept, with one
    jjsim.rf_periods.IncommensurateWarning naming the fix.
    start: 'continuous' (each sweep from rest, the state carried from point
        to point, which shows hysteresis), 'random' (every point from a
        random phase and voltage drawn from ``seed`` in the order of the
        points) or 'rest' (every point from phi = v = 0).
    sweep: 'up', or 'up_down' (continuous starts only: up, then back down).
    sweeps: interleaved sweeps of a range, each shifted by di / sweeps (a
        real number, as the programs read it); 1 with listed currents.
    seed: seed of the random starts, 0 to 2**32 - 1; None draws one, which
        ``params`` records.
    mode: 'accurate' (whole step counts, the integrator's error alone, CODATA's
        constants) or 'faithful' (the programs' bookkeeping, bit for bit); see
        the module's text.
    threads: threads sharing the independent points and sweeps; None: every
        core, capped by the environment variable JJ_THREADS. The count never
        changes a bit of the result.
    progress: None (silent), True (a progress bar, tqdm's in a notebook) or a
        callable given the fraction done, from 0 to 1, at most four times a
        second and 1.0 at the end.
    gamma: thermal noise kT / E_J, >= 0 (accurate mode; 0: none, the
        noiseless run bit for bit), integrated by BAOAB (jjsim.noise) in place
        of ``method``, with h below 2 sqrt(beta_c); ``seed`` also seeds it: the
        noise of a point depends on the seed, its sweep and its place in it.

    Returns a Result with the arrays i0 (Ic), v (<v>, in units of Ic R),
    sweep (from 0), direction (+1 up, -1 down), phi0 (rad) and v0 (Ic R),
    the start of every point; ``params`` holds the arguments, the seed and
    n_avg, n_tr (the spans in mesh steps).
    """
    junction = _junction(beta_c, omega1, i1)
    h = _rf_mesh(h, junction.omega1)
    t_avg, t_tr = _rf_spans(h, junction.omega1, t_avg, t_tr, cycles_avg, cycles_tr)
    method = _sweep_method(method, mode, start, h, junction.beta_c)
    request = _iv_request(h, method, mode, t_avg, t_tr, i0, sweeps, start, _IV_START, sweep,
                          seed, threads)
    h, seed = request.integration.h, request.seed
    _warn_window(h, junction.omega1, junction.i1, request.t_avg)
    gamma = _noise(gamma, request.integration.accurate, h, junction.beta_c)
    if gamma:
        return _noisy_iv(junction, request, gamma, locals())
    d = _engine.normalized_iv(junction, request, _progress(progress))
    params = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1, i0=i0, h=h,
                  method=method, t_avg=request.t_avg, t_tr=request.t_tr, start=start, sweep=sweep,
                  sweeps=sweeps, seed=seed, mode=mode, n_avg=d.pop("n_avg"), n_tr=d.pop("n_tr"))
    _stable(h, method, "BetaC", bounded=(d["v"],),
            bound=_voltage_bound(1.0, d["i0"], junction.i1, d["v0"]))
    return Result("iv_normalized", params, **d)


def trace_normalized(beta_c: float, i0: float, *, omega1: float = 0.0, i1: float = 0.0,
                     h: float = 0.05, method: Method = "rk4", t_rec: float = 100.0,
                     phi0: float = 0.0, v0: float = 0.0, every: int = 1,
                     mode: Mode = "accurate", progress: Progress = None, gamma: float = 0.0,
                     seed: int | None = None) -> Result:
    """Time trace of the normalized junction from (phi0, v0).

    beta_c: Stewart-McCumber parameter BetaC, > 0.
    i0: the bias current in units of Ic.
    omega1: rf angular frequency Omega1 in units of omega_c, >= 0.
    i1: rf amplitude I1 in units of Ic.
    h: mesh length (integration step) in rad, > 0.
    method: the integrator, 'rk4', 'adams3', 'adams4', 'am5' or 'am6' (or 0 to 4).
    t_rec: the recording in rad (whole mesh steps).
    phi0: starting phase in rad.
    v0: starting voltage v = dphi/dtau in units of Ic R.
    every: one sample in ``every`` mesh steps, >= 1.
    mode: 'accurate' (whole step counts, the integrator's error alone, CODATA's
        constants) or 'faithful' (the programs' bookkeeping, bit for bit); see
        the module's text.
    progress: None (silent), True (a progress bar, tqdm's in a notebook) or a
        callable given the fraction done, from 0 to 1, at most four times a
        second and 1.0 at the end.
    gamma: thermal noise kT / E_J as in iv_normalized (accurate mode only).
    seed: seed of the noise (the trace is its trajectory 0), 0 to 2**32 - 1;
        None draws one, which ``params`` records.

    Returns a Result with the arrays tau (rad), phi (rad), v (Ic R) and
    phi_mod (phi mod 2 pi, rad). Accurate: the start at tau = 0, every
    ``every``-th step and the end of the recording. Faithful: the program's
    rows, the tau a step began at with the state after it, one in every.
    ``params`` holds the arguments and n_rec, the recording in mesh steps.
    """
    junction = _junction(beta_c, omega1, i1, i0)
    request = _trace_request(h, method, mode, t_rec, None, 0.0, every)
    phi0, v0 = _number("phi0", phi0), _number("v0", v0)
    gamma = _noise(gamma, request.integration.accurate, request.integration.h, junction.beta_c)
    if gamma:
        return _noisy_trace(junction, request, gamma, locals())
    d = _engine.normalized_trace(junction, (phi0, v0), request, _progress(progress))
    h, t_rec = request.integration.h, request.t_rec
    params = dict(beta_c=junction.beta_c, i0=junction.i0, omega1=junction.omega1,
                  i1=junction.i1, h=h, method=method, t_rec=t_rec, phi0=phi0, v0=v0,
                  every=request.every, mode=mode, n_rec=d["n_rec"])
    _stable(h, method, "BetaC", d["phi"], bounded=(d["v"],),
            bound=_voltage_bound(1.0, junction.i0, junction.i1, v0))
    return Result("trace_normalized", params, tau=d["tau"], phi=d["phi"], v=d["v"],
                  phi_mod=np.fmod(d["phi"], TWO_PI))


def _trace_request(h, method, mode, t_rec, t_avg, t_tr, every):
    """The engine's record of a trace, checked by the engine; t_avg None:
    no averaging window (and no transient)."""
    given = dict(h=h, t_rec=t_rec, t_avg=t_avg, t_tr=t_tr)
    averaging = t_avg is not None
    if not averaging and _number("t_tr", t_tr) != 0:
        _refuse("t_tr", "0 without t_avg (the transient precedes the averaging window)", t_tr)
    request = _record(_engine.TraceRequest, integration=_integration(h, method, mode),
                      t_rec=_number("t_rec", t_rec), averaging=averaging,
                      t_avg=(_positive("t_avg", t_avg, "a positive averaging window")
                             if averaging else 0.0),
                      t_tr=_transient(t_tr) if averaging else 0.0,
                      every=_whole("every", every, 1, _INT_MAX))
    _checked(_engine.check_trace(request), given)
    # The recording is what a trace is for: it holds a mesh step at least.
    steps = request.n_rec
    if steps < 1:
        _refuse("t_rec", "a recording of at least half a mesh step", t_rec)
    # The samples at most: the start, one in every of the recording's steps and its last.
    _within_memory("t_rec", t_rec, (steps + request.every - 1) // request.every + 1,
                   "samples (one in every)")
    return request


def _trajectory_start(start, phi0, v0, seed, v0_name="v0"):
    """(phi0, v0, seed) of one trajectory: the given start, or with
    start='random' the programs' random phase and voltage value drawn from
    ``seed`` (the value is v0 in the unit of v0_name); seed None if given."""
    if _choice("start", start, {"given": False, "random": True}):
        if (phi0, v0) != (0.0, 0.0):
            _refuse("phi0" if phi0 != 0.0 else v0_name, "0 (left out) with a random start", (
                phi0 if phi0 != 0.0 else v0))
        seed = _seed(seed)
        phi0, v0 = _engine.random_start(seed)
        return phi0, v0, seed
    if seed is not None:
        _refuse("seed", "None with a given start (only a random start draws)", seed)
    return _number("phi0", phi0), _number(v0_name, v0), None


def stroboscopic(beta_c: float, i0: float, *, omega1: float, i1: float, h: float | None = None,
                 method: Method = "rk4", cycles_tr: int = 100, cycles_rec: int = 1000,
                 start: str = "given", phi0: float = 0.0, v0: float = 0.0,
                 seed: int | None = None, mode: Mode = "accurate",
                 progress: Progress = None, gamma: float = 0.0) -> Result:
    """Stroboscopic (Poincare) section of one trajectory: its state once every
    M mesh steps after the transient, M the whole number of steps nearest to
    the rf period 2 pi / Omega1.

    beta_c: Stewart-McCumber parameter BetaC, > 0.
    i0: the bias current in units of Ic.
    omega1: rf angular frequency Omega1 in units of omega_c, > 0.
    i1: rf amplitude I1 in units of Ic.
    h: mesh length (integration step) in rad, > 0. Default: the longest up
        to 0.05 that divides the rf period, which makes the section exact; an
        explicit h that does not divide it is kept, with an
        IncommensurateWarning (the sampled rf phase drifts).
    method: the integrator, 'rk4', 'adams3', 'adams4', 'am5' or 'am6' (or 0 to 4).
    cycles_tr: rf cycles 2 pi / Omega1 of transient before the recording, >= 0.
    cycles_rec: rf cycles recorded, >= 0.
    start: 'given' (from phi0, v0) or 'random' (the programs' random phase
        and voltage, drawn from ``seed``).
    phi0: starting phase in rad (given start).
    v0: starting voltage v = dphi/dtau in units of Ic R (given start).
    seed: seed of a random start, 0 to 2**32 - 1; None draws one, which
        ``params`` records.
    mode: 'accurate' (whole step counts, the integrator's error alone, CODATA's
        constants) or 'faithful' (the programs' bookkeeping, bit for bit); see
        the module's text.
    progress: None (silent), True (a progress bar, tqdm's in a notebook) or a
        callable given the fraction done, from 0 to 1, at most four times a
        second and 1.0 at the end.
    gamma: thermal noise kT / E_J as in iv_normalized (accurate mode only);
        ``seed`` seeds the noise too (drawn when None, recorded in params).

    Returns a Result with the arrays tau (rad), phi (rad), v (Ic R) and
    phi_mod (rad). Accurate: cycles_rec + 1 samples, the first at the end of
    the transient. ``params`` holds the arguments, the start drawn (phi0,
    v0), m (M) and n_rec, n_tr (the spans in mesh steps).
    """
    junction = _junction(beta_c, omega1, i1, i0, rf=True)
    h = _rf_mesh(h, junction.omega1)
    request = _rf_request(h, method, mode, cycles_tr, cycles_rec)
    _checked(_engine.check_stroboscopic(request, junction.omega1),
             dict(omega1=omega1, h=h, cycles_tr=cycles_tr, cycles_rec=cycles_rec))
    _warn_mesh(request.integration.h, junction.omega1, junction.i1)
    cycles_tr, cycles_rec = request.cycles_tr, request.cycles_rec
    _within_memory("cycles_rec", cycles_rec, cycles_rec + 1.0, "samples")
    gamma = _noise(gamma, _accurate(mode), h, beta_c)
    if gamma:
        random = start == "random"
        phi0, v0, drawn = _trajectory_start(start, phi0, v0, seed if random else None)
        seed = drawn if random else _seed(seed)
        settings = dict(beta_c=beta_c, omega1=omega1, i1=i1, i0_initial=i0, gamma=gamma,
                        noise_seed=seed, h=h, cycles_tr=cycles_tr, cycles_rec=cycles_rec,
                        phi0=phi0, v0=v0, trajectory=0)
        d = _engine.noisy_stroboscopic(settings, _progress(progress))
        params = dict(beta_c=beta_c, i0=i0, omega1=omega1, i1=i1, h=h, method="baoab",
                      cycles_tr=cycles_tr, cycles_rec=cycles_rec, start=start, phi0=phi0, v0=v0,
                      seed=seed, mode=mode, gamma=gamma, m=d["m"], n_rec=d["n_rec"],
                      n_tr=d["n_tr"])
        _stable(h, "rk4", "BetaC", d["phi"], d["v"])
        return Result("stroboscopic", params, tau=d["tau"], phi=d["phi"], v=d["v"],
                      phi_mod=np.fmod(d["phi"], TWO_PI))
    phi0, v0, seed = _trajectory_start(start, phi0, v0, seed)
    d = _engine.stroboscopic(junction, (phi0, v0), request, _progress(progress))
    h = request.integration.h
    params = dict(beta_c=junction.beta_c, i0=junction.i0, omega1=junction.omega1,
                  i1=junction.i1, h=h, method=method,
                  cycles_tr=cycles_tr, cycles_rec=cycles_rec, start=start, phi0=phi0, v0=v0,
                  seed=seed, mode=mode, m=d["m"], n_rec=d["n_rec"], n_tr=d["n_tr"])
    _stable(h, method, "BetaC", d["phi"], bounded=(d["v"],),
            bound=_voltage_bound(1.0, i0, i1, v0))
    return Result("stroboscopic", params, tau=d["tau"], phi=d["phi"], v=d["v"],
                  phi_mod=np.fmod(d["phi"], TWO_PI))


_DIRECTION = {"up": _engine.SweepDirection.up, "down": _engine.SweepDirection.down}


def _rf_sweep_request(junction, check, h, method, mode, cycles_tr, cycles_rec, i0, sweeps, carry,
                      direction, threads):
    """The engine's record of a sweep sampled per rf period, checked by the
    engine's `check`."""
    if not isinstance(carry, bool):
        _refuse("carry", "True or False", carry)
    request = _rf_request(h, method, mode, cycles_tr, cycles_rec, plan=_currents(i0, sweeps),
                          carry=carry, direction=_choice("direction", direction, _DIRECTION),
                          threads=_threads(threads))
    _checked(check(request, junction.omega1),
             dict(omega1=junction.omega1, h=h, cycles_tr=cycles_tr, cycles_rec=cycles_rec,
                  sweeps=sweeps, **_given_currents(i0)))
    return request


def bifurcation(beta_c: float, i0: Currents, *, omega1: float, i1: float, h: float | None = None,
                method: Method = "rk4", cycles_tr: int = 100, cycles_rec: int = 20,
                sweeps: float = 1, carry: bool = False, direction: str = "up",
                mode: Mode = "accurate", threads: int | None = None,
                progress: Progress = None, gamma: float = 0.0,
                seed: int | None = None) -> Result:
    """Bifurcation diagram: for every bias current the voltage v sampled once
    per rf period (every M mesh steps) over cycles_rec rf cycles after
    cycles_tr.

    beta_c: Stewart-McCumber parameter BetaC, > 0.
    i0: bias currents in units of Ic: a tuple (i_min, i_max, di), both ends
        included, or a sequence of currents (one sweep, in that order).
    omega1: rf angular frequency Omega1 in units of omega_c, > 0.
    i1: rf amplitude I1 in units of Ic.
    h: mesh length (integration step) in rad, > 0; by default the longest up
        to 0.05 that divides the rf period (samples one rf phase).
    method: the integrator, 'rk4', 'adams3', 'adams4', 'am5' or 'am6' (or 0 to 4).
    cycles_tr: rf cycles 2 pi / Omega1 of transient before the recording, >= 0.
    cycles_rec: rf cycles sampled at every current, >= 0.
    sweeps: interleaved sweeps of a range, each shifted by di / sweeps
        (a real number, as the programs read it); 1 with listed currents.
    carry: False: every point from rest; True: each sweep from rest, every
        point going on from the state the one before left (a continuation).
    direction: 'up' or 'down', the order of the currents of a sweep.
    mode: 'accurate' (whole step counts, the integrator's error alone, CODATA's
        constants) or 'faithful' (the programs' bookkeeping, bit for bit); see
        the module's text.
    threads: threads sharing the independent points and sweeps; None: every
        core, capped by the environment variable JJ_THREADS. The count never
        changes a bit of the result.
    progress: None (silent), True (a progress bar, tqdm's in a notebook) or a
        callable given the fraction done, from 0 to 1, at most four times a
        second and 1.0 at the end.
    gamma: thermal noise kT / E_J (dimensionless, in units of the Josephson
        energy E_J), >= 0, accurate mode only (0: none, the noiseless run bit
        for bit). Every point is then stroboscopic's noisy section from rest
        at its current (BAOAB, ``method`` unused, h below 2 sqrt(beta_c));
        point k (its place in the result, counting every sweep) is noise
        trajectory k, so its noise depends on the seed, k and the step alone
        and any thread count gives the same bits. carry=True is refused with
        noise (a noisy continuation is not offered).
    seed: seed of the noise (a whole number, 0 to 2**32 - 1); None draws one,
        which ``params`` records. Used only with gamma > 0.

    Returns a Result with the arrays i0 (Ic), v (Ic R) and sweep (from 0),
    one entry per sample; ``params`` holds the arguments, m (M) and n_rec,
    n_tr (the spans in mesh steps), and with noise gamma and seed.
    """
    junction = _junction(beta_c, omega1, i1, rf=True)
    h = _rf_mesh(h, junction.omega1)
    request = _rf_sweep_request(junction, _engine.check_bifurcation, h, method, mode, cycles_tr,
                                cycles_rec, i0, sweeps, carry, direction, threads)
    _warn_mesh(request.integration.h, junction.omega1, junction.i1)
    cycles_tr, cycles_rec, h = request.cycles_tr, request.cycles_rec, request.integration.h
    _plan_within_memory(request.plan, i0, cycles_rec + 1)
    gamma = _noise(gamma, request.integration.accurate, h, junction.beta_c)
    if gamma:
        if carry:
            _refuse("carry", "False with noise (every noisy point starts from rest)", carry)
        return _noisy_bifurcation(junction, h, cycles_tr, cycles_rec, gamma, _seed(seed),
                                  request, locals())
    d = _engine.bifurcation(junction, request, _progress(progress))
    params = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1, i0=i0, h=h,
                  method=method,
                  cycles_tr=cycles_tr, cycles_rec=cycles_rec, sweeps=sweeps, carry=carry,
                  direction=direction, mode=mode, m=d["m"], n_rec=d["n_rec"], n_tr=d["n_tr"])
    _stable(h, method, "BetaC", bounded=(d["v"],), bound=_voltage_bound(1.0, d["i0"], i1))
    return Result("bifurcation", params, i0=d["i0"], v=d["v"], sweep=d["sweep"])



def _noisy_bifurcation(junction, h, cycles_tr, cycles_rec, gamma, seed, request, a):
    """bifurcation with noise: point k is noisy section trajectory k from rest
    at its current. The points and their order are the engine's own: a run of
    the plan with no steps (no transient, one sample per point) lists them."""
    listing = _rf_request(h, a["method"], a["mode"], 0, 0, plan=request.plan,
                          carry=False, direction=request.direction, threads=1)
    points = _engine.bifurcation(junction, listing, None)
    currents, sweep_of = points["i0"], points["sweep"]
    base = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1, gamma=gamma,
                noise_seed=seed, h=h, cycles_tr=cycles_tr, cycles_rec=cycles_rec,
                phi0=0.0, v0=0.0)

    def point(k):
        return _engine.noisy_stroboscopic(dict(base, i0_initial=float(currents[k]),
                                               trajectory=k), None)

    report = _progress(a["progress"])
    # Each point is its own trajectory and the engine releases the GIL, so
    # threads share the points without changing a bit.
    with concurrent.futures.ThreadPoolExecutor(request.threads) as pool:
        runs = []
        for k, d in enumerate(pool.map(point, range(len(currents)))):
            runs.append(d)
            if report is not None:
                report((k + 1) / len(currents))
    per = np.array([len(d["v"]) for d in runs], dtype=np.int64)
    v = np.concatenate([d["v"] for d in runs])
    d0 = runs[0]
    params = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1, i0=a["i0"],
                  h=h, method="baoab", cycles_tr=cycles_tr, cycles_rec=cycles_rec,
                  sweeps=a["sweeps"], carry=False, direction=a["direction"], mode=a["mode"],
                  gamma=gamma, seed=seed, m=d0["m"], n_rec=d0["n_rec"], n_tr=d0["n_tr"])
    _stable(h, "rk4", "BetaC", v)
    return Result("bifurcation", params, i0=np.repeat(currents, per), v=v,
                  sweep=np.repeat(sweep_of, per))


def lyapunov(beta_c: float, i0: Currents, *, omega1: float, i1: float, h: float | None = None,
             method: Method = "rk4", cycles_tr: int = 100, cycles_rec: int = 200,
             sweeps: float = 1, carry: bool = False, direction: str = "up",
             mode: Mode = "accurate", threads: int | None = None,
             progress: Progress = None) -> Result:
    """Lyapunov spectrum against the bias current: the two exponents of the
    flow (Benettin's method, tangent vectors re-orthonormalized after every
    mesh step) over cycles_rec rf cycles after cycles_tr. Their sum is
    -1/BetaC.

    beta_c: Stewart-McCumber parameter BetaC, > 0.
    i0: bias currents in units of Ic: a tuple (i_min, i_max, di), both ends
        included, or a sequence of currents (one sweep, in that order).
    omega1: rf angular frequency Omega1 in units of omega_c, > 0.
    i1: rf amplitude I1 in units of Ic.
    h: mesh length (integration step) in rad, > 0; by default the longest up
        to 0.05 that divides the rf period (samples one rf phase).
    method: the integrator, 'rk4', 'adams3', 'adams4', 'am5' or 'am6' (or 0 to 4).
    cycles_tr: rf cycles 2 pi / Omega1 of transient before the recording, >= 0.
    cycles_rec: rf cycles the exponents are measured over, at least one mesh
        step.
    sweeps: interleaved sweeps of a range, each shifted by di / sweeps
        (a real number, as the programs read it); 1 with listed currents.
    carry: False: every point from rest; True: each sweep from rest, every
        point going on from the state the one before left (a continuation).
    direction: 'up' or 'down', the order of the currents of a sweep.
    mode: 'accurate' (whole step counts, the integrator's error alone, CODATA's
        constants) or 'faithful' (the programs' bookkeeping, bit for bit); see
        the module's text.
    threads: threads sharing the independent points and sweeps; None: every
        core, capped by the environment variable JJ_THREADS. The count never
        changes a bit of the result.
    progress: None (silent), True (a progress bar, tqdm's in a notebook) or a
        callable given the fraction done, from 0 to 1, at most four times a
        second and 1.0 at the end.

    Returns a Result with the arrays i0 (Ic), lyap_phi, lyap_v and lyap_sum
    (in units of omega_c: per unit of the normalized time tau = omega_c t) and sweep (from 0); ``params`` holds
    the arguments and n_rec, n_tr (the spans in mesh steps).
    """
    junction = _junction(beta_c, omega1, i1, rf=True)
    h = _rf_mesh(h, junction.omega1)
    request = _rf_sweep_request(junction, _engine.check_lyapunov, h, method, mode, cycles_tr,
                                cycles_rec, i0, sweeps, carry, direction, threads)
    cycles_tr, cycles_rec, h = request.cycles_tr, request.cycles_rec, request.integration.h
    _plan_within_memory(request.plan, i0)
    d = _engine.lyapunov(junction, request, _progress(progress))
    params = dict(beta_c=junction.beta_c, omega1=junction.omega1, i1=junction.i1, i0=i0, h=h,
                  method=method,
                  cycles_tr=cycles_tr, cycles_rec=cycles_rec, sweeps=sweeps, carry=carry,
                  direction=direction, mode=mode, n_rec=d["n_rec"], n_tr=d["n_tr"])
    _stable(h, method, "BetaC", d["lyap_phi"], d["lyap_v"], bounded=(d["v_end"],),
            bound=_voltage_bound(1.0, d["i0"], junction.i1))
    return Result("lyapunov", params, i0=d["i0"], lyap_phi=d["lyap_phi"], lyap_v=d["lyap_v"],
                  lyap_sum=d["lyap_phi"] + d["lyap_v"], sweep=d["sweep"])


# ---- Physical model -------------------------------------------------------------------

_LAW = {"constant": 0, "piecewise": 1, "continuous": 2}


def _float(name, value):
    """value as a float: a real number (its range is the engine's to judge)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        _refuse(name, "a number", value)
    return float(value)


def _not_signed(name, value, what):
    """The functions take a gap and a frequency, not signed values (as with
    omega1): the model would take a negative one (the programs do), but the
    whole-period defaults would not apply to it, and a negative gap is no
    junction's. The other rules of the entries are the engine's."""
    if value < 0:
        _refuse(name, f"{what} of 0 or more", value)


def _entries(i_c_mA, c_pF, law, r_normal, r_subgap, v_gap_mV, v_depth_mV, i_dc_mA, f_rf_GHz,
             i_rf_mA):
    """The engine's record of the junction's entries, by field name; the
    engine's rules judge their values (_derived)."""
    e = dict(i_c=_float("i_c_mA", i_c_mA), c=_float("c_pF", c_pF),
             law=_choice("law", law, _LAW), r_normal=_float("r_normal", r_normal),
             r_subgap=0.0, v_gap=0.0, v_depth=0.0, i_dc=_float("i0_mA", i_dc_mA), rf_on=0,
             f_rf=0.0, i_rf=0.0)
    if e["law"] != 0:
        if r_subgap is None or v_gap_mV is None:
            _refuse("r_subgap" if r_subgap is None else "v_gap_mV",
                    "a value: the piecewise and continuous laws need r_subgap and v_gap_mV", None)
        e.update(r_subgap=_float("r_subgap", r_subgap), v_gap=_float("v_gap_mV", v_gap_mV))
        _not_signed("v_gap_mV", e["v_gap"], "a gap voltage")
    if e["law"] == 2:
        e["v_depth"] = _float("v_depth_mV", v_depth_mV)
    if f_rf_GHz is not None:
        e.update(rf_on=1, f_rf=_float("f_rf_GHz", f_rf_GHz), i_rf=_float("i_rf_mA", i_rf_mA))
        _not_signed("f_rf_GHz", e["f_rf"], "a frequency")
    return e


def _derived(e, accurate, entries, swept=False):
    """The junction's derived quantities, once the engine has accepted its
    entries (refusals name the argument). Those the junction does not
    define are None: omega_c and beta_c_subgap outside their laws, the gap
    without one, v_depth outside the continuous law, the rf quantities
    without rf, and i0 when the bias is swept."""
    _checked(_engine.check_physical_entries(e, accurate), entries)
    derived = _engine.physical_params(e, accurate)
    # sqrt(BetaC) of the largest resistance, the divergence bound's scale:
    # the run's to use, not a quantity of the junction's to report.
    e["damping_scale"] = derived.pop("damping_scale")
    undefined = []
    if e["law"] == 0:
        undefined += ["beta_c_subgap", "v_gap"]
    else:
        undefined.append("omega_c")
    if e["law"] != 2:
        undefined.append("v_depth")
    if not e["rf_on"]:
        undefined += ["omega_rf", "omega1", "i1"]
    if swept:
        undefined.append("i0")
    derived.update(dict.fromkeys(undefined))
    return derived


# The units spans of the physical model can be given in, and what turns
# them into units of 1/omega_p.
_SPAN_UNIT = {"plasma": lambda d: 1.0, "characteristic": lambda d: 1.0 / math.sqrt(
    d["beta_c_normal"]), "s": lambda d: d["omega_p"], "ns": lambda d: d["omega_p"] * 1e-9,
    "ps": lambda d: d["omega_p"] * 1e-12}


def _in_plasma_units(span_unit, derived, **spans):
    """The spans (None kept) given in span_unit, in units of 1/omega_p."""
    factor = _choice("span_unit", span_unit, _SPAN_UNIT)(derived)
    if factor == 1.0:
        return spans.values()
    return [None if x is None else _number(name, x) * factor for name, x in spans.items()]


def physical_params(i_c_mA: float, c_pF: float, *, law: str = "constant", r_normal: float,
                    r_subgap: float | None = None, v_gap_mV: float | None = None,
                    v_depth_mV: float | None = None, i0_mA: float = 0.0,
                    f_rf_GHz: float | None = None, i_rf_mA: float = 0.0,
                    mode: Mode = "accurate") -> dict[str, float | None]:
    """The quantities derived from a junction in physical units.

    i_c_mA: critical current Ic in mA, > 0.
    c_pF: capacitance C in pF, > 0.
    law: the resistance law, 'constant' (r_normal), 'piecewise' (r_subgap
        below the gap voltage, r_normal above) or 'continuous' (a logistic
        rise of width v_depth_mV at the gap).
    r_normal: normal resistance in Ohm, > 0.
    r_subgap: subgap resistance in Ohm (piecewise and continuous laws).
    v_gap_mV: gap voltage in mV, >= 0 (piecewise and continuous laws).
    v_depth_mV: width of the rise at the gap in mV (continuous law).
    i0_mA: dc bias current in mA.
    f_rf_GHz: rf frequency in GHz, >= 0; None: no rf drive.
    i_rf_mA: rf amplitude in mA (with f_rf_GHz).
    mode: 'accurate' (CODATA's 2e/h) or 'faithful' (the programs' literals).

    Returns a dict: omega_p and omega_c (rad/s), beta_c_normal and
    beta_c_subgap, v_plasma (the mV of v = 1), v_gap and v_depth (in units
    of v_plasma), i0 (Ic), omega_rf (rad/s), omega1 (omega_rf / omega_p) and
    i1 (Ic). A quantity the junction does not define is None: omega_c
    outside the constant law, beta_c_subgap and v_gap in it, v_depth outside
    the continuous law, omega_rf, omega1 and i1 without rf.
    """
    e = _entries(i_c_mA, c_pF, law, r_normal, r_subgap, v_gap_mV, v_depth_mV, i0_mA, f_rf_GHz,
                 i_rf_mA)
    return _derived(e, _accurate(mode), locals())


_VOLTAGE_UNIT = {"mV": "mV", "plasma": "plasma", "characteristic": "characteristic"}
_CURRENT_UNIT = {"mA": "mA", "Ic": "Ic"}
_TIME_UNIT = {"s": "s", "plasma": "plasma", "characteristic": "characteristic"}


def _voltage_scale(unit, derived, law):
    if unit == "characteristic":
        if law != "constant":
            _refuse("voltage_unit", "'mV' or 'plasma' (Ic R_normal only with the constant law)",
                    unit)
        return 1.0 / math.sqrt(derived["beta_c_normal"])
    return derived["v_plasma"] if unit == "mV" else 1.0


def iv_physical(i_c_mA: float, c_pF: float, i0_mA: Currents, *, law: str = "constant",
                r_normal: float, r_subgap: float | None = None, v_gap_mV: float | None = None,
                v_depth_mV: float | None = None, f_rf_GHz: float | None = None,
                i_rf_mA: float = 0.0, h: float | None = None, method: Method | None = None,
                t_avg: float | None = None, t_tr: float | None = None,
                cycles_avg: int | None = None, cycles_tr: int | None = None,
                span_unit: str = "plasma",
                start: str = "continuous", sweep: str = "up", sweeps: float = 1,
                seed: int | None = None, voltage_unit: str = "mV", current_unit: str = "mA",
                mode: Mode = "accurate", threads: int | None = None,
                progress: Progress = None, temperature_K: float = 0.0) -> Result:
    """IV characteristic of a junction in physical units: the mean voltage at
    every bias current after a transient.

    i_c_mA: critical current Ic in mA, > 0.
    c_pF: capacitance C in pF, > 0.
    law: the resistance law, 'constant' (r_normal), 'piecewise' (r_subgap
        below the gap voltage, r_normal above) or 'continuous' (a logistic
        rise of width v_depth_mV at the gap).
    r_normal: normal resistance in Ohm, > 0.
    r_subgap: subgap resistance in Ohm (piecewise and continuous laws).
    v_gap_mV: gap voltage in mV, >= 0 (piecewise and continuous laws).
    v_depth_mV: width of the rise at the gap in mV (continuous law).
    i0_mA: bias currents in mA: a tuple (i_min, i_max, di), both ends
        included, or a sequence of currents (one sweep, in that order).
    f_rf_GHz: rf frequency in GHz, >= 0; None: no rf drive.
    i_rf_mA: rf amplitude in mA (with f_rf_GHz).
    h: mesh length in span_unit, > 0; by default as in iv_normalized (0.05
        plasma units, with rf the longest up to that dividing the rf period).
    method: the integrator, 'rk4', 'adams3', 'adams4', 'am5' or 'am6' (or 0 to 4).
        Default: 'adams4' for an accurate continuous sweep with h within half
        its stability bound (0.15 sqrt(BetaC) of the smaller resistance),
        the cheapest there; 'rk4' otherwise.
    t_avg: averaging window in span_unit (whole mesh steps); t_tr: transient
        before every window in span_unit, >= 0; or cycles_avg, cycles_tr in
        whole rf cycles. Defaults as in iv_normalized (whole rf periods with
        rf, an IncommensurateWarning on an explicit window that is not).
    span_unit: the unit of h and the time spans: 'plasma' (1/omega_p, the
        model's own), 'characteristic' (1/omega_c of r_normal), 's', 'ns' or
        'ps'. Spans are rounded to whole mesh steps in 1/omega_p, and
        ``params`` holds them in 1/omega_p whatever the unit given.
    start: 'continuous' (each sweep from rest, the state carried from point
        to point) or 'random' (every point from a random phase and voltage
        drawn from ``seed``).
    sweep: 'up', or 'up_down' (continuous starts only).
    sweeps: interleaved sweeps of a range, each shifted by di / sweeps;
        1 with listed currents.
    seed: seed of the random starts, 0 to 2**32 - 1; None draws one, which
        ``params`` records.
    voltage_unit: unit of the voltages returned: 'mV', 'plasma' (v, in units
        of the plasma voltage) or 'characteristic' (Ic R_normal, constant law).
    current_unit: unit of the currents returned: 'mA' or 'Ic'.
    mode: 'accurate' (whole step counts, the integrator's error alone, CODATA's
        constants) or 'faithful' (the programs' bookkeeping, bit for bit); see
        the module's text.
    threads: threads sharing the independent points and sweeps; None: every
        core, capped by the environment variable JJ_THREADS. The count never
        changes a bit of the result.
    progress: None (silent), True (a progress bar, tqdm's in a notebook) or a
        callable given the fraction done, from 0 to 1, at most four times a
        second and 1.0 at the end.
    temperature_K: the Johnson noise of the shunt at this temperature in K,
        >= 0 (accurate mode, constant law; 0: none, the noiseless run bit for
        bit). The run is then iv_normalized's with gamma = 2 e k T / (hbar Ic)
        (BAOAB, ``method`` unused); ``seed`` seeds the noise too and
        ``params`` records it and gamma.

    Returns a Result with the arrays i0 and v in current_unit and
    voltage_unit, sweep (from 0) and direction (+1 up, -1 down); ``params``
    holds the arguments, n_avg, n_tr (mesh steps) and the quantities of
    physical_params (i0 None: the bias is swept).
    """
    e = _entries(i_c_mA, c_pF, law, r_normal, r_subgap, v_gap_mV, v_depth_mV, 0.0, f_rf_GHz,
                 i_rf_mA)
    accurate = _accurate(mode)
    derived = _derived(e, accurate, locals(), swept=True)
    h, t_avg, t_tr = _in_plasma_units(span_unit, derived, h=h, t_avg=t_avg, t_tr=t_tr)
    omega1 = derived["omega1"] if e["rf_on"] else 0.0
    h = _rf_mesh(h, omega1)
    t_avg, t_tr = _rf_spans(h, omega1, t_avg, t_tr, cycles_avg, cycles_tr)
    # The fastest damping, 1/sqrt(BetaC) of the smaller resistance, bounds h.
    fastest = min(b for b in (derived["beta_c_normal"], derived["beta_c_subgap"]) if b)
    method = _sweep_method(method, mode, start, h, math.sqrt(fastest))
    request = _iv_request(h, method, mode, t_avg, t_tr, i0_mA, sweeps, start,
                          {"random": _engine.IvStart.random,
                           "continuous": _engine.IvStart.continuous}, sweep, seed, threads,
                          scale=e["i_c"], name="i0_mA")
    h, t_avg, t_tr, seed = request.integration.h, request.t_avg, request.t_tr, request.seed
    _warn_window(h, omega1, derived["i1"] or 0.0, t_avg)
    v_scale = _voltage_scale(_choice("voltage_unit", voltage_unit, _VOLTAGE_UNIT), derived, law)
    i_scale = e["i_c"] if _choice("current_unit", current_unit, _CURRENT_UNIT) == "mA" else 1.0
    temperature_K = _temperature(temperature_K, accurate, law)
    if temperature_K:
        return _noisy_physical_iv(locals())
    d = _engine.physical_iv(e, accurate, request, _progress(progress))
    params = dict(i_c_mA=i_c_mA, c_pF=c_pF, i0_mA=i0_mA, law=law, r_normal=r_normal,
                  r_subgap=r_subgap,
                  v_gap_mV=v_gap_mV, v_depth_mV=v_depth_mV, f_rf_GHz=f_rf_GHz, i_rf_mA=i_rf_mA,
                  h=h, method=method, t_avg=t_avg, t_tr=t_tr, start=start, sweep=sweep,
                  sweeps=sweeps, seed=seed, voltage_unit=voltage_unit, current_unit=current_unit,
                  mode=mode, n_avg=d["n_avg"], n_tr=d["n_tr"], **derived)
    _stable(h, method, "sqrt(BetaC)", bounded=(d["v"],),
            bound=_voltage_bound(e["damping_scale"], d["i0"], derived["i1"] or 0.0))
    return Result("iv_physical", params, i0=d["i0"] * i_scale, v=d["v"] * v_scale,
                  sweep=d["sweep"], direction=d["direction"])


# CODATA 2018, exact: the elementary charge (C), Boltzmann's constant (J/K), and
# Planck's constant over 2 pi (J s, to the digits of the double).
_E_CHARGE, _K_BOLTZMANN, _HBAR = 1.602176634e-19, 1.380649e-23, 1.054571817e-34


def _temperature(temperature_K, accurate, law):
    """The shunt's temperature in K: 0 (no noise, the noiseless run bit for
    bit), or a positive one in the accurate mode with the constant law."""
    temperature_K = _number("temperature_K", temperature_K, "a finite temperature in K of 0 or more")
    if temperature_K < 0:
        _refuse("temperature_K", "a finite temperature in K of 0 or more", temperature_K)
    if temperature_K:
        if not accurate:
            _refuse("temperature_K", "0 in the faithful mode (the programs have no noise; use "
                    "mode='accurate')", temperature_K)
        if law != "constant":
            _refuse("temperature_K", "0 with the piecewise and continuous laws (noise: constant "
                    "law only)", temperature_K)
    return temperature_K


def _thermal_gamma(temperature_K, i_c_mA):
    """kT / E_J = 2 e k T / (hbar Ic): the normalized noise strength."""
    return 2 * _E_CHARGE * _K_BOLTZMANN * temperature_K / (_HBAR * i_c_mA * 1e-3)


def _noisy_physical_iv(a):
    """iv_physical with the Johnson noise of the constant law's shunt.

    With tau = omega_p t and currents in Ic, the noise 4 k T / R (one-sided)
    of the shunt, <I_N(t) I_N(t')> = (2 k T / R) delta(t - t'), is
    <i_N(tau) i_N(tau')> = (2 k T omega_p / (R Ic^2)) delta(tau - tau')
    = 2 gamma eta delta(tau - tau'), gamma = 2 e k T / (hbar Ic) = kT / E_J,
    eta = 1 / (omega_p R C) = 1 / sqrt(BetaC) the equation's own damping
    (omega_p^2 = 2 e Ic / (hbar C)): fluctuation and dissipation at the
    temperature gamma. In tau_c = sqrt(BetaC) tau that is iv_normalized's
    equation and noise at that gamma, run there: the mesh and spans times
    sqrt(BetaC), Omega1 over it, and the voltage back times it. (With the
    gap laws eta depends on v; read at a step's start it makes the noise
    multiplicative, an Ito drift of order gamma eta'(v) near the gap, and
    the O step of BAOAB would need eta frozen at v_n: not done here.)"""
    derived = a["derived"]
    root = math.sqrt(derived["beta_c_normal"])
    gamma = _thermal_gamma(a["temperature_K"], a["e"]["i_c"])
    i_c = a["e"]["i_c"]
    i0 = a["i0_mA"]
    i0 = tuple(x / i_c for x in i0) if isinstance(i0, tuple) else [x / i_c for x in i0]
    r = iv_normalized(derived["beta_c_normal"], i0, omega1=a["omega1"] / root,
                      i1=derived["i1"] or 0.0, h=a["h"] * root, t_avg=a["t_avg"] * root,
                      t_tr=a["t_tr"] * root, start=a["start"], sweep=a["sweep"],
                      sweeps=a["sweeps"], seed=a["seed"], mode="accurate", threads=a["threads"],
                      progress=a["progress"], gamma=gamma)
    params = dict(i_c_mA=a["i_c_mA"], c_pF=a["c_pF"], i0_mA=a["i0_mA"], law=a["law"],
                  r_normal=a["r_normal"], r_subgap=a["r_subgap"], v_gap_mV=a["v_gap_mV"],
                  v_depth_mV=a["v_depth_mV"], f_rf_GHz=a["f_rf_GHz"], i_rf_mA=a["i_rf_mA"],
                  h=a["h"], method="baoab", t_avg=a["t_avg"], t_tr=a["t_tr"], start=a["start"],
                  sweep=a["sweep"], sweeps=a["sweeps"], seed=a["seed"],
                  voltage_unit=a["voltage_unit"], current_unit=a["current_unit"], mode=a["mode"],
                  temperature_K=a["temperature_K"], gamma=gamma, n_avg=r.params["n_avg"],
                  n_tr=r.params["n_tr"], **derived)
    return Result("iv_physical", params, i0=r.i0 * a["i_scale"], v=r.v * root * a["v_scale"],
                  sweep=r.sweep, direction=r.direction)


def _noisy_physical_trace(derived, e, request, phi0, v0, seed, temperature_K, progress):
    """The engine's arrays of trace_physical with the Johnson noise of the
    constant law's shunt: trace_normalized's noisy run at gamma = 2ekT/(hbar
    Ic) in tau_c = sqrt(BetaC) tau (see _noisy_physical_iv), its times and
    voltages brought back to the plasma units, the branch currents worked
    out from the states as the engine does: i = I0 + I1 sin(Omega1 tau),
    i_s = sin phi, i_r = v / sqrt(BetaC)."""
    root = math.sqrt(derived["beta_c_normal"])
    omega1 = derived["omega1"] if e["rf_on"] else 0.0
    i0, i1 = derived["i0"] or 0.0, derived["i1"] or 0.0
    gamma = _thermal_gamma(temperature_K, e["i_c"])
    r = trace_normalized(derived["beta_c_normal"], i0, omega1=omega1 / root, i1=i1,
                         h=request.integration.h * root, t_rec=request.t_rec * root, phi0=phi0,
                         v0=v0 / root, every=request.every, mode="accurate", progress=progress,
                         gamma=gamma, seed=seed)
    tau = r.tau
    tau /= root
    v = r.v
    v *= root
    return dict(tau=tau, i=i0 + i1 * np.sin(omega1 * tau), i_s=np.sin(r.phi), i_r=v / root, v=v,
                phi=r.phi, mean_v=0.0, n_rec=r.params["n_rec"], n_avg=0, n_tr=0, gamma=gamma)


def trace_physical(i_c_mA: float, c_pF: float, i0_mA: float, *, law: str = "constant",
                   r_normal: float, r_subgap: float | None = None,
                   v_gap_mV: float | None = None, v_depth_mV: float | None = None,
                   f_rf_GHz: float | None = None, i_rf_mA: float = 0.0, h: float = 0.05,
                   method: Method = "rk4", t_rec: float = 100.0, t_avg: float | None = None,
                   t_tr: float = 0.0, span_unit: str = "plasma", start: str = "given",
                   phi0: float = 0.0, v0_mV: float = 0.0, seed: int | None = None,
                   every: int = 1, time_unit: str = "s", voltage_unit: str = "mV",
                   current_unit: str = "mA", mode: Mode = "accurate",
                   progress: Progress = None, temperature_K: float = 0.0) -> Result:
    """Time trace of a junction in physical units, with the currents through
    its branches.

    i_c_mA: critical current Ic in mA, > 0.
    c_pF: capacitance C in pF, > 0.
    law: the resistance law, 'constant' (r_normal), 'piecewise' (r_subgap
        below the gap voltage, r_normal above) or 'continuous' (a logistic
        rise of width v_depth_mV at the gap).
    r_normal: normal resistance in Ohm, > 0.
    r_subgap: subgap resistance in Ohm (piecewise and continuous laws).
    v_gap_mV: gap voltage in mV, >= 0 (piecewise and continuous laws).
    v_depth_mV: width of the rise at the gap in mV (continuous law).
    i0_mA: the dc bias current in mA.
    f_rf_GHz: rf frequency in GHz, >= 0; None: no rf drive.
    i_rf_mA: rf amplitude in mA (with f_rf_GHz).
    h: mesh length in span_unit, > 0.
    method: the integrator, 'rk4', 'adams3', 'adams4', 'am5' or 'am6' (or 0 to 4).
    t_rec: the recording in span_unit (whole mesh steps).
    t_avg: None, or an averaging window in span_unit: the run then goes on to
        the end of t_tr + t_avg (a window ending before the recording is
        stretched to its end) and mean_v is the mean voltage over it. With
        rf, a window that is not whole rf periods warns
        (jjsim.IncommensurateWarning): the mean keeps part of the oscillation.
    t_tr: the transient before the window in span_unit (0 without t_avg).
    span_unit: the unit of h and the time spans: 'plasma' (1/omega_p, the
        model's own), 'characteristic' (1/omega_c of r_normal), 's', 'ns' or
        'ps'. Spans are rounded to whole mesh steps in 1/omega_p, and
        ``params`` holds them in 1/omega_p whatever the unit given.
    start: 'given' (from phi0, v0_mV) or 'random' (the programs' random
        phase and voltage value, read as mV, drawn from ``seed``).
    phi0: starting phase in rad (given start).
    v0_mV: starting voltage in mV (given start).
    seed: seed of a random start, 0 to 2**32 - 1; None draws one, which
        ``params`` records.
    every: one sample in ``every`` mesh steps, >= 1.
    time_unit: unit of the times returned: 's', 'plasma' (1/omega_p) or
        'characteristic' (1/omega_c).
    voltage_unit: unit of the voltages returned: 'mV', 'plasma' (v, in units
        of the plasma voltage) or 'characteristic' (Ic R_normal, constant law).
    current_unit: unit of the currents returned: 'mA' or 'Ic'.
    mode: 'accurate' (whole step counts, the integrator's error alone, CODATA's
        constants) or 'faithful' (the programs' bookkeeping, bit for bit); see
        the module's text.
    progress: None (silent), True (a progress bar, tqdm's in a notebook) or a
        callable given the fraction done, from 0 to 1, at most four times a
        second and 1.0 at the end.
    temperature_K: the Johnson noise of the shunt at this temperature in K,
        >= 0 (accurate mode, constant law, no t_avg; 0: none, the noiseless
        run bit for bit). The run is then trace_normalized's with gamma =
        2 e k T / (hbar Ic) (BAOAB, ``method`` unused); ``seed`` seeds the
        noise too (and a random start), and ``params`` records it and
        gamma. i_c is then what the supercurrent and the resistive current
        leave of the bias: the noise current of the shunt is not in it.

    Returns a Result with the arrays t (time_unit), i (the bias), phi and
    phi_mod (rad), v (voltage_unit), i_s, i_r and i_c (the supercurrent,
    resistive and capacitive currents, current_unit) and mean_v (a number
    in voltage_unit, or None without t_avg). Accurate: the start at t = 0,
    every ``every``-th step and the end of the recording, each with the
    currents of its state. Faithful: the program's rows. ``params`` holds
    the arguments (spans in 1/omega_p), the start drawn, n_rec, n_avg, n_tr
    (mesh steps) and the quantities of physical_params.
    """
    e = _entries(i_c_mA, c_pF, law, r_normal, r_subgap, v_gap_mV, v_depth_mV, i0_mA, f_rf_GHz,
                 i_rf_mA)
    accurate = _accurate(mode)
    derived = _derived(e, accurate, locals())
    h, t_rec, t_avg, t_tr = _in_plasma_units(span_unit, derived, h=h, t_rec=t_rec, t_avg=t_avg,
                                             t_tr=t_tr)
    request = _trace_request(h, method, mode, t_rec, t_avg, t_tr, every)
    averaging = request.averaging
    h, t_rec, t_avg, t_tr = (request.integration.h, request.t_rec, request.t_avg,
                             request.t_tr)
    every = request.every
    temperature_K = _temperature(temperature_K, accurate, law)
    if temperature_K and averaging:
        _refuse("t_avg", "None with temperature_K (iv_physical gives the mean voltage at a "
                "temperature)", t_avg)
    # With noise the seed seeds it, and a random start too when there is one.
    random, noise_seed = start == "random", seed
    phi0, v0_mV, seed = _trajectory_start(start, phi0, v0_mV,
                                          seed if random or not temperature_K else None, "v0_mV")
    if temperature_K and not random:
        seed = _seed(noise_seed)
    v0 = v0_mV / derived["v_plasma"]
    v_scale = _voltage_scale(_choice("voltage_unit", voltage_unit, _VOLTAGE_UNIT), derived, law)
    i_scale = e["i_c"] if _choice("current_unit", current_unit, _CURRENT_UNIT) == "mA" else 1.0
    unit = _choice("time_unit", time_unit, _TIME_UNIT)
    t_scale = {"s": 1.0 / derived["omega_p"], "plasma": 1.0,
               "characteristic": math.sqrt(derived["beta_c_normal"])}[unit]
    if temperature_K:
        d = _noisy_physical_trace(derived, e, request, phi0, v0, seed, temperature_K, progress)
    else:
        d = _engine.physical_trace(e, accurate, (phi0, v0), request, _progress(progress))
    params = dict(i_c_mA=i_c_mA, c_pF=c_pF, i0_mA=i0_mA, law=law, r_normal=r_normal,
                  r_subgap=r_subgap, v_gap_mV=v_gap_mV, v_depth_mV=v_depth_mV, f_rf_GHz=f_rf_GHz,
                  i_rf_mA=i_rf_mA, h=h, method=method, t_rec=t_rec, t_avg=t_avg if averaging
                  else None, t_tr=t_tr, start=start, phi0=phi0, v0_mV=v0_mV, seed=seed,
                  every=every, time_unit=time_unit,
                  voltage_unit=voltage_unit, current_unit=current_unit, mode=mode,
                  n_rec=d["n_rec"], n_avg=d["n_avg"], n_tr=d["n_tr"], **derived)
    if averaging and e["rf_on"] and derived["i1"]:
        # The window the engine averaged over (a window ending before the
        # recording is stretched to its end), in the model's plasma units.
        rf_periods.warn(rf_periods.window_advice(
            d["n_avg"], h, derived["omega1"],
            fix="h = 2 pi/(Omega1 M) and t_avg = C 2 pi/Omega1 in the plasma units, Omega1 = "
                "omega_rf/omega_p, or the same in span_unit"))
    if temperature_K:
        # The noise has no bound: finite values only, as the noisy runs check.
        params.update(method="baoab", temperature_K=temperature_K, gamma=d["gamma"])
        _stable(h, "rk4", "sqrt(BetaC)", d["phi"], d["v"])
    else:
        _stable(h, method, "sqrt(BetaC)", d["phi"], bounded=(d["v"], d["mean_v"]),
                bound=_voltage_bound(e["damping_scale"], derived["i0"] or 0.0,
                                     derived["i1"] or 0.0, v0))
    # The arrays are the engine's, scaled in place: a long trace is held once.
    t, i, i_s, i_r, v = d.pop("tau"), d.pop("i"), d.pop("i_s"), d.pop("i_r"), d.pop("v")
    i_c = np.subtract(i, i_r)
    i_c -= i_s
    for array, scale in ((t, t_scale), (v, v_scale), (i, i_scale), (i_s, i_scale),
                         (i_r, i_scale), (i_c, i_scale)):
        if scale != 1.0:
            array *= scale
    return Result("trace_physical", params, t=t, i=i, phi=d["phi"],
                  phi_mod=np.fmod(d["phi"], TWO_PI), v=v, i_s=i_s, i_r=i_r, i_c=i_c,
                  mean_v=d["mean_v"] * v_scale if averaging else None)
