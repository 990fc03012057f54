"""Builds the extension upgma._upgma from this folder's C++ files and the
clustering core in ../src/core, which pip therefore needs beside this
folder: install from a checkout of the whole repository."""

import glob
import os

from setuptools import Extension, setup


def pybind11_include():
    # Debian's pybind11-dev puts the headers where the compiler looks
    # anyway; python3-pybind11 (or pybind11 from an index) also tells.
    try:
        import pybind11
    except ImportError:
        return []
    return [pybind11.get_include()]


core = os.path.join("..", "src", "core")
if not os.path.isdir(core):
    raise SystemExit(f"setup.py: the clustering core is not at {core}: build from a checkout of the whole repository")

extension = Extension(
    "upgma._upgma",
    sources=sorted(glob.glob(os.path.join("src", "*.cpp")) + glob.glob(os.path.join(core, "*.cpp"))),
    include_dirs=[os.path.join("..", "src"), "src"] + pybind11_include(),
    language="c++",
    # The core's results must not depend on fused or reordered
    # floating-point operations.
    # -g0: no debugging information in the installed module.
    extra_compile_args=["-std=c++20", "-O2", "-g0", "-ffp-contract=off", "-fvisibility=hidden"],
)

setup(
    packages=["upgma"],
    ext_modules=[extension],
    # The files compile side by side.
    options={"build_ext": {"parallel": os.cpu_count() or 1}},
)
