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

