"""Builds the extension upgma._upgma from this folder's C++ files, the
clustering core in ../src/core and the file readers in ../src/io, with
../src/records and ../src/system beneath them, which pip therefore needs beside this folder: install from a
checkout of the whole repository."""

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


def project_version():
    """The one version of the program, the module and the R package:
    ../VERSION in a checkout; an sdist keeps it in its PKG-INFO."""
    if os.path.isfile(os.path.join("..", "VERSION")):
        with open(os.path.join("..", "VERSION"), encoding="ascii") as version:
            return version.read().strip()
    with open("PKG-INFO", encoding="utf-8") as info:
        for line in info:
            if line.startswith("Version:"):
                return line.split(":", 1)[1].strip()
    raise SystemExit("setup.py: no version: neither ../VERSION nor PKG-INFO says it")


# The clustering core, and the readers of upgma's files with the record
# layer beneath them.
source_dir = os.path.join("..", "src")
parts = [os.path.join(source_dir, part) for part in ("core", "io", "records", "system")]
for part in parts:
    if not os.path.isdir(part):
        raise SystemExit(f"setup.py: {part} is missing: build from a checkout of the whole repository")
cpp_files = glob.glob(os.path.join("src", "*.cpp"))
for part in parts:
    cpp_files += glob.glob(os.path.join(part, "*.cpp"))

extension = Extension(
    "upgma._upgma",
    sources=sorted(cpp_files),
    include_dirs=[source_dir, "src"] + pybind11_include(),
    language="c++",
    # The libraries' own sources may include their internal headers.
    define_macros=[("UPGMA_RECORDS_INTERNAL", None), ("UPGMA_IO_INTERNAL", None)],
    # The core's results must not depend on fused or reordered
    # floating-point operations.
    # -g0: no debugging information in the installed module.
    extra_compile_args=["-std=c++20", "-O2", "-g0", "-ffp-contract=off", "-fvisibility=hidden"],
)

setup(
    version=project_version(),
    packages=["upgma"],
    ext_modules=[extension],
    # The files compile side by side.
    options={"build_ext": {"parallel": os.cpu_count() or 1}},
)
