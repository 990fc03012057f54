"""The module installs offline into a fresh virtual environment that sees
the system's packages (for numpy), and the installed module clusters: with
`pip install --no-build-isolation ./python` from a checkout, and from the
sdist of `python -m build --no-isolation --sdist --wheel python`, which holds
every source the extension compiles and is installed from another folder.
Each build runs in a scratch copy of the repository's sources, so that the
worktree keeps no build files."""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile

import runs

SMOKE_TEST = """
import importlib.metadata, json, sys
import upgma
matrix = upgma.read_matrix(sys.argv[1])
result = upgma.cluster([[0, 2, 6, 10], [2, 0, 5, 9], [6, 5, 0, 4], [10, 9, 4, 0]], "DIS")
print(json.dumps({
    "file": upgma.__file__,
    "merges": result.merges.tolist(),
    "leaf_order": result.leaf_order.tolist(),
    "linkage": upgma.linkage([2, 6, 10, 5, 9, 4]).tolist(),
    "newick": result.newick(list("abcd")),
    "read": [matrix.dtype.name, list(matrix.shape), float(matrix[0, 1])],
    "version": [importlib.metadata.version("upgma"), upgma.__version__],
}))
"""


PYTHON = os.environ.get("UPGMA_PYTHON", sys.executable)
# Nothing of the build tree: the module must come from the installation.
ENVIRONMENT = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
ENVIRONMENT.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")


def copy_of_checkout(folder):
    """python/ (its link cpp -> ../src kept), src/ and VERSION, as a checkout
    has them."""
    leftovers = shutil.ignore_patterns("build", "dist", "*.egg-info", "__pycache__")
    shutil.copytree(runs.SOURCE_DIR / "python", folder / "python", symlinks=True, ignore=leftovers)
    shutil.copytree(runs.SOURCE_DIR / "src", folder / "src")
    shutil.copy(runs.SOURCE_DIR / "VERSION", folder / "VERSION")
    return folder


def run(arguments, cwd):
    done = subprocess.run(arguments, cwd=cwd, env=ENVIRONMENT, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def fresh_venv(folder):
    run([PYTHON, "-m", "venv", "--system-site-packages", str(folder)], cwd=folder.parent)
    return str(folder / "bin" / "python")


def check_installed_module(venv_python, venv):
    example = str(runs.EXAMPLES / "eurodist" / "MATRIX.DAT")
    seen = json.loads(run([venv_python, "-c", SMOKE_TEST, example], cwd=venv))
    assert seen["file"].startswith(str(venv / "lib"))
    assert seen["merges"] == [[1, 2, 2, 2.0], [3, 4, 2, 4.0], [1, 3, 4, 7.5]]
    assert seen["leaf_order"] == [1, 2, 3, 4]
    assert seen["linkage"] == [[0, 1, 2, 2], [2, 3, 4, 2], [4, 5, 7.5, 4]]
    assert seen["newick"] == "((a:1,b:1):2.75,(c:2,d:2):1.75);\n"
    assert seen["read"] == ["float32", [21, 21], 3313.0]
    # The one version of the program, the module and the R package.
    version = (runs.SOURCE_DIR / "VERSION").read_text().strip()
    assert seen["version"] == [version, version]


def test_pip_installs_the_module_offline_from_a_checkout(tmp_path):
    checkout = copy_of_checkout(tmp_path / "checkout")
    venv_python = fresh_venv(tmp_path / "venv")
    run([venv_python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "./python"], cwd=checkout)
    check_installed_module(venv_python, tmp_path / "venv")


def compiled_sources(tmp_path):
    """The glue's files and the parts of src/ that the R package takes
    from the one list of the libraries' sources (its own reader of the
    list, tools/take_sources.sh), by their paths in the sdist."""
    package = tmp_path / "rpackage"
    shutil.copytree(runs.SOURCE_DIR / "rpackage" / "tools", package / "tools")
    shutil.copy(runs.SOURCE_DIR / "rpackage" / "DESCRIPTION", package)
    run(["sh", str(package / "tools" / "take_sources.sh"), str(runs.SOURCE_DIR), str(package)], cwd=tmp_path)
    taken = {f"cpp/{path.relative_to(package / 'src')}" for path in (package / "src").rglob("*")}
    glue = {f"src/{path.name}" for path in (runs.SOURCE_DIR / "python" / "src").iterdir()}
    return {name for name in taken | glue if name.endswith((".cpp", ".h"))}


def test_the_sdist_stands_alone_and_installs_offline_from_any_folder(tmp_path):
    checkout = copy_of_checkout(tmp_path / "checkout")
    before = {p.relative_to(checkout) for p in checkout.rglob("*")}
    run([PYTHON, "-m", "build", "--no-isolation", "--sdist", "--wheel", "--outdir", str(tmp_path / "dist"), "python"],
        cwd=checkout)
    # The build leaves its files in python/'s build folders only, which git
    # ignores.
    made = {p.relative_to(checkout) for p in checkout.rglob("*")} - before
    assert {p.parts[:2] for p in made} <= {("python", "build"), ("python", "upgma.egg-info")}, sorted(made)[:5]

    [sdist] = (tmp_path / "dist").glob("upgma-*.tar.gz")
    assert list((tmp_path / "dist").glob("upgma-*.whl"))
    with tarfile.open(sdist) as archive:
        top = pathlib.PurePosixPath(archive.getnames()[0]).parts[0]
        held = {str(pathlib.PurePosixPath(name).relative_to(top)) for name in archive.getnames() if name != top}
    sources = {name for name in held if name.endswith((".cpp", ".h"))}
    assert sources == compiled_sources(tmp_path)

    # From a folder with nothing of the repository beside it.
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    venv_python = fresh_venv(tmp_path / "venv")
    run([venv_python, "-m", "pip", "install", "--no-build-isolation", "--no-index", str(sdist)], cwd=elsewhere)
    check_installed_module(venv_python, tmp_path / "venv")
