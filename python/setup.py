"""Builds the extension upgma._upgma as extension.json describes it (the
sources, the include folders and the compile options, which CMake reads
too), with the version of ../VERSION, which the module tells as
__version__. In a checkout cpp/ is a link to the repository's src/; in the
sdist it is a folder holding the sources the extension compiles, so that
the sdist stands alone."""

import glob
import json
import os

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "extension.json"), encoding="utf-8") as description:
    described = json.load(description)


def pybind11_include():
    # Debian's pybind11-dev puts the headers where the compiler looks
    # anyway; python3-pybind11 (or pybind11 from an index) also tells.
    try:
        import pybind11
    except ImportError:
        return []
    return [pybind11.get_include()]


def compile_side_by_side():
    """setuptools compiles the files of one extension one after another;
    pybind11's helper (python3-pybind11) compiles them on every core."""
    try:
        from pybind11.setup_helpers import ParallelCompile
    except ImportError:
        return
    ParallelCompile(default=os.cpu_count() or 1).install()


def project_version():
    """The one version of the program, the module and the R package:
    ../VERSION in a checkout; an sdist keeps it in its PKG-INFO."""
    checkout_version = os.path.join(here, "..", "VERSION")
    if os.path.isfile(checkout_version):
        with open(checkout_version, encoding="ascii") as version:
            return version.read().strip()
    with open(os.path.join(here, "PKG-INFO"), encoding="utf-8") as info:
        for line in info:
            if line.startswith("Version:"):
                return line.split(":", 1)[1].strip()
    raise SystemExit("setup.py: no version: neither ../VERSION nor PKG-INFO says it")


class build_ext_with_headers(build_ext):
    """The sources of the sdist: the files compiled and the headers they
    include, so that the sdist stands alone."""

    def get_source_files(self):
        return super().get_source_files() + [header for ext in self.extensions for header in ext.depends]


def files_in(folders, pattern):
    found = []
    for folder in folders:
        if not os.path.isdir(os.path.join(here, folder)):
            raise SystemExit(f"setup.py: {folder} is missing: build from a checkout of the whole repository or an sdist")
        found += glob.glob(os.path.join(folder, pattern), root_dir=here)
    left_out = {os.path.normpath(name) for name in described.get("left_out", [])}
    return sorted(name for name in found if os.path.normpath(name) not in left_out)


folders = described["source_folders"]
version = project_version()
extension = Extension(
    "upgma._upgma",
    sources=files_in(folders, "*.cpp"),
    # The headers go into the sdist with the sources.
    depends=files_in(folders, "*.h"),
    include_dirs=described["include_folders"] + pybind11_include(),
    language="c++",
    # The libraries' own sources may include their internal headers.
    define_macros=[(name, None) for name in described["definitions"]] + [("UPGMA_VERSION", f'"{version}"')],
    # -O2 -g0 in place of Python's own -g: no debugging information in the
    # installed module.
    extra_compile_args=described["compile_options"] + ["-O2", "-g0"],
)

compile_side_by_side()
setup(version=version, packages=["upgma"], ext_modules=[extension], cmdclass={"build_ext": build_ext_with_headers})
