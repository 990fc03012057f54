"""upgma.linkage side by side with fastcluster.linkage(method="average").

Both run in this one process on the same condensed distances (float64,
uniform in (0, 1), so without ties), the calls interleaved so that both
meet the same machine. Each row gives the best wall time of the whole call
for each library and their ratio against the target: at most fastcluster's
time from 1,000 things up, at most twice it for 100. A last column gives
the growth of the peak resident set over one upgma.linkage call in a fresh
process: the single-precision matrix is n * n * 4 bytes.

    /usr/bin/python3 bench/python_scale.py [BUILD_DIR]    (make bench runs it)

Settings from the environment: SIZES ("100 1000 2000 5000 10000"), ROUNDS
(timed rounds per size, 5; the best counts), MEMORY (0 skips the last column).
"""

import os
import pathlib
import subprocess
import sys
import time

import numpy as np

build_dir = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1] / "build")
sys.path.insert(0, str(build_dir / "python"))
import upgma  # noqa: E402

try:
    import fastcluster
except ImportError:
    fastcluster = None

sizes = [int(n) for n in os.environ.get("SIZES", "100 1000 2000 5000 10000").split()]
rounds = int(os.environ.get("ROUNDS", "5"))
memory = os.environ.get("MEMORY", "1") != "0"

# The peak resident set of the process's own memory (VmHWM, in KiB; unlike
# getrusage's, it does not start from the parent's peak).
PEAK_GROWTH = """
import sys
import numpy as np
sys.path.insert(0, sys.argv[2])
import upgma
def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
n = int(sys.argv[1])
distances = np.random.default_rng(n).random(n * (n - 1) // 2)
upgma.linkage(distances[:3])
before = peak()
upgma.linkage(distances)
print(peak() - before)
"""


def best_time(call, calls_per_round):
    start = time.perf_counter()
    for _ in range(calls_per_round):
        call()
    return (time.perf_counter() - start) / calls_per_round


def peak_growth_mib(n):
    done = subprocess.run(
        [sys.executable, "-c", PEAK_GROWTH, str(n), str(build_dir / "python")], capture_output=True, text=True
    )
    return int(done.stdout) / 1024 if done.returncode == 0 else float("nan")


def measure(n):
    distances = np.random.default_rng(n).random(n * (n - 1) // 2)
    # Small calls are repeated within a round, for a time above the clock's grain.
    calls = max(1, 20_000_000 // (n * n))
    ours, theirs = [], []
    upgma.linkage(distances)
    if fastcluster:
        fastcluster.linkage(distances, method="average")
    for _ in range(rounds):
        ours.append(best_time(lambda: upgma.linkage(distances), calls))
        if fastcluster:
            theirs.append(best_time(lambda: fastcluster.linkage(distances, method="average"), calls))
    return min(ours), (min(theirs) if theirs else float("nan"))


def seconds_text(seconds):
    return f"{seconds * 1e3:10.3f}" if seconds == seconds else f"{'-':>10}"


print(f"upgma.linkage and fastcluster.linkage(method='average'): {os.cpu_count()} CPUs, module {upgma.__file__}")
if not fastcluster:
    print("fastcluster is missing (Debian package python3-fastcluster): its columns stay empty")
columns = ("upgma ms", "fastcl ms", "ratio", "target", "met", "peak MiB", "n*n*4 MiB")
widths = (10, 10, 6, 6, 4, 9, 9)
print(f"{'N':>6}  " + "  ".join(f"{name:>{width}}" for name, width in zip(columns, widths)))
for n in sizes:
    ours, theirs = measure(n)
    ratio = ours / theirs
    target = 2.0 if n < 1000 else 1.0
    met = "-" if ratio != ratio else ("yes" if ratio <= target else "no")
    growth = peak_growth_mib(n) if memory else float("nan")
    print(
        f"{n:>6}  {seconds_text(ours)}  {seconds_text(theirs)}  {ratio:6.2f}  {target:6.1f}  {met:>4}  "
        f"{growth:9.1f}  {n * n * 4 / 2**20:9.1f}"
    )
print("ms: best of the rounds, the whole call (checks, conversion, merges, leaf order, linkage matrix);")
print("ratio: upgma over fastcluster; peak MiB: growth of the peak resident set over one upgma.linkage call.")
