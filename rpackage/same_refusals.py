"""The same unfit name refused alike by every front end: as the label of a
csv matrix or of a table of observations and as a name of a pairs file,
through upgma-tree, the Python module and the R package, each refusal in
the same words, the thing named by its number and the name's bytes shown
escaped (ESC as \\x1B), never raw.
Usage: python3 same_refusals.py UPGMA_TREE R_LIBRARY; the module must be on
PYTHONPATH. Exits 77 (skipped) when the package is not installed in
R_LIBRARY, except in CI, where that fails."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

import upgma

# Thing 3 in both files: the third column of the matrix, the third name
# met in the pairs.
CASES = [
    (b"c\x1b[2J", b"the label of thing 3, 'c\\x1B[2J', holds a control character"),
    (b"c\x7f", b"the label of thing 3, 'c\\x7F', holds a control character"),
    (b"c\xff", b"the label of thing 3, 'c\\xFF', is not UTF-8 text"),
    (b"c\xc3(", b"the label of thing 3, 'c\\xC3(', is not UTF-8 text"),
]

# Each route prints "route<TAB>message" (or "accepted"), the message's
# bytes as R holds them.
R_SCRIPT = r"""
arguments <- commandArgs(TRUE)
library(upgma, lib.loc = arguments[1])
hex <- arguments[2]
name <- rawToChar(as.raw(strtoi(substring(hex, seq(1, nchar(hex), 2), seq(2, nchar(hex), 2)), 16L)))
names <- c("a", "b", name)
cells <- matrix(c(0, 1, 3, 1, 0, 2, 3, 2, 0), 3, dimnames = list(names, names))
routes <- list(
  read_matrix = function() read_matrix(arguments[3]),
  matrix = function() upgma(cells),
  observations = function() upgma(matrix(c(0, 1, 3), 3, dimnames = list(names, "x")), metric = "euclidean"),
  dist = function() upgma(as.dist(cells)),
  pairs = function() upgma(data.frame(a = c("a", "b", "a"), b = c("b", name, name), value = c(1, 2, 3)),
                           cutoff = 9),
  sparse = function() upgma(methods::as(Matrix::Matrix(cells, sparse = TRUE), "CsparseMatrix"), cutoff = 9),
  write_html = function() write_html(upgma(unname(cells)), tempfile(), labels = names))
for (route in names(routes)) {
  message <- tryCatch({ routes[[route]](); "accepted" }, error = conditionMessage)
  writeLines(paste0(route, "\t", message), useBytes = TRUE)
}
"""


def in_ci():
    return os.environ.get("CI", "") not in ("", "0", "false")


def tree_refusals(upgma_tree, folder):
    runs = {
        "upgma-tree csv": [upgma_tree, "--kind", "dis", "m.csv"],
        "upgma-tree pairs": [upgma_tree, "--format", "pairs", "--cutoff", "9", "--kind", "dis", "p.dist"],
        "upgma-tree observations": [upgma_tree, "--observations", "o.csv"],
    }
    refusals = {}
    for route, command in runs.items():
        run = subprocess.run(command, cwd=folder, capture_output=True)
        refusals[route] = run.stderr if run.returncode == 1 else b"accepted"
    return refusals


def python_refusals(name, folder):
    routes = {
        "Python read_matrix": lambda: upgma.read_matrix(folder / "m.csv", labels=True),
        "Python read_pairs": lambda: upgma.read_pairs(folder / "p.dist"),
    }
    try:
        # A str holds text only: bytes that are not UTF-8 cannot be given.
        label = name.decode("utf-8")
        tree = upgma.cluster(np.array([[0, 1, 3], [1, 0, 2], [3, 2, 0]], dtype=float))
        routes["Python newick labels"] = lambda: tree.newick(labels=["a", "b", label])
        routes["Python html labels"] = lambda: tree.html(folder / "t.html", labels=["a", "b", label])
    except UnicodeDecodeError:
        pass
    refusals = {}
    for route, call in routes.items():
        try:
            call()
            refusals[route] = b"accepted"
        except ValueError as error:
            refusals[route] = str(error).encode("utf-8", "surrogateescape")
    return refusals


def r_refusals(library, name, folder):
    # In a UTF-8 locale R keeps the bytes of a name as they are.
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    run = subprocess.run(["Rscript", "-e", R_SCRIPT, library, name.hex(), str(folder / "m.csv")],
                         capture_output=True, env=environment)
    if run.returncode != 0:
        return {"R": b"Rscript failed: " + run.stderr}
    refusals = {}
    for line in run.stdout.splitlines():
        route, _, message = line.partition(b"\t")
        refusals["R " + route.decode()] = message
    return refusals


def main():
    upgma_tree, library = sys.argv[1], sys.argv[2]
    if not (Path(library) / "upgma" / "DESCRIPTION").is_file():
        print(f"{'failed' if in_ci() else 'skipped'}: the R package upgma is not installed in {library}")
        return 1 if in_ci() else 77
    passed, failures = 0, []
    for name, refusal in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            folder = Path(scratch)
            (folder / "m.csv").write_bytes(b",a,b," + name + b"\na,0,1,3\nb,1,0,2\n" + name + b",3,2,0\n")
            (folder / "o.csv").write_bytes(b",x\na,0\nb,1\n" + name + b",3\n")
            (folder / "p.dist").write_bytes(b"a b 1\nb " + name + b" 2\na " + name + b" 3\n")
            refusals = {**tree_refusals(upgma_tree, folder), **python_refusals(name, folder),
                        **r_refusals(library, name, folder)}
        expected_routes = 3 + 2 + 7 + (2 if name.isascii() else 0)
        if len(refusals) != expected_routes:
            failures.append(f"{name!r}: answers from {sorted(refusals)}")
        for route, message in refusals.items():
            if refusal not in message:
                failures.append(f"{name!r}, {route}: {message!r}")
            elif name in message or any(byte < 0x20 and byte != 0x0A or byte == 0x7F for byte in message):
                failures.append(f"{name!r}, {route}: raw bytes in {message!r}")
            else:
                passed += 1
    for failure in failures:
        print(failure)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
