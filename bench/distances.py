#!/usr/bin/python3
"""Distances between observations: upgma.pdist against SciPy's pdist, and
upgma.linkage of observations against fastcluster on SciPy's distances,
side by side in one run, the best of REPEATS; with --r-library, R's
columns too: upgma::distances against stats::dist (and vegan's vegdist
for Bray-Curtis) in one R process (bench/r_distances.R); with --memory,
the peak memory of upgma.linkage(X, precision="single") on N x 10
observations, in a process of its own.

    /usr/bin/python3 bench/distances.py BUILD [--rows 20000] [--features 50]
        [--r-rows 10000] [--repeats 3] [--r-library DIR] [--memory 70000]

BUILD is the build folder that holds the module (BUILD/python). Every
result is compared with the peer's before it is timed: the distances bit
for bit, the linkage matrices' heights within single precision.
"""

import argparse
import os
import resource
import subprocess
import sys
import time

import numpy as np


def best_of(repeats, call):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def load_average():
    return ", ".join(f"{v:.1f}" for v in os.getloadavg())


def pdist_rows(X, repeats):
    import upgma
    from scipy.spatial.distance import pdist

    rows = []
    for metric in ("euclidean", "braycurtis", "correlation"):
        theirs = pdist(X, metric)
        ours = upgma.pdist(X, metric)
        assert np.array_equal(theirs.view(np.uint64), ours.view(np.uint64)), metric
        del theirs, ours
        scipy_time = best_of(repeats, lambda: pdist(X, metric))
        ours_time = best_of(repeats, lambda: upgma.pdist(X, metric))
        single_time = best_of(repeats, lambda: upgma.pdist(X, metric, precision="single"))
        one_thread = best_of(1, lambda: upgma.pdist(X, metric, threads=1))
        rows.append((metric, scipy_time, ours_time, single_time, one_thread))
    return rows


def linkage_row(X, repeats):
    import fastcluster
    import upgma
    from scipy.spatial.distance import pdist

    theirs = fastcluster.linkage(pdist(X, "braycurtis"), "average")
    ours = upgma.linkage(X, metric="braycurtis")
    assert np.allclose(np.sort(theirs[:, 2]), np.sort(ours[:, 2]), rtol=1e-5, atol=0)
    del theirs, ours
    fastcluster_time = best_of(repeats, lambda: fastcluster.linkage(pdist(X, "braycurtis"), "average"))
    ours_time = best_of(repeats, lambda: upgma.linkage(X, metric="braycurtis"))
    return fastcluster_time, ours_time


MEMORY_CHILD = """
import resource, sys, time
import numpy as np
import upgma
n = int(sys.argv[1])
X = np.random.default_rng(1).random((n, 10))
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
Z = upgma.linkage(X, precision="single")
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(seconds, before, peak)
"""


def memory_row(build, n):
    environment = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    out = subprocess.run([sys.executable, "-c", MEMORY_CHILD, str(n)], env=environment, check=True,
                         capture_output=True, text=True).stdout.split()
    seconds, before, peak = float(out[0]), int(out[1]), int(out[2])
    cells_gib = n * (n - 1) // 2 * 4 / 2**30
    return seconds, before / 2**20, peak / 2**20, cells_gib


def r_rows(build, library, rows, features, repeats):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "r_distances.R")
    out = subprocess.run(["Rscript", script, library, str(rows), str(features), str(repeats)], check=True,
                         capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines() if line.strip()]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--rows", type=int, default=20000)
    parser.add_argument("--features", type=int, default=50)
    parser.add_argument("--r-rows", type=int, default=10000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--r-library")
    parser.add_argument("--memory", type=int, default=0, help="observations of the memory row (0: none)")
    parser.add_argument("--skip-linkage", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))

    X = np.random.default_rng(1).random((args.rows, args.features))
    X[X < 0.1] = 0  # abundances with zeros, for Bray-Curtis
    print(f"distances of {args.rows} x {args.features} observations, best of {args.repeats}, "
          f"{os.cpu_count()} CPUs, load average before: {load_average()}")
    print()
    print("| metric | SciPy pdist | upgma.pdist | ratio | single | one thread |")
    print("|---|---:|---:|---:|---:|---:|")
    for metric, scipy_time, ours_time, single_time, one_thread in pdist_rows(X, args.repeats):
        print(f"| {metric} | {scipy_time:.2f} s | {ours_time:.3f} s | {ours_time / scipy_time:.3f} | "
              f"{single_time:.3f} s | {one_thread:.2f} s |")
    if not args.skip_linkage:
        fastcluster_time, ours_time = linkage_row(X, args.repeats)
        print()
        print("| braycurtis linkage | fastcluster.linkage(pdist(X)) | upgma.linkage(X, metric) | ratio |")
        print("|---|---:|---:|---:|")
        print(f"| {args.rows} x {args.features} | {fastcluster_time:.2f} s | {ours_time:.2f} s | "
              f"{ours_time / fastcluster_time:.3f} |")
    if args.r_library:
        print()
        print(f"| R, {args.r_rows} x {args.features} | peer | peer's time | upgma::distances | ratio |")
        print("|---|---|---:|---:|---:|")
        for method, peer, peer_time, ours_time in r_rows(args.build, args.r_library, args.r_rows, args.features,
                                                         args.repeats):
            print(f"| {method} | {peer} | {float(peer_time):.2f} s | {float(ours_time):.3f} s | "
                  f"{float(ours_time) / float(peer_time):.3f} |")
    if args.memory:
        seconds, before, peak, cells = memory_row(args.build, args.memory)
        print()
        print(f"upgma.linkage of {args.memory} x 10 observations, single precision: {seconds:.1f} s, "
              f"peak resident memory {peak:.2f} GiB ({before:.2f} GiB before the call; the cells alone "
              f"{cells:.2f} GiB)")
    print()
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
