"""tools/jj_plot: the command's interface: pictures in the format of the
extension, --kind and --series, refused files (status 1, a message naming
the file, nothing written) and usage errors (status 2)."""

import shutil

import pytest

from conftest import FIXTURES

PNG = b"\x89PNG\r\n\x1a\n"


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == PNG and header[12:16] == b"IHDR"
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


@pytest.mark.parametrize("name", sorted(p.name for p in FIXTURES.glob("*.dat") if p.name != "unknown.dat"))
def test_every_fixture_draws_a_picture_of_the_fixed_size(jj_plot, tmp_path, name):
    out = tmp_path / "picture.png"
    run = jj_plot(FIXTURES / name, out)
    assert run.returncode == 0, run.stderr
    assert png_size(out) == (900, 600)
    assert run.stdout.startswith(f"{out}: ")
    assert out.stat().st_mode & 0o044  # readable by others, as any new file


@pytest.mark.parametrize("extension, magic", [(".png", PNG), (".svg", b"<?xml"), (".pdf", b"%PDF")])
def test_format_follows_the_extension(jj_plot, tmp_path, extension, magic):
    out = tmp_path / f"iv{extension}"
    assert jj_plot(FIXTURES / "iv_up_down.dat", out).returncode == 0
    assert out.read_bytes().startswith(magic)


def test_default_picture_name(jj_plot, tmp_path):
    for name, picture in (("default.dat", "default.png"), ("default.txt", "default.txt.png")):
        shutil.copy(FIXTURES / "strobe_chaotic.dat", tmp_path / name)
        assert jj_plot(tmp_path / name).returncode == 0
        assert png_size(tmp_path / picture) == (900, 600)


def test_kind_and_series(jj_plot):
    assert jj_plot("--kind", FIXTURES / "trace_rf.dat").stdout == "trace\n"
    listing = jj_plot("--series", FIXTURES / "ivnorm_pingpong.dat").stdout
    assert listing == "sweep 1 up\t16\t0\nsweep 1 down\t16\t0\nsweep 2 up\t16\t0\nsweep 2 down\t16\t0\n"
    # The interleaved sweeps of a bifurcation diagram are drawn as one.
    assert jj_plot("--series", FIXTURES / "scatter_two_sweeps.dat").stdout == "data\t36\t0\n"
    assert jj_plot("--series", FIXTURES / "scan_lyap_irregular.dat").stdout.splitlines()[0] == \
        "DeltaI0 = 0 missing\t0\t0"


def test_values_that_are_not_finite_are_reported(jj_plot, tmp_path):
    text = (FIXTURES / "iv_up_down.dat").read_text().splitlines()
    text = [line.replace("\t", "\t-nan\t", 1).split("\t-nan\t")[0] + "\t-nan" if line.startswith("0.125") else
            line.split("\t")[0] + "\tinf" if line.startswith("0.350") else line for line in text]
    (tmp_path / "bad.dat").write_text("\n".join(text) + "\n")
    run = jj_plot(tmp_path / "bad.dat")
    assert run.returncode == 0
    assert "iv, 2 series, 34 data lines, 4 with values that are not finite (left out)" in run.stdout


@pytest.mark.parametrize("content, message", [
    (None, "no such file"),
    ("", "empty file, nothing to draw"),
    ("\n  \n\t\n", "empty file, nothing to draw"),
    ((FIXTURES / "unknown.dat").read_text(), "unknown kind of file"),
    ((FIXTURES / "strobe_chaotic.dat").read_text() + (FIXTURES / "scatter_two_sweeps.dat").read_text(),
     "header lines of several kinds (strobe scatter), cannot tell which"),
])
@pytest.mark.parametrize("mode", ["draw", "--kind", "--series"])
def test_refused_files(jj_plot, tmp_path, content, message, mode):
    file = tmp_path / "refused.dat"
    out = tmp_path / "refused.png"
    if content is not None:
        file.write_text(content)
    run = jj_plot(file, out) if mode == "draw" else jj_plot(mode, file)
    assert run.returncode == 1
    assert run.stderr.startswith(f"jj_plot: {file}: {message}") and run.stderr.count("\n") == 1
    assert run.stdout == "" and not out.exists()


def test_pictures_that_are_refused(jj_plot, tmp_path):
    data = tmp_path / "self.dat"
    shutil.copy(FIXTURES / "lyap_two_sweeps.dat", data)
    run = jj_plot(data, data)
    assert run.returncode == 1 and "is the data file itself" in run.stderr
    assert data.read_bytes() == (FIXTURES / "lyap_two_sweeps.dat").read_bytes()
    run = jj_plot(data, tmp_path / "self.jpg")
    assert run.returncode == 1 and "unknown picture format '.jpg'" in run.stderr
    run = jj_plot(data, tmp_path / "no" / "folder.png")
    assert run.returncode == 1 and "cannot write the picture" in run.stderr
    assert list(tmp_path.iterdir()) == [data]


@pytest.mark.parametrize("args", [[], ["--help"], ["--kind"], ["--series", "a", "b"], ["a", "b", "c"], ["-x", "a"]])
def test_usage_errors(jj_plot, args):
    run = jj_plot(*args)
    assert run.returncode == 2 and run.stderr.startswith("usage: jj_plot FILE [OUT]")
