"""The build of the package jjsim (pyproject.toml names this backend).

The extension jjsim._engine is the CMake target _engine of this project:
build_ext configures a CMake build of its own (the programs' tests and
benchmarks off), builds that one target and copies the module into the
package, so that the engine's sources, compiler flags and libraries are
written only in the CMakeLists. The version is the one of the file VERSION,
which CMake gives the programs' --version.

Environment:
    JJSIM_CMAKE_BUILD_DIR   an existing, configured CMake build of this
                            project to build _engine in (and reuse), in
                            place of a fresh one
    CMAKE_BUILD_PARALLEL_LEVEL  jobs of the build (default: the cores)
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent
VERSION = (ROOT / "VERSION").read_text().strip()


def _pybind11_options():
    """Where pybind11's CMake files are when pybind11 came from pip (the
    isolated build): Debian's pybind11-dev is found by CMake itself."""
    try:
        import pybind11
    except ImportError:
        return []
    return [f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]


class CMakeBuild(build_ext):
    """Builds the CMake target _engine and copies its module into place."""

    def build_extension(self, ext):
        given = os.environ.get("JJSIM_CMAKE_BUILD_DIR")
        build = Path(given).resolve() if given else Path(self.build_temp).resolve() / "cmake"
        if not given:
            build.mkdir(parents=True, exist_ok=True)
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                            "-DJJ_BUILD_TESTS=OFF", "-DJJ_BUILD_BENCH=OFF", "-DJJ_BUILD_PYTHON=ON",
                            f"-DPython3_EXECUTABLE={sys.executable}",
                            f"-DJJ_PYTHON_OUTPUT_DIR={build / 'module'}", *_pybind11_options()],
                           check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "_engine", "-j", jobs], check=True)
        module = Path((build / "jjsim_engine_path.txt").read_text().strip())
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)


class BuildPy(build_py):
    """Copies VERSION into the package: jjsim.__version__ reads it there."""

    def run(self):
        super().run()
        shutil.copyfile(ROOT / "VERSION", Path(self.build_lib) / "jjsim" / "VERSION")


setup(
    version=VERSION,
    ext_modules=[Extension("jjsim._engine", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "build_py": BuildPy},
    # Not build/: that is the CMake build of `make build`.
    options={"build": {"build_base": "build-python"}},
)
