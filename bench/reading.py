#!/usr/bin/python3
"""The reading table: upgma-tree from text to a tree against the merges
alone and against pandas, side by side in one run, best of REPEATS.

    /usr/bin/python3 bench/reading.py BUILD [--things 10000] [--repeats 3]
                                      [--baseline UPGMA_TREE] [--markdown FILE]

BUILD holds upgma-tree and bench/upgma_scale_driver and
bench/upgma_reading_driver (make bench-reading builds them). The inputs,
made once in BUILD/bench-reading: a condensed text of THINGS things, one
value a line with nine digits (numpy's savetxt, "%.9f"), the same cells
as float32 and as float64 for the merges alone, and the square csv of those cells
(savetxt, "%.9f", commas). Rows:

- the merges alone (the scale driver on the float32 cells, and on the
  float64 ones, the precision upgma-tree reads text in), upgma-tree's
  whole run on each text (--merges only; the condensed text in double and
  in single precision), the readers alone on all
  threads and on one, and pandas.read_csv alone on the csv;
- with --baseline (an upgma-tree built from an earlier commit), that
  binary's whole runs beside this one's on one thread, and both on small
  inputs (100 things, condensed and csv; best of 20 runs).
"""

import argparse
import os
import subprocess
import sys
import time

import numpy as np


def make_inputs(folder, things):
    """The texts and the float32 cells, made once per size."""
    os.makedirs(folder, exist_ok=True)
    names = {kind: os.path.join(folder, f"{kind}{things}.{ext}")
             for kind, ext in (("condensed", "txt"), ("cells", "f32"), ("square", "csv"))}
    names["cells64"] = os.path.join(folder, f"cells{things}.f64")
    if all(os.path.exists(path) for path in names.values()):
        return names
    count = things * (things - 1) // 2
    # k / 1e9 is the nearest double to the text "0.kkkkkkkkk", as a reader
    # makes it: the float32 and float64 cells are exactly those read.
    whole = np.random.default_rng(32).integers(1, 10**9, count)
    values = whole / 1e9
    values.astype(np.float32).tofile(names["cells"])
    values.tofile(names["cells64"])
    np.savetxt(names["condensed"], values, fmt="%.9f")
    from scipy.spatial.distance import squareform
    np.savetxt(names["square"], squareform(values), fmt="%.9f", delimiter=",")
    return names


def best_wall(command, repeats):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        taken = time.perf_counter() - start
        best = taken if best is None else min(best, taken)
    return best


def driver_seconds(command, environment=None):
    """The first number a driver prints: its best seconds."""
    done = subprocess.run(command, check=True, capture_output=True, text=True,
                          env={**os.environ, **(environment or {})})
    return float(done.stdout.split()[0])


PANDAS = """
import sys, time, pandas
start = time.perf_counter()
pandas.read_csv(sys.argv[1], header=None)
print(time.perf_counter() - start)
"""


def pandas_seconds(path, repeats):
    return min(float(subprocess.run([sys.executable, "-c", PANDAS, path], check=True, capture_output=True,
                                    text=True).stdout) for _ in range(repeats))


def tree_run(binary, path, work, *more):
    return [binary, path, "--kind", "dis", "--merges", os.path.join(work, "merges.txt"), "--quiet", *more]


def small_inputs(folder):
    """100 things, condensed and csv, as savetxt writes them."""
    values = np.random.default_rng(100).integers(1, 10**9, 100 * 99 // 2) / 1e9
    condensed = os.path.join(folder, "small.txt")
    square = os.path.join(folder, "small.csv")
    np.savetxt(condensed, values, fmt="%.9f")
    from scipy.spatial.distance import squareform
    np.savetxt(square, squareform(values), fmt="%.9f", delimiter=",")
    return {"condensed": condensed, "csv": square}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--things", type=int, default=10000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--baseline")
    parser.add_argument("--markdown")
    args = parser.parse_args()
    tree = os.path.join(args.build, "upgma-tree")
    scale = os.path.join(args.build, "bench", "upgma_scale_driver")
    reading = os.path.join(args.build, "bench", "upgma_reading_driver")
    work = os.path.join(args.build, "bench-reading")
    inputs = make_inputs(work, args.things)
    n, r = args.things, args.repeats
    load = os.getloadavg()
    rows = []

    def row(what, seconds, against=None, ratio_name=""):
        ratio = f"{seconds / against:.2f} {ratio_name}" if against else ""
        rows.append((what, f"{seconds:.3f}", ratio))
        print(f"{what:60s} {seconds:8.3f} s  {ratio}", flush=True)

    merges = driver_seconds([scale, inputs["cells"], str(n), "dis", str(r)])
    row(f"merges alone, {n} things, float32 cells (scale driver)", merges)
    # upgma-tree reads text into doubles unless told --precision single.
    doubles = driver_seconds([scale, inputs["cells64"], str(n), "dis", str(r)], {"SCALE_PRECISION": "double"})
    row(f"merges alone, {n} things, float64 cells (scale driver)", doubles)
    whole_condensed = best_wall(tree_run(tree, inputs["condensed"], work), r)
    row("upgma-tree, condensed text, whole run", whole_condensed, merges,
        f"of the float32 merges, {whole_condensed / doubles:.2f} of the float64 ones")
    single = best_wall(tree_run(tree, inputs["condensed"], work, "--precision", "single"), r)
    row("upgma-tree, condensed text, whole run, --precision single", single, merges, "of the float32 merges")
    row("  its reading alone, all threads", driver_seconds([reading, inputs["condensed"], "condensed", "0", str(r)]))
    row("  its reading alone, one thread", driver_seconds([reading, inputs["condensed"], "condensed", "1", str(r)]))
    read_csv = pandas_seconds(inputs["square"], r)
    row("pandas.read_csv(header=None), csv", read_csv)
    whole_csv = best_wall(tree_run(tree, inputs["square"], work), r)
    row("upgma-tree, csv, whole run", whole_csv, read_csv, "of pandas.read_csv")
    row("  its reading alone, all threads", driver_seconds([reading, inputs["square"], "csv", "0", str(r)]))
    row("  its reading alone, one thread", driver_seconds([reading, inputs["square"], "csv", "1", str(r)]))
    if args.baseline:
        for kind in ("condensed", "square"):
            base = best_wall(tree_run(args.baseline, inputs[kind], work, "--threads", "1"), r)
            this = best_wall(tree_run(tree, inputs[kind], work, "--threads", "1"), r)
            row(f"baseline upgma-tree, {kind}, one thread", base)
            row(f"upgma-tree, {kind}, one thread", this, base, "of the baseline")
        for kind, path in small_inputs(work).items():
            base = best_wall(tree_run(args.baseline, path, work), 20)
            this = best_wall(tree_run(tree, path, work), 20)
            row(f"baseline upgma-tree, 100 things, {kind}", base)
            row(f"upgma-tree, 100 things, {kind}", this, base, "of the baseline")
    print(f"load average before the runs: {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}, after: "
          + " ".join(f"{x:.1f}" for x in os.getloadavg()))
    if args.markdown:
        with open(args.markdown, "w") as out:
            out.write("| run | seconds | ratio |\n|---|---|---|\n")
            for what, seconds, ratio in rows:
                out.write(f"| {what.strip()} | {seconds} | {ratio} |\n")


if __name__ == "__main__":
    main()
