"""The R package and the Python module on the same distances: a dist
object, the same as a full matrix (and, for whole numbers, both as
integers), and the same values as a condensed vector through Python give
the same merges, heights and leaf order bit for bit.
Usage: python3 same_as_python.py R_LIBRARY (the folder where the package
upgma is installed); the module must be on PYTHONPATH. Exits 77 (skipped)
when the package is not installed there (R CMD check skipped for want of
an R package), except in CI, where that fails."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

import upgma

# The R side reads the doubles that Python wrote and prints, for each way
# of handing them over, one line per part: the merges in SciPy's numbering
# of the linkage matrix, the heights as hexadecimal text (every bit), the
# sizes and the leaf order. Both sides take R's doubles and numpy's
# float64 in double precision.
R_SCRIPT = r"""
arguments <- commandArgs(TRUE)
library(upgma, lib.loc = arguments[1])
n <- as.integer(arguments[2])
values <- readBin(arguments[3], "double", n * (n - 1) / 2)
d <- structure(values, Size = n, class = "dist")
# The kept group first and upgma's leaf order, as Result.linkage() and
# Result.leaf_order give them.
trees <- list(dist = upgma(d, order = "sorted"), matrix = upgma(as.matrix(d), order = "sorted"))
if (all(values == round(values))) {
  whole <- structure(as.integer(values), Size = n, class = "dist")
  trees$integer_dist <- upgma(whole, order = "sorted")
  trees$integer_matrix <- upgma(as.matrix(whole), order = "sorted")
}
for (source in names(trees)) {
  tree <- trees[[source]]
  member <- ifelse(tree$merge < 0, -tree$merge - 1, n + tree$merge - 1)
  cat(source, "merge", t(member), "\n")
  cat(source, "height", sprintf("%a", tree$height), "\n")
  cat(source, "size", tree$steps$size, "\n")
  cat(source, "order", tree$order, "\n")
}
"""


def python_parts(values):
    result = upgma.cluster(values)
    z = result.linkage()
    return {
        "merge": [str(int(v)) for v in z[:, :2].ravel()],
        "height": [float(h).hex() for h in z[:, 2]],
        "size": [str(int(s)) for s in z[:, 3]],
        "order": [str(t) for t in result.leaf_order],
    }


def r_parts(lines):
    """{source: {part: [words]}}, heights as Python writes them."""
    parts = {}
    for line in lines:
        source, part, *words = line.split()
        if part == "height":
            words = [float.fromhex(word).hex() for word in words]
        parts.setdefault(source, {})[part] = words
    return parts


def in_ci():
    return os.environ.get("CI", "") not in ("", "0", "false")


def main():
    library = sys.argv[1]
    if not (Path(library) / "upgma" / "DESCRIPTION").is_file():
        print(f"{'failed' if in_ci() else 'skipped'}: the R package upgma is not installed in {library}")
        return 1 if in_ci() else 77
    generator = np.random.default_rng(22)
    cases = {
        # Distances without ties.
        "random": (60, generator.random(60 * 59 // 2) * 10),
        # Small whole numbers, which tie all over: the tie rule shows too.
        "ties": (45, generator.integers(0, 4, 45 * 44 // 2).astype(np.float64)),
    }
    passed, failures = 0, []
    with tempfile.TemporaryDirectory() as scratch:
        for name, (n, values) in cases.items():
            path = Path(scratch) / f"{name}.bin"
            values.astype("<f8").tofile(path)
            run = subprocess.run(["Rscript", "-e", R_SCRIPT, library, str(n), str(path)],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"{name}: Rscript failed: {run.stderr}")
                continue
            expected = python_parts(values)
            seen = r_parts(run.stdout.splitlines())
            if len(seen) != (4 if name == "ties" else 2):
                failures.append(f"{name}: R answered for {sorted(seen)}")
            for source, parts in seen.items():
                wrong = [part for part in expected if parts.get(part) != expected[part]]
                if wrong:
                    failures.append(f"{name}, R's upgma() on a {source}: {', '.join(wrong)} differ from Python's")
                else:
                    passed += 1
    for failure in failures:
        print(failure)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
