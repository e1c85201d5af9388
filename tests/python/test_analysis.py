"""jjsim.analysis on synthetic data with known answers."""

import math
import os
import sys
from fractions import Fraction
from types import SimpleNamespace

import numpy as np
import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python"))

from jjsim import analysis  # noqa: E402


def staircase(currents, omega1, plateaus):
    """<v> of a made-up IV: ohmic between plateaus (ratio, low edge, high edge)."""
    v = 1.3 * currents
    for ratio, low, high in plateaus:
        inside = (currents >= low) & (currents <= high)
        v[inside] = ratio * omega1
    return v


class TestShapiroSteps:
    OMEGA1 = 0.5
    PLATEAUS = [(0, -0.3, 0.3), (1, 0.40, 0.62), (Fraction(3, 2), 0.70, 0.74), (2, 0.9, 1.05)]

    def test_staircase_edges_widths_and_fractions(self):
        i0 = np.round(np.arange(-0.3, 1.2 + 1e-9, 0.01), 10)
        v = staircase(i0, self.OMEGA1, self.PLATEAUS)
        steps = analysis.shapiro_steps(i0, v, self.OMEGA1)
        assert [s.ratio for s in steps] == [0, 1, Fraction(3, 2), 2]
        zero, one, half, two = steps
        assert zero.i_low is None  # the data start on the step: its lower edge is open
        assert zero.width is None
        for step, (_, low, high) in zip(steps[1:], self.PLATEAUS[1:]):
            assert step.resolution == pytest.approx(0.005)
            assert abs(step.i_low - low) <= step.resolution + 1e-12
            assert abs(step.i_high - high) <= step.resolution + 1e-12
            assert abs(step.width - (high - low)) <= step.width_error + 1e-12
        assert half.voltage == pytest.approx(0.75)

    def test_unsorted_noisy_data_and_a_lone_point(self):
        rng = np.random.default_rng(1)
        i0 = np.round(np.arange(0.0, 1.2, 0.01), 10)
        v = staircase(i0, self.OMEGA1, self.PLATEAUS) + rng.normal(0, 1e-5, i0.size)
        # A single point that grazes step 3/1 is no plateau.
        v[np.isclose(i0, 1.15)] = 1.5
        order = rng.permutation(i0.size)
        steps = analysis.shapiro_steps(i0[order], v[order], self.OMEGA1)
        assert [s.ratio for s in steps] == [0, 1, Fraction(3, 2), 2]
        assert all(s.max_deviation < 1e-4 for s in steps)

    def test_integer_steps_only_when_asked(self):
        i0 = np.round(np.arange(0.0, 1.2, 0.01), 10)
        v = staircase(i0, self.OMEGA1, self.PLATEAUS)
        assert [s.ratio for s in analysis.shapiro_steps(i0, v, self.OMEGA1, max_denominator=1)] == [0, 1, 2]

    def test_result_object_with_directions(self):
        i0 = np.round(np.arange(0.0, 1.2, 0.01), 10)
        v = staircase(i0, self.OMEGA1, self.PLATEAUS)
        curve = SimpleNamespace(i0=np.concatenate([i0, i0[::-1]]), v=np.concatenate([v, v[::-1]]),
                                direction=np.repeat([1, -1], i0.size), sweep=np.zeros(2 * i0.size, int),
                                params={"omega1": self.OMEGA1})
        result = analysis.steps_of(curve)
        assert [(b.direction, len(s)) for b, s in result] == [("up", 4), ("down", 4)]

    def test_a_smooth_curve_crossing_fractional_levels_is_no_step(self):
        # The overdamped junction's <v> = sqrt(I0^2 - 1) on a fine grid puts a
        # point or two near 5/4, 4/3, 3/2, 5/3, 7/4 Omega1 without any plateau.
        i0 = np.round(np.arange(1.0, 2.5, 0.0025), 10)
        v = np.sqrt(i0**2 - 1)
        assert analysis.shapiro_steps(i0, v, 1.0, max_denominator=4) == []
        # A real plateau two points wide still counts.
        v[(i0 >= 1.9) & (i0 <= 1.9025)] = 5 / 3
        (step,) = analysis.shapiro_steps(i0, v, 1.0, max_denominator=4)
        assert step.ratio == Fraction(5, 3) and step.points == 2

    def test_rejects_no_rf(self):
        with pytest.raises(ValueError):
            analysis.shapiro_steps([0, 1], [0, 1], 0.0)


def hysteresis_loop(grid, switching, retrapping):
    """Up: zero below the switching current, ohmic above; down: ohmic down
    to the retrapping current."""
    up = np.where(grid > switching, grid, 0.0)
    down_grid = grid[::-1]
    down = np.where(down_grid > retrapping, down_grid, 0.0)
    return grid, up, down_grid, down


class TestHysteresis:
    @pytest.mark.parametrize("switching, retrapping", [(1.0, 0.597), (1.0, 0.127), (0.9, 0.9)])
    def test_bracketed_currents(self, switching, retrapping):
        grid = np.round(np.arange(0.0, 1.2, 0.004), 10)
        loop = analysis.hysteresis_currents(*hysteresis_loop(grid, switching, retrapping))
        assert abs(loop.switching - switching) <= loop.switching_resolution + 1e-12
        assert abs(loop.retrapping - retrapping) <= loop.retrapping_resolution + 1e-12
        assert loop.switching_resolution == pytest.approx(0.002)
        assert loop.hysteretic == (switching - retrapping > 0.004)

    def test_never_switching(self):
        grid = np.linspace(0, 0.5, 51)
        loop = analysis.hysteresis_currents(grid, np.zeros_like(grid), grid[::-1], np.zeros_like(grid), threshold=0.01)
        assert loop.switching is None and loop.retrapping is None and not loop.hysteretic


class TestPeriod:
    def test_period_four_after_transient_warns_of_drift(self):
        orbit = np.array([0.3, -0.1, 0.25, -0.4])
        k = np.arange(400)
        x = orbit[k % 4] + 0.05 * 0.9**k  # relaxing onto the period-4 orbit
        result = analysis.sample_period(x)
        assert result.period == 4
        assert result.drifting
        np.testing.assert_allclose(np.sort(result.values), np.sort(orbit), atol=1e-9)
        settled = analysis.sample_period(orbit[k % 4])
        assert settled.period == 4 and not settled.drifting

    @pytest.mark.parametrize("period", [1, 2, 8])
    def test_periods(self, period):
        values = np.sin(np.arange(period) * 1.7 + 0.2)
        assert analysis.sample_period(np.tile(values, 20)).period == period

    def test_chaos_is_aperiodic_without_drift(self):
        x = np.empty(2000)
        x[0] = 0.3
        for k in range(1, x.size):  # the logistic map at r = 4
            x[k] = 4 * x[k - 1] * (1 - x[k - 1])
        result = analysis.sample_period(x)
        assert result.period is None and not result.drifting

    def test_slow_relaxation_toward_period_two(self):
        k = np.arange(64)
        x = np.where(k % 2, 0.65, -0.66) + 1e-3 * 0.995**k * np.where(k % 2, 1, -1)
        result = analysis.sample_period(x)
        assert result.period is None and result.drifting and result.candidate == 2

    def test_intermittent_chaos_leaving_an_unstable_orbit_is_no_transient(self):
        # Chaotic bursts, then a rest near an unstable period-2 orbit whose
        # differences grow again at the end: chaos, not a relaxation.
        k = np.arange(64)
        rng = np.random.default_rng(3)
        x = rng.uniform(-0.9, 0.15, 64)
        rest = k >= 44
        x[rest] = np.where(k[rest] % 2, -0.829, -0.6217) + 1e-5 * 1.35 ** (k[rest] - 44) * (-1) ** k[rest]
        result = analysis.sample_period(x)
        assert result.period is None and not result.drifting
        assert "drifting" not in result.describe()

    def test_bifurcation_set_per_current(self):
        i0 = np.repeat([0.1, 0.2], 40)
        v = np.concatenate([np.tile([1.0, 2.0], 20), np.full(40, 0.5)])
        periods = analysis.periods_of(SimpleNamespace(i0=i0, v=v))
        assert [(c, p.period) for c, p in periods] == [(0.1, 2), (0.2, 1)]


class TestBlockAverage:
    def test_noisy_exponent_series(self):
        rng = np.random.default_rng(7)
        blocks = 0.08 + rng.normal(0, 0.02, 40)
        estimate = analysis.block_average(blocks)
        assert estimate.error == pytest.approx(0.02 / math.sqrt(40), rel=0.3)
        assert abs(estimate.mean - 0.08) < 4 * estimate.error
        assert estimate.positive

    def test_zero_mean_is_not_significant(self):
        rng = np.random.default_rng(3)
        assert not analysis.block_average(rng.normal(0, 0.02, 40)).positive

    def test_one_block_has_no_error_bar(self):
        estimate = analysis.block_average([0.1])
        assert math.isnan(estimate.error) and not estimate.positive
        assert "no error bar" in estimate.describe()

    def test_blocks_matched_by_current(self):
        files = [SimpleNamespace(i0=np.array([0.0, 0.5]), lyap_phi=np.array([0.1 + d, -0.125]))
                 for d in (-0.01, 0.0, 0.01)]
        (c0, chaotic), (c1, locked) = analysis.lyapunov_blocks_of(files)
        assert (c0, c1) == (0.0, 0.5)
        assert chaotic.mean == pytest.approx(0.1) and chaotic.error == pytest.approx(0.01 / math.sqrt(3))
        assert locked.error == 0 and not locked.positive
