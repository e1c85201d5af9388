"""jjsim.plot: the series drawn, read back from the Figures, their axis
labels and units, the guides, and the defects a new user saw in the earlier
pictures."""

import math

import numpy as np
import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.collections import PathCollection, PolyCollection
from matplotlib.colors import to_rgb

from jjsim import plot
from jjsim.datafile import load


def data_lines(ax):
    """{label: (x, y)} of the labelled lines of an Axes."""
    return {line.get_label(): (np.asarray(line.get_xdata(), float), np.asarray(line.get_ydata(), float))
            for line in ax.get_lines() if not line.get_label().startswith("_")}


def guides(ax):
    """Heights of the horizontal guide lines spanning the Axes."""
    return sorted(line.get_ydata()[0] for line in ax.get_lines()
                  if line.get_label().startswith("_") and list(line.get_xdata()) == [0, 1])


def rendered(fig):
    """The renderer of FIG drawn on an Agg canvas, for the extents of its texts."""
    canvas = FigureCanvasAgg(fig)
    canvas.draw()
    return canvas.get_renderer()


def title_lines(fig):
    return fig._suptitle.get_text().split("\n")


def test_iv_normalized_draws_every_sweep_and_direction(fixture):
    f = load(fixture("ivnorm_pingpong.dat"))
    fig = plot.iv_normalized(f)
    ax = fig.axes[0]
    lines = data_lines(ax)
    assert list(lines) == ["sweep 1 up", "sweep 1 down", "sweep 2 up", "sweep 2 down"]
    for s in f.series:
        assert lines[s.label][0] == pytest.approx(s["I0"]) and lines[s.label][1] == pytest.approx(s["v"])
    styles = {line.get_label(): line.get_linestyle() for line in ax.get_lines()}
    assert styles["sweep 1 up"] == "-" and styles["sweep 1 down"] == "--"
    assert ax.get_xlabel() == "I0 / Ic"
    assert ax.get_ylabel() == "mean voltage ⟨v⟩ = ⟨V⟩ / (Ic R)"
    # Shapiro guides at n * Omega1 over the drawn voltages (0 to 1.6).
    assert guides(ax) == pytest.approx([0, 0.8, 1.6])
    legend = [text.get_text() for text in ax.get_legend().get_texts()]
    assert "Shapiro steps n·Omega1" in legend
    # Two sweeps interleave: the grid is DeltaI0 / 2.
    assert "grid 0.05 (2 interleaved sweeps of step 0.1)" in fig._suptitle.get_text()


def iv_with_plateaus(ratios, omega=0.8):
    """An ohmic IV curve v = I0 with plateaus at ratio * omega."""
    current = np.arange(0, 3, 0.01)
    voltage = current.copy()
    for ratio in ratios:
        at = ratio * omega
        voltage[np.abs(current - at) < 0.05] = at
    return current, voltage


@pytest.mark.parametrize("ratios, fractional", [
    ((1, 2), []),
    ((1, 1.5, 2), [1.2]),
    ((0.5, 1, 2.5), [0.4, 2.0]),
])
def test_fractional_steps_get_guides_only_where_the_data_show_them(ratios, fractional):
    current, voltage = iv_with_plateaus(ratios)
    fig = plot.iv_normalized(I0=current, v=voltage, BetaC=2, I1=1.2, Omega1=0.8)
    ax = fig.axes[0]
    dashed = sorted(line.get_ydata()[0] for line in ax.get_lines() if line.get_linestyle() == "--")
    assert dashed == pytest.approx(fractional)
    assert sorted(set(guides(ax)) - set(dashed)) == pytest.approx([0.8 * n for n in range(4)])


def test_no_guides_without_rf():
    current, voltage = iv_with_plateaus([])
    assert guides(plot.iv_normalized(I0=current, v=voltage, BetaC=2, I1=0, Omega1=0.8).axes[0]) == []


def test_iv_physical_units_and_voltage_axis_from_zero(fixture):
    f = load(fixture("iv_up_down.dat"))
    fig = plot.iv_physical(f)
    ax = fig.axes[0]
    assert ax.get_xlabel() == "I (mA)"
    assert ax.get_ylabel() == "mean voltage ⟨V⟩ (mV)"
    # The range in the axis' unit: the file's 0 to 4 Ic are 0 to 0.4 mA.
    assert "I from 0 to 0.4 mA, grid 0.025 mA" in " ".join(fig._suptitle.get_text().split())
    assert list(data_lines(ax)) == ["sweep 1 up", "sweep 1 down"]
    # The data are never negative but for the averaging's last digits: the
    # axis starts at their lowest value, not a margin below zero.
    assert ax.get_ylim()[0] == pytest.approx(min(0, np.nanmin(f.column("V"))))
    assert ax.get_ylim()[0] > -1e-3
    assert guides(ax) == []  # no rf
    # The legend's texts fit inside its frame.
    renderer = rendered(fig)
    legend = ax.get_legend()
    frame = legend.get_frame().get_window_extent(renderer)
    for text in legend.get_texts():
        box = text.get_window_extent(renderer)
        assert frame.x0 <= box.x0 and box.x1 <= frame.x1


def test_trace_panels_labels_and_currents_off_the_frame(fixture):
    f = load(fixture("trace_rf.dat"))
    fig = plot.trace(f)
    voltage, phase, currents = fig.axes[:3]
    assert voltage.get_ylabel() == "V (mV)"
    assert phase.get_ylabel() == "φ mod 2π (rad)" and phase.get_ylim() == (0, plot.TWO_PI)
    assert currents.get_ylabel() == "I / Ic"  # printed currents are i * I_norm, I_norm = 1
    assert currents.get_xlabel().startswith("ω_p t")
    lines = data_lines(currents)
    assert list(lines) == ["bias  I0 + I1 sin(Omega1 t)", "supercurrent  Ic sin φ", "resistive  V / R",
                           "capacitive  C dV/dt"]
    data = f.series[0]
    assert lines["supercurrent  Ic sin φ"][1] == pytest.approx(data["is"])
    low, high = currents.get_ylim()
    drawn = np.concatenate([y for _, y in lines.values()])
    assert low < drawn.min() - 0.05 * (high - low) / 1.2 and high > drawn.max()
    assert "step number 9.62087" in title_lines(fig)[-1]


def test_stroboscopic_section_points(fixture):
    f = load(fixture("strobe_chaotic.dat"))
    ax = plot.stroboscopic_section(f).axes[0]
    points = [c for c in ax.collections if isinstance(c, PathCollection)][0].get_offsets()
    np.testing.assert_allclose(points, np.column_stack([f.column("phi_mod"), f.column("v")]))
    assert ax.get_xlim() == (0, plot.TWO_PI)
    assert ax.get_xlabel() == "φ mod 2π (rad)"
    assert ax.get_ylabel() == "v = V / (Ic R), sampled once per rf period"


def samples(current, values):
    return np.full(len(values), current), np.asarray(values, float)


def test_bifurcation_marks_currents_still_in_their_transient():
    rng = np.random.default_rng(1)
    period_two = np.tile([-0.6, -0.8], 32)
    settling = period_two.copy()
    settling[:16] += rng.uniform(-0.3, 0.3, 16)  # a transient dying out
    chaos = rng.uniform(-0.9, 0.2, 64)
    parts = [samples(0.10, period_two), samples(0.11, settling), samples(0.12, chaos)]
    current = np.concatenate([p[0] for p in parts])
    voltage = np.concatenate([p[1] for p in parts])
    fig = plot.bifurcation(I0=current, v=voltage, BetaC=4, I1=1.4, Omega1=0.314159)
    ax = fig.axes[0]
    dots = [c for c in ax.collections if isinstance(c, PathCollection)][0]
    assert len(dots.get_offsets()) == 192
    # Coloured by the place in each current's recording: first 0, last 1.
    assert sorted(dots.get_array())[0] == 0 and sorted(dots.get_array())[-1] == 1
    marked = data_lines(ax)
    (label, (x, _)), = marked.items()
    assert "transient" in label and list(x) == [0.11]


def test_bifurcation_of_a_file(fixture):
    f = load(fixture("scatter_two_sweeps.dat"))
    fig = plot.bifurcation(f)
    ax = fig.axes[0]
    dots = [c for c in ax.collections if isinstance(c, PathCollection)][0].get_offsets()
    assert sorted(map(tuple, dots)) == sorted(zip(f.column("I0"), f.column("v")))
    assert ax.get_xlabel() == "I0 / Ic"
    assert "grid 0.01 (2 interleaved sweeps of step 0.02)" in fig._suptitle.get_text()


def test_lyapunov_guide_over_the_sum_and_legend_clear_of_the_axis_label(fixture):
    f = load(fixture("lyap_two_sweeps.dat"))
    fig = plot.lyapunov(f)
    ax = fig.axes[0]
    lines = {line.get_label(): line for line in ax.get_lines()}
    assert {"Lyap(phi)", "Lyap(v)", "Lyap(phi) + Lyap(v)", "−1/BetaC = -0.25"} <= set(lines)
    x, y = data_lines(ax)["Lyap(phi)"]
    order = np.argsort(f.column("I0"), kind="stable")
    assert x == pytest.approx(f.column("I0")[order]) and y == pytest.approx(f.column("lyap_phi")[order])
    guide, total = lines["−1/BetaC = -0.25"], lines["Lyap(phi) + Lyap(v)"]
    assert guide.get_ydata()[0] == -0.25 and guide.get_zorder() > total.get_zorder()
    assert ax.get_xlabel() == "I0 / Ic" and ax.get_ylabel() == "Lyapunov exponent (units of ω_c)"
    renderer = rendered(fig)
    legend = ax.get_legend().get_window_extent(renderer)
    label = ax.xaxis.label.get_window_extent(renderer)
    assert not legend.overlaps(label)
    assert "grid 0.04 (2 interleaved sweeps of step 0.08)" in fig._suptitle.get_text()


def test_empty_files_draw_a_note(fixture):
    for name in ("ivnorm_no_sweeps.dat", "lyap_zero_span.dat"):
        fig = plot.draw(load(fixture(name)))
        assert any("no " in text.get_text() for text in fig.axes[0].texts)


def scan_table(path, rows):
    """A jj_ivnorm scan table over I1 with the given {I1: (I0, v)} rows."""
    lines = ["# jj_scan jj_ivnorm I1", f"# {len(rows)} values of I1, {len(rows)} runs merged, 0 missing",
             "# Header of the run at I1 = 0:", "#> # Caratteristica IV giunzione Josephson",
             "#> # Integrazione numerica via metodo di Runge-Kutta IV ordine", "#> # BetaC = 0.200000",
             "#> # I1 = 0.000000, Omega1 = 1.000000", "#> # Mesh length = 0.050000 rad",
             "#> # I0-V media-phi(0)-v(0)", "# I1-I0-V media-phi(0)-v(0)"]
    for value, (current, voltage) in rows.items():
        lines += [f"{value}\t{i:.10f}\t{v:.10f}\t0\t0" for i, v in zip(current, voltage)]
    path.write_text("\n".join(lines) + "\n")
    return path


def test_scan_map_locks_only_on_flat_steps(tmp_path):
    current = np.arange(0, 3, 0.01)
    free = np.sqrt(np.clip(current ** 2 - 1, 0, None))  # no rf: crosses n Omega1 without locking
    locked = free.copy()
    locked[(current > 1.3) & (current < 1.6)] = 1.0  # a Shapiro step n = 1
    f = load(scan_table(tmp_path / "scan.dat", {0: (current, free), 0.5: (current, locked)}))
    fig = plot.scan_map(f)
    ax = fig.axes[0]
    assert ax.get_ylabel() == "I1 / Ic" and ax.get_xlabel() == "I0 / Ic"
    assert len(title_lines(fig)) <= 2
    cells = [c for c in ax.collections if isinstance(c, PolyCollection)][0]
    colours = cells.get_facecolors()[:, :3]
    bottom = np.array([path.vertices[:, 1].min() for path in cells.get_paths()])
    full_step_one = np.all(np.isclose(colours, to_rgb(plot.STEP_COLOURS[0]), atol=1e-3), axis=1)
    # The row without rf has no full colour of a step n >= 1; the locked row
    # has it over the plateau's 29 currents.
    assert not np.any(full_step_one[bottom < 0.25])
    assert np.sum(full_step_one[bottom >= 0.25]) == 29
    # n = 0 below the critical current is locked (the supercurrent branch).
    zero = np.all(np.isclose(colours, to_rgb(plot.ZERO_STEP_COLOUR), atol=1e-3), axis=1)
    assert np.sum(zero[bottom < 0.25]) == 101


def test_scan_map_of_a_lyap_scan_with_a_missing_value(fixture):
    f = load(fixture("scan_lyap_irregular.dat"))
    fig = plot.scan_map(f)
    ax = fig.axes[0]
    assert ax.get_ylabel() == "DeltaI0 / Ic"
    assert [text.get_text() for text in ax.get_legend().get_texts()] == ["missing values (no finished run)"]
    cells = [c for c in ax.collections if isinstance(c, PolyCollection)][0]
    finite = np.concatenate([s["lyap_phi"] for s in f.series])
    assert sorted(cells.get_array()) == pytest.approx(sorted(finite[np.isfinite(finite)]))
    assert "Lyap(phi)" in fig.axes[1].get_ylabel()
    assert len(title_lines(fig)) <= 2
