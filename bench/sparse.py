#!/usr/bin/python3
"""upgma-tree on pairs files against Debian's mothur.

For each size: clumpy points in 5 dimensions (clumps of varied width
around random centres), the pairs within a radius chosen for about the
number of pairs asked (scipy's cKDTree), written as a pairs file
"a b distance" with four decimals. Then upgma-tree --format pairs
--cutoff RADIUS reads it, clusters and writes the merges; mothur's
cluster(column=..., name=..., method=average, cutoff=RADIUS,
precision=10000) runs on the same file where it finishes within the
time allowed. Both are timed with their peak memory (GNU time).

With --reuse the pairs files are kept and a file already written for a
size (with its radius and count beside it) is read again, not made anew:
the hundred million pairs take minutes to write.

Usage: sparse.py UPGMA_TREE [--sizes THINGS:PAIRS,...] [--mothur-seconds S]
                            [--mothur-pairs P] [--work DIR] [--markdown FILE] [--keep] [--reuse]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

DIMENSIONS = 5


def clumpy_points(count, random):
    clumps = max(1, count // 50)
    centres = random.random((clumps, DIMENSIONS))
    widths = random.uniform(0.2, 1.0, clumps) * (1.0 / clumps) ** (1.0 / DIMENSIONS)
    which = random.integers(0, clumps, count)
    return centres[which] + random.normal(size=(count, DIMENSIONS)) * widths[which, None]


def radius_for(tree, points, pairs, random):
    """The radius that gives about `pairs` pairs, from a sample of the points."""
    sample = points[random.choice(len(points), min(len(points), 4000), replace=False)]
    radius = (pairs * 2.0 / len(points) / len(points)) ** (1.0 / DIMENSIONS)
    for _ in range(6):
        found = tree.query_ball_point(sample, radius, return_length=True).mean() - 1.0
        estimate = max(found, 0.01) * len(points) / 2.0
        radius *= (pairs / estimate) ** (1.0 / DIMENSIONS)
    return float(round(radius, 4))


def write_pairs(path, points, radius):
    tree = cKDTree(points)
    with open(path, "w") as out:
        # In bands of points, so that the pairs are never all in memory.
        band = 20000
        written = 0
        for start in range(0, len(points), band):
            stop = min(len(points), start + band)
            near = tree.query_ball_point(points[start:stop], radius)
            first = np.repeat(np.arange(start, stop), [len(n) for n in near])
            second = np.concatenate([np.asarray(n, dtype=np.int64) for n in near]) if len(first) else first
            keep = second > first
            first, second = first[keep], second[keep]
            distance = np.round(np.linalg.norm(points[first] - points[second], axis=1), 4)
            keep = distance < radius
            first, second, distance = first[keep], second[keep], distance[keep]
            lines = np.char.add(np.char.add(np.char.add("t", first.astype(str)), " t"), second.astype(str))
            lines = np.char.add(np.char.add(lines, " "), np.char.mod("%.4f", distance))
            out.write("\n".join(lines.tolist()))
            if len(lines):
                out.write("\n")
            written += len(lines)
    return written


def timed(command, seconds, cwd):
    """Wall seconds and peak memory in MB of a run, or None when it failed or took too long."""
    started = time.monotonic()
    try:
        run = subprocess.run(["/usr/bin/time", "-f", "PEAK %M"] + command, cwd=cwd, capture_output=True,
                             text=True, timeout=seconds)
    except subprocess.TimeoutExpired:
        return None, "did not finish in %d s" % seconds
    wall = time.monotonic() - started
    peak = re.search(r"PEAK (\d+)", run.stderr)
    if run.returncode != 0:
        return None, "failed: " + run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "failed"
    return (wall, int(peak.group(1)) / 1024.0 if peak else float("nan")), run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("upgma_tree")
    parser.add_argument("--sizes", default="20000:1000000,100000:1000000,100000:10000000")
    parser.add_argument("--mothur-seconds", type=float, default=900)
    # mothur takes minutes on a million pairs and did not finish ten
    # million in 400 s: larger files are not given to it.
    parser.add_argument("--mothur-pairs", type=float, default=2e6)
    parser.add_argument("--work", default="build/bench-sparse")
    parser.add_argument("--markdown")
    parser.add_argument("--keep", action="store_true", help="keep the pairs files")
    parser.add_argument("--reuse", action="store_true", help="keep the pairs files and read those already written")
    arguments = parser.parse_args()
    os.makedirs(arguments.work, exist_ok=True)
    mothur = shutil.which("mothur")
    rows = []
    for size in arguments.sizes.split(","):
        things, pairs = (int(float(x)) for x in size.split(":"))
        path = os.path.join(arguments.work, "pairs-%d-%d.dist" % (things, pairs))
        names = os.path.join(arguments.work, "pairs-%d-%d.names" % (things, pairs))
        made = path + ".made"  # the radius and the pairs written, once the file is whole
        if arguments.reuse and os.path.exists(made) and os.path.exists(path):
            with open(made) as given:
                radius, written = float(given.readline()), int(given.readline())
        else:
            random = np.random.default_rng([25, things, pairs])  # each size its own points
            points = clumpy_points(things, random)
            radius = radius_for(cKDTree(points), points, pairs, random)
            written = write_pairs(path, points, radius)
            with open(made, "w") as out:
                out.write("%r\n%d\n" % (radius, written))
        if not os.path.exists(names):
            with open(names, "w") as out:
                out.write("".join("t%d\tt%d\n" % (t, t) for t in range(things)))
        print("%d things, %d pairs within %.4f (%.0f MB)" % (things, written, radius, os.path.getsize(path) / 1e6),
              flush=True)
        ours, note = timed([os.path.abspath(arguments.upgma_tree), "--format", "pairs", "--cutoff", str(radius),
                            "--merges", "merges.txt", os.path.abspath(path)], 3600, arguments.work)
        certain = re.search(r"certain height: ([^\n]*)", note or "")
        print("  upgma-tree: %s%s" % ("%.1f s, %.0f MB" % ours if ours else note,
                                      "; certain height " + certain.group(1) if certain else ""), flush=True)
        theirs, why = None, "not run"
        if mothur and written <= arguments.mothur_pairs:
            command = [mothur, "#cluster(column=%s, name=%s, method=average, cutoff=%s, precision=10000)" %
                       (os.path.abspath(path), os.path.abspath(names), radius)]
            theirs, why = timed(command, arguments.mothur_seconds, arguments.work)
            print("  mothur: %s" % ("%.1f s, %.0f MB" % theirs if theirs else why), flush=True)
        elif mothur:
            print("  mothur: not run (more pairs than --mothur-pairs)", flush=True)
        rows.append((things, written, radius, ours, theirs, why))
        if not arguments.keep and not arguments.reuse:
            os.remove(path)
            os.remove(made)
    if arguments.markdown:
        with open(arguments.markdown, "w") as out:
            out.write("| things | pairs | cutoff | upgma-tree | peak memory | bytes a pair | mothur | mothur memory | ratio |\n")
            out.write("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")
            for things, written, radius, ours, theirs, why in rows:
                out.write("| %d | %d | %.4f | %s | %s | %s | %s | %s | %s |\n" % (
                    things, written, radius, "%.1f s" % ours[0] if ours else "-", "%.0f MB" % ours[1] if ours else "-",
                    "%.1f" % (ours[1] * 2 ** 20 / written) if ours and written else "-",
                    "%.1f s" % theirs[0] if theirs else why, "%.0f MB" % theirs[1] if theirs else "-",
                    "%.1f%%" % (100.0 * ours[0] / theirs[0]) if ours and theirs else "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
