"""Builds the extension upgma._upgma as extension.json describes it (the
sources: its glue and the parts of src/ that the list it names holds, the
list the R package reads too; the include folders and the compile
options; CMake reads them all too), with the version of ../VERSION, which the module tells as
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


def files_in(folders):
    found = []
    for folder in folders:
        if not os.path.isdir(os.path.join(here, folder)):
            raise SystemExit(f"setup.py: {folder} is missing: build from a checkout of the whole repository or an sdist")
        found += glob.glob(os.path.join(folder, "*.cpp"), root_dir=here) + glob.glob(os.path.join(folder, "*.h"), root_dir=here)
    return found


def listed_files(listing):
    """The files that the list of the libraries' sources names, by their
    paths beside it: a folder's .cpp and .h files, a single file, or
    "!file", a file a folder brought that is left out (and that an sdist
    no longer holds)."""
    if not os.path.isfile(os.path.join(here, listing)):
        raise SystemExit(f"setup.py: {listing} is missing: build from a checkout of the whole repository or an sdist")
    beside = os.path.dirname(listing)
    files = []
    with open(os.path.join(here, listing), encoding="utf-8") as lines:
        for line in lines:
            part = line.strip()
            if not part or part.startswith("#"):
                continue
            if part.startswith("!"):
                files = [name for name in files if name != os.path.join(beside, part[1:])]
            elif "/" in part:
                files.append(os.path.join(beside, part))
            else:
                files += files_in([os.path.join(beside, part)])
    return files


files = sorted(files_in(described["source_folders"]) + listed_files(described["library_sources"]))
version = project_version()
extension = Extension(
    "upgma._upgma",
    sources=[name for name in files if name.endswith(".cpp")],
    # The headers go into the sdist with the sources.
    depends=[name for name in files if name.endswith(".h")],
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
