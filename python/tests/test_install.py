"""`pip install --no-build-isolation ./python` works offline into a fresh
virtual environment that sees the system's packages (for numpy), and the
installed module clusters. The build runs in a scratch copy of the
repository's sources, so that the worktree keeps no build files."""

import json
import os
import shutil
import subprocess
import sys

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
    "version": importlib.metadata.version("upgma"),
}))
"""


def test_pip_installs_the_module_offline(tmp_path):
    leftovers = shutil.ignore_patterns("build", "*.egg-info", "__pycache__")
    shutil.copytree(runs.SOURCE_DIR / "python", tmp_path / "python", ignore=leftovers)
    shutil.copytree(runs.SOURCE_DIR / "src", tmp_path / "src")
    shutil.copy(runs.SOURCE_DIR / "VERSION", tmp_path / "VERSION")
    python = os.environ.get("UPGMA_PYTHON", sys.executable)
    subprocess.run([python, "-m", "venv", "--system-site-packages", str(tmp_path / "venv")], check=True)
    # Nothing of the build tree: the module must come from the installation.
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
    environment.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    venv_python = str(tmp_path / "venv" / "bin" / "python")
    install = subprocess.run(
        [venv_python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "./python"],
        cwd=tmp_path, env=environment, capture_output=True, text=True,
    )
    assert install.returncode == 0, install.stdout + install.stderr

    example = str(runs.EXAMPLES / "eurodist" / "MATRIX.DAT")
    smoke = subprocess.run(
        [venv_python, "-c", SMOKE_TEST, example], cwd=tmp_path / "venv", env=environment, capture_output=True, text=True
    )
    assert smoke.returncode == 0, smoke.stderr
    seen = json.loads(smoke.stdout)
    assert seen["file"].startswith(str(tmp_path / "venv" / "lib"))
    assert seen["merges"] == [[1, 2, 2, 2.0], [3, 4, 2, 4.0], [1, 3, 4, 7.5]]
    assert seen["leaf_order"] == [1, 2, 3, 4]
    assert seen["linkage"] == [[0, 1, 2, 2], [2, 3, 4, 2], [4, 5, 7.5, 4]]
    assert seen["newick"] == "((a:1,b:1):2.75,(c:2,d:2):1.75);\n"
    assert seen["read"] == ["float32", [21, 21], 3313.0]
    # The one version of the program, the module and the R package.
    assert seen["version"] == (runs.SOURCE_DIR / "VERSION").read_text().strip()
