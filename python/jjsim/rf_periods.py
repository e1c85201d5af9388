"""Mesh lengths and spans commensurate with the rf period.

A stroboscopic section samples the same rf phase only when the mesh length h
divides the rf period T_rf = 2 pi / Omega1; a mean voltage is free of the rf
oscillation's end effects only over a whole number of rf periods. Otherwise
the sampled phase drifts by M h - T_rf per sample, and a window of a
fraction of a period tilts the plateaus by up to the oscillation's amplitude
times that fraction over the window: a zero-voltage state averages to a few
hundredths and no Shapiro step is flat.

The simulation functions choose their defaults by this module and warn, in
the words of ``mesh_advice`` and ``window_advice``, when an explicit mesh or
window is not commensurate; jjsim.analysis warns in the same words on a
result or a data file.
"""

from __future__ import annotations

import math
import warnings

__all__ = ["IncommensurateWarning", "default_mesh", "mesh_advice", "window_advice",
           "whole_cycles", "warn"]

# The suite's 2 pi (the engine's rf period uses it).
TWO_PI = 6.28318530718
# The largest default mesh length in rad (1/omega_c or 1/omega_p).
DEFAULT_MESH = 0.05
# Default spans without rf, and the least spans with it, in rad.
DEFAULT_WINDOW = 100.0
DEFAULT_TRANSIENT = 50.0
# A count of steps or periods within this relative distance of a whole
# number is whole (the rounding of h = T_rf / M and of spans stays far below).
_WHOLE = 1e-9


class IncommensurateWarning(UserWarning):
    """A mesh length or averaging window that is not commensurate with the
    rf period: sections drift, plateaus tilt."""


def rf_period(omega1: float) -> float:
    return TWO_PI / omega1


def _off_whole(x: float, precision: float = _WHOLE) -> bool:
    return abs(x - round(x)) > max(_WHOLE, precision) * max(1.0, abs(x))


def default_mesh(omega1: float, largest: float = DEFAULT_MESH) -> float:
    """The longest mesh length up to ``largest`` that divides the rf period
    (``largest`` itself without rf)."""
    if not omega1 > 0:
        return largest
    period = rf_period(omega1)
    return period / math.ceil(period / largest * (1 - _WHOLE))


def whole_cycles(span: float, omega1: float) -> int:
    """The fewest whole rf periods covering ``span`` rad (at least one)."""
    return max(1, math.ceil(span / rf_period(omega1) * (1 - _WHOLE)))


def printed_precision(h: float, omega1: float) -> float:
    """The relative uncertainty of T_rf / h from h and Omega1 printed with six
    decimals, as the data files' headers give them."""
    return 5e-7 / abs(h) + 5e-7 / abs(omega1)


def mesh_advice(h: float, omega1: float, precision: float = _WHOLE) -> str | None:
    """None when h divides the rf period (to the relative ``precision`` of
    h and Omega1); otherwise what goes wrong and the fix."""
    if not omega1 > 0:
        return None
    period = rf_period(omega1)
    steps = period / h
    if not _off_whole(steps, precision):
        return None
    fix = period / math.ceil(steps)
    return (f"h = {h:.6g} does not divide the rf period 2 pi/Omega1 = {period:.6g} "
            f"({steps:.6g} steps): the sampled rf phase drifts by {round(steps) * h - period:.3g} "
            f"per period; use h = 2 pi/(Omega1 M) with M whole, e.g. h = {fix:.10g} "
            f"(M = {math.ceil(steps)}), or leave h unset")


_WINDOW_FIX = ("cycles_avg= and h unset, or h = 2 pi/(Omega1 M) and t_avg = C 2 pi/Omega1")


def window_advice(steps: int, h: float, omega1: float, precision: float = _WHOLE,
                  fix: str = _WINDOW_FIX) -> str | None:
    """None when an averaging window of ``steps`` mesh steps of h is whole rf
    periods; otherwise what goes wrong and ``fix``, the settings that mend it
    (by default an IV function's)."""
    if not omega1 > 0:
        return None
    period = rf_period(omega1)
    cycles = steps * h / period
    if not _off_whole(cycles, precision):
        return None
    return (f"the averaging window of {steps * h:.6g} (= {cycles:.6g} rf periods of "
            f"{period:.6g}) is not whole rf periods: the mean voltage keeps part of the rf "
            f"oscillation and Shapiro steps tilt; use a window of whole periods with a mesh "
            f"that divides the period ({fix})")


def warn(*advice: str | None, stacklevel: int = 3) -> None:
    """One IncommensurateWarning joining the advice given (none: no warning)."""
    text = "; ".join(a for a in advice if a)
    if text:
        warnings.warn(text, IncommensurateWarning, stacklevel=stacklevel)
