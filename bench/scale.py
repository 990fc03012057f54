#!/usr/bin/python3
"""The scale table: the clustering core against fastcluster and SciPy.

For each N and each kind of matrix, one matrix is made and clustered by
every column of the table, each on the very same condensed distances
(the cells above the diagonal, row by row, rounded to single precision,
which is what the core stores). Only the clustering is timed: no parsing,
no distance computation. Each measurement runs in a process of its own,
so that its peak memory is its own; the best time of REPEATS runs counts.

    /usr/bin/python3 bench/scale.py DRIVER [--sizes 1000,2000] [--repeats 3]
                                    [--threads 1,2,4,0] [--large] [--r-library DIR]
                                    [--markdown FILE] [--plot FILE]

DRIVER is the core's timing program (build/bench/upgma_scale_driver).
The core has a column per thread count (0: its own choice, the column
"core"); --large adds 50,000 things, for the core alone (10 GB), and the
peers run up to --peers-up-to things. A Python clustering function is one
entry of PYTHON_LINKAGES. "core Gcells/s": the cells of the two joined
columns that the merges walk down (rows above the kept group and above the
dropped one), per second of the whole clustering. With --r-library (where
the R package upgma is installed) the table gains R's columns:
upgma::upgma, stats::hclust and fastcluster::hclust on one dist object in
one R process (bench/r_scale.R).
"""

import argparse
import math
import os
import platform
import subprocess
import sys
import tempfile

import numpy as np

# --- the matrices ------------------------------------------------------------


def random_points(n, seed):
    """Euclidean distances of n random points in 10 dimensions; above
    20,000 things row by row into float32, without the float64 vector."""
    from scipy.spatial.distance import pdist

    points = np.random.default_rng(seed).random((n, 10))
    if n <= 20000:
        return pdist(points).astype(np.float32)
    cells = np.empty(n * (n - 1) // 2, dtype=np.float32)
    start = 0
    for r in range(n - 1):
        row = np.sqrt(((points[r + 1:] - points[r]) ** 2).sum(axis=1))
        cells[start:start + row.size] = row
        start += row.size
    return cells


def small_integers(n, seed):
    """A symmetric matrix of the integers 0 to 9: ties everywhere."""
    cells = n * (n - 1) // 2
    return np.random.default_rng(seed).integers(0, 10, cells).astype(np.float32)


MATRICES = {
    "points": ("random points in 10 dimensions, Euclidean", random_points),
    "integers": ("integers 0 to 9, symmetric", small_integers),
}

# --- the columns -------------------------------------------------------------

# Each takes the condensed distances as float64 and clusters them with
# group-average linkage.
PYTHON_LINKAGES = {
    "fastcluster": "fastcluster:linkage",
    "scipy": "scipy.cluster.hierarchy:linkage",
}


def status_kib(field):
    """VmRSS (resident now) or VmHWM (its peak) of this process, in KiB."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def measure_python_linkage(name, cells_path, repeats, heights_path):
    """Run in a process of its own: prints the least seconds of `repeats`
    runs and the peak KiB beyond the input."""
    import importlib
    import time

    module_name, function_name = PYTHON_LINKAGES[name].split(":")
    linkage = getattr(importlib.import_module(module_name), function_name)
    condensed = np.fromfile(cells_path, dtype=np.float64)
    before = status_kib("VmRSS")
    least = math.inf
    for _ in range(int(repeats)):
        start = time.perf_counter()
        heights = linkage(condensed, method="average")[:, 2].astype(np.float32)
        least = min(least, time.perf_counter() - start)
    extra = status_kib("VmHWM") - before
    heights.tofile(heights_path)
    print(f"{least:.6f} {extra}")


class PythonColumn:
    def __init__(self, name):
        self.name = name

    def run(self, case, repeats):
        heights = case.path(f"{self.name}.heights")
        output = subprocess.run(
            [sys.executable, __file__, "--measure", self.name, case.path("cells.f64"), str(repeats), heights],
            check=True, capture_output=True, text=True).stdout.split()
        return float(output[0]), int(output[1]) * 1024, np.fromfile(heights, dtype=np.float32)


class CoreColumn:
    """The core's driver with a thread count (0: the core chooses), in
    single precision ("core") or in double ("double", on the float64 cells
    that the Python columns read)."""

    def __init__(self, driver, threads, precision="single"):
        self.driver, self.threads, self.precision = driver, threads, precision
        # The double column reads the peers' float64 cells, and at 50,000
        # things its square would take 20 GB: it runs where the peers run.
        self.peer = precision != "single"
        base = "core" if precision == "single" else "double"
        self.name = base if threads == 0 else f"{base} {threads}t"

    def run(self, case, repeats):
        heights = case.path(f"{self.name}.heights".replace(" ", "-"))
        cells = case.path("cells.f32" if self.precision == "single" else "cells.f64")
        output = subprocess.run(
            [self.driver, cells, str(case.n), "dis", str(repeats), heights],
            env=dict(os.environ, SCALE_THREADS=str(self.threads), SCALE_PRECISION=self.precision),
            check=True, capture_output=True, text=True).stdout.split()
        seconds, kib, cells, threads = float(output[0]), int(output[1]), float(output[3]), int(output[4])
        return seconds, kib * 1024, np.fromfile(heights, dtype=np.float32), cells, threads


PythonColumn.peer = True


class RProcess:
    """R's three columns, measured together in one R process on one dist
    object (bench/r_scale.R), once for each case."""

    names = ["R upgma", "R hclust", "R fastcluster"]

    def __init__(self, library):
        self.library = library
        self.script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "r_scale.R")
        self.case, self.seen = None, {}

    def results(self, case, repeats):
        if self.case is not case:
            output = subprocess.run(
                ["Rscript", self.script, case.path("cells.f64"), str(case.n), str(repeats), case.folder, self.library],
                check=True, capture_output=True, text=True).stdout
            self.case, self.seen = case, {}
            for name, seconds, kib in (line.split() for line in output.splitlines() if line.strip()):
                heights = np.fromfile(case.path(f"r_{name}.heights"), dtype=np.float32)
                self.seen[f"R {name}"] = (float(seconds), int(float(kib)) * 1024, heights)
        return self.seen


class RColumn:
    def __init__(self, name, process):
        self.name, self.process = name, process

    def run(self, case, repeats):
        return self.process.results(case, repeats)[self.name]


RColumn.peer = True


def columns(driver, thread_counts, r_library=None):
    table = ([CoreColumn(driver, t) for t in thread_counts] + [CoreColumn(driver, 0, "double")]
             + [PythonColumn(name) for name in PYTHON_LINKAGES])
    if r_library:
        process = RProcess(r_library)
        table += [RColumn(name, process) for name in RProcess.names]
    return table


# --- one measurement -----------------------------------------------------------


class Case:
    """One matrix on disk, as float32 for the core and float64 for Python."""

    def __init__(self, folder, matrix, n, for_peers):
        self.folder, self.matrix, self.n = folder, matrix, n
        cells = MATRICES[matrix][1](n, seed=n)
        cells.tofile(self.path("cells.f32"))
        if for_peers:
            cells.astype(np.float64).tofile(self.path("cells.f64"))

    def path(self, name):
        return os.path.join(self.folder, name)


def heights_agree(a, b):
    """Whether two runs merged at the same heights, up to float rounding:
    on distinct distances a tree is fixed by its heights in order."""
    a, b = np.sort(a), np.sort(b)
    return a.shape == b.shape and bool(np.all(np.abs(a - b) <= 1e-4 * np.maximum(np.abs(b), 1e-6)))


# --- the report ----------------------------------------------------------------


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
                 platform.processor())
    return f"{os.cpu_count()} CPUs, {model}, Python {platform.python_version()}, numpy {np.__version__}"


def growth(sizes, seconds):
    """The exponent of a power law fitted to time against N (least squares
    on the logarithms)."""
    if len(sizes) < 2:
        return float("nan")
    x, y = np.log(sizes), np.log(seconds)
    return float(np.polyfit(x, y, 1)[0])


def table_lines(results, names):
    """Markdown rows: per matrix and N, the seconds of every column, the
    core's time over fastcluster's, the column cells walked per second
    and the memory beyond the input; a dash where a column was not run."""
    memory_names = [name for name in names if name in ("core", "double") or not name.startswith("core")]
    r_ratios = "R upgma" in names
    header = (["matrix", "N"] + [f"{name} s" for name in names] + ["core / fastcluster", "core 1t / fastcluster", "double / fastcluster"]
              + (["R upgma / R fastcluster", "R upgma / R hclust"] if r_ratios else [])
              + ["core Gcells/s"] + [f"{name} MiB" for name in memory_names] + ["4N² MiB"])
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]

    def seconds(row, name):
        return f"{row[name][0]:.4f}" if name in row else "–"

    def ratio(row, name, other="fastcluster"):
        return f"{row[name][0] / row[other][0]:.2f}" if name in row and other in row else "–"

    for (matrix, n), row in results.items():
        walked = row["core"][2] / row["core"][0] / 1e9 if "core" in row else float("nan")
        r_cells = [ratio(row, "R upgma", other) for other in ("R fastcluster", "R hclust")] if r_ratios else []
        cells = ([matrix, f"{n:,}"] + [seconds(row, name) for name in names] + [ratio(row, "core"), ratio(row, "core 1t"), ratio(row, "double")]
                 + r_cells + [f"{walked:.2f}"]
                 + [f"{row[name][1] / 2**20:.1f}" if name in row else "–" for name in memory_names]
                 + [f"{4 * n * n / 2**20:.1f}"])
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def exponent_lines(results, names):
    lines = []
    for matrix in MATRICES:
        rows = [(n, row) for (kind, n), row in results.items() if kind == matrix]
        sizes = [n for n, _ in rows]
        parts = [f"{name} {growth([n for n, row in rows if name in row], [row[name][0] for _, row in rows if name in row]):.2f}"
                 for name in names]
        lines.append(f"growth exponent, {matrix}: " + ", ".join(parts))
    return lines


def plot(results, names, path):
    """Time against N on logarithmic axes, one panel per kind of matrix,
    each column's growth exponent in its label."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    figure, panels = plt.subplots(1, len(MATRICES), figsize=(10, 4.2), sharey=True)
    for axes, (matrix, (title, _)) in zip(panels, MATRICES.items()):
        rows = [(n, row) for (kind, n), row in results.items() if kind == matrix]
        sizes = [n for n, _ in rows]
        for index, name in enumerate(names):
            ran = [n for n, row in rows if name in row]
            seconds = [row[name][0] for _, row in rows if name in row]
            axes.plot(ran, seconds, marker="o", color=f"C{index}",
                      label=f"{name}: N^{growth(ran, seconds):.2f}")
        axes.set_xscale("log")
        axes.set_yscale("log")
        axes.xaxis.set_minor_locator(matplotlib.ticker.NullLocator())
        axes.set_xticks(sizes, [f"{n:,}" for n in sizes])
        axes.set_xlabel("N (things)")
        axes.set_title(title, fontsize=10)
        axes.grid(True, which="both", alpha=0.3)
        axes.legend(fontsize=9)
    panels[0].set_ylabel("clustering time (s)")
    figure.tight_layout()
    figure.savefig(path, metadata={"Date": None} if path.endswith(".svg") else None)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("driver", nargs="?")
    parser.add_argument("--sizes", default=os.environ.get("SCALE_SIZES", "1000,2000,5000,10000,20000"))
    parser.add_argument("--large", action="store_true", default=os.environ.get("SCALE_LARGE") == "1",
                        help="add N = 50,000 (the core only: 10 GB of memory)")
    parser.add_argument("--threads", default=os.environ.get("SCALE_THREAD_COUNTS", "1,2,4,0"),
                        help="thread counts of the core's columns (0: the core chooses)")
    parser.add_argument("--peers-up-to", type=int, default=20000,
                        help="the largest N on which fastcluster and SciPy run")
    parser.add_argument("--repeats", type=int, default=int(os.environ.get("SCALE_REPEATS", "3")))
    parser.add_argument("--r-library", help="where the R package upgma is installed: adds R's columns")
    parser.add_argument("--markdown")
    parser.add_argument("--plot")
    parser.add_argument("--measure", nargs=4, metavar=("NAME", "CELLS", "REPEATS", "HEIGHTS"), help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.measure:
        measure_python_linkage(*arguments.measure)
        return 0
    if not arguments.driver or not os.access(arguments.driver, os.X_OK):
        parser.error("the core's driver is not built; run 'make bench-scale'")

    sizes = [int(size) for size in arguments.sizes.split(",")] + ([50000] if arguments.large else [])
    table = columns(arguments.driver, [int(t) for t in arguments.threads.split(",")], arguments.r_library)
    names = [column.name for column in table]
    print(f"scale: {machine()}; load average {os.getloadavg()[0]:.1f} at the start")
    print(f"best of {arguments.repeats} runs in one process per column; MiB: peak memory beyond the input")
    results = {}
    failures = 0
    for matrix in MATRICES:
        for n in sizes:
            ran = [column for column in table if not column.peer or n <= arguments.peers_up_to]
            with tempfile.TemporaryDirectory(prefix="upgma-scale-") as folder:
                case = Case(folder, matrix, n, any(column.peer for column in ran))
                row = {column.name: column.run(case, arguments.repeats) for column in ran}
            results[(matrix, n)] = {name: (result[0], result[1]) + tuple(result[3:]) for name, result in row.items()}
            line = "  ".join(f"{name} {row[name][0]:8.4f} s" for name in row)
            print(f"{matrix:8} {n:6}  {line}  (load {os.getloadavg()[0]:.1f})", flush=True)
            if matrix == "points" and not all(heights_agree(row["core"][2], row[name][2]) for name in row):
                print(f"scale: the merge heights of the columns differ on {matrix}, N = {n}", file=sys.stderr)
                failures += 1
    lines = table_lines(results, names) + [""] + exponent_lines(results, names)
    print()
    print("\n".join(lines))
    if arguments.markdown:
        with open(arguments.markdown, "w") as out:
            out.write(f"{machine()}\n\n" + "\n".join(lines) + "\n")
    if arguments.plot:
        plot(results, names, arguments.plot)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
