"""The package as a user installs it: `pip install --no-build-isolation .` of
a clean copy of the project into a fresh virtual environment, and `make
install` (cmake --install) into a prefix; each used from another folder,
without PYTHONPATH. The pip build reuses the compiled engine of the CMake
build (JJSIM_CMAKE_BUILD_DIR), so that the test costs no second compilation."""

import os
import shutil
import subprocess

import pytest

from conftest import FIXTURES, JJ_BIN, ROOT

VERSION = (ROOT / "VERSION").read_text().strip()

# Run from a folder outside the project, with PYTHONPATH unset: the package
# must come from where it was installed.
CHECK = """
import os, sys
import jjsim
assert jjsim.__file__.startswith(sys.argv[1]), jjsim.__file__
assert "jjsim._engine" not in sys.modules and "matplotlib" not in sys.modules
print(jjsim.__version__)
for name in jjsim.__all__:
    getattr(jjsim, name)
r = jjsim.iv_normalized(2.0, (0.0, 1.5, 0.5), t_avg=20, t_tr=10)
assert r.v.shape == (4,) and r.v[-1] > 0.5, r.v
fig = jjsim.plot.draw(jjsim.datafile.load(sys.argv[2]))
fig.savefig("drawn.png")
"""


def clean_env():
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    env["MPLBACKEND"] = "Agg"
    return env


@pytest.fixture(scope="module")
def engine_build():
    if not (JJ_BIN / "CMakeCache.txt").exists() or not (JJ_BIN / "jjsim_engine_path.txt").exists():
        pytest.skip(f"{JJ_BIN} is not a CMake build with the Python engine")
    if shutil.which("git") is None or not (ROOT / ".git").exists():
        pytest.skip("not a git checkout: no clean copy to install from")
    return JJ_BIN


def clean_copy(folder):
    """The project's files as a fresh clone has them (and the new ones not
    yet committed), without builds or caches."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, capture_output=True, check=True).stdout.split(b"\0")
    folder.mkdir()
    for name in filter(None, listed):
        source = ROOT / os.fsdecode(name)
        if source.is_file():
            target = folder / os.fsdecode(name)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target)
    return folder


def check_from_elsewhere(python, installed, tmp_path, env):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    done = subprocess.run([str(python), "-c", CHECK, str(installed), str(FIXTURES / "ivnorm_pingpong.dat")],
                          cwd=elsewhere, capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == VERSION
    assert (elsewhere / "drawn.png").stat().st_size > 10000


def test_pip_install_into_a_fresh_venv(engine_build, tmp_path):
    source = clean_copy(tmp_path / "source")
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    env = clean_env()
    env["JJSIM_CMAKE_BUILD_DIR"] = str(engine_build)
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                           "--no-cache-dir", "--quiet", str(source)],
                          cwd=tmp_path, capture_output=True, text=True, env=env, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    site = subprocess.run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                          capture_output=True, text=True, check=True).stdout.strip()
    check_from_elsewhere(python, site, tmp_path, clean_env())


def test_make_install_into_a_prefix(engine_build, tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(engine_build), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    bin_dir = prefix / "bin"
    for program in ("jj_ivnorm", "jj_iv", "jj_trace", "jj_strobe", "jj_scatter", "jj_lyap", "jj_bench"):
        told = subprocess.run([str(bin_dir / program), "--version"], capture_output=True, text=True)
        assert told.stdout == f"{program} {VERSION}\n"
    site = subprocess.run(["/usr/bin/python3", "-c", "import sysconfig; print(sysconfig.get_path("
                           "'purelib', 'posix_prefix', vars={'base': '.'})[2:])"],
                          capture_output=True, text=True, check=True).stdout.strip()
    installed = prefix / site
    env = clean_env()
    # The installed tools find the installed package by themselves.
    plotted = subprocess.run([str(bin_dir / "jj_plot"), str(FIXTURES / "lyap_two_sweeps.dat"),
                              str(tmp_path / "lyap.png")], capture_output=True, text=True, env=env)
    assert plotted.returncode == 0, plotted.stderr
    analyzed = subprocess.run([str(bin_dir / "jj_analyze"), str(FIXTURES / "ivnorm_pingpong.dat")],
                              capture_output=True, text=True, env=env)
    assert analyzed.returncode == 0, analyzed.stderr
    assert os.access(bin_dir / "jj_scan", os.X_OK) and os.access(bin_dir / "jj_scan_job", os.X_OK)
    env["PYTHONPATH"] = str(installed)
    check_from_elsewhere("/usr/bin/python3", str(installed), tmp_path, env)
