"""Shared pieces of the Python tests: the package on the path, the Agg
backend, the data files of tests/fixtures/plot and a runner of
tools/jj_plot."""

import os
import subprocess
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))

import pytest  # noqa: E402

FIXTURES = ROOT / "tests" / "fixtures" / "plot"
JJ_PLOT = ROOT / "tools" / "jj_plot"


@pytest.fixture
def fixture():
    """The path of a data file of tests/fixtures/plot."""
    return lambda name: FIXTURES / name


@pytest.fixture
def jj_plot():
    """Runs tools/jj_plot with the given arguments; returns the finished
    process (status, standard output and error as text)."""

    def run(*args, cwd=None):
        return subprocess.run([sys.executable, str(JJ_PLOT), *map(str, args)], capture_output=True, text=True,
                              cwd=cwd, env={**os.environ, "MPLBACKEND": "Agg"})

    return run



# ---- Simulations: the compiled engine and the programs ------------------------------

JJ_BIN = Path(os.environ.get("JJ_BIN", ROOT / "build"))
# The calendar second the programs seed their random starts from, fixed by
# the preloaded library; the simulations take it as their seed.
FIXED_CLOCK = 1000000000


@pytest.fixture(scope="session")
def jjsim():
    """The package with its compiled engine; the test is skipped where the
    engine has not been built."""
    pytest.importorskip("jjsim._engine", reason="jjsim._engine is not built (make build)")
    import jjsim as package
    return package


@pytest.fixture
def run_program(tmp_path):
    """Runs build/<program> on the answers (one a line) in a scratch folder,
    with the calendar clock stopped at FIXED_CLOCK; returns the text of the
    data file it wrote (named by the first answer)."""
    clock = JJ_BIN / "tests" / "libfixed_clock.so"

    def run(program, answers):
        binary = JJ_BIN / program
        if not binary.exists() or not clock.exists():
            pytest.skip(f"{binary} or {clock} is not built")
        done = subprocess.run([str(binary)], input="\n".join(map(str, answers)) + "\n",
                              capture_output=True, text=True, cwd=tmp_path, timeout=120,
                              env={**os.environ, "JJ_FIXED_CLOCK": str(FIXED_CLOCK),
                                   "LD_PRELOAD": str(clock)})
        assert done.returncode == 0, done.stderr
        return (tmp_path / answers[0]).read_text()

    return run
