"""upgma.bootstrap on a Dask LocalCluster of 2 worker processes against the
same total cores used locally, on data of lung's shape (73 things x 916
features, a share missing), 10 scales x REPLICATES // 10 replicates.
Prints a Markdown row each, with the load average.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/bootstrap_dask.py [--replicates 10000] [--cores 8]
"""

import argparse
import os
import time

import numpy as np

import upgma


def load_average():
    with open("/proc/loadavg") as text:
        return " ".join(text.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replicates", type=int, default=10000, help="over all scales")
    parser.add_argument("--cores", type=int, default=8, help="in all, shared by the two workers")
    options = parser.parse_args()
    from dask.distributed import Client, LocalCluster

    rng = np.random.default_rng(35)
    X = rng.normal(size=(73, 916)) + rng.normal(size=(4, 916))[rng.integers(0, 4, 73)]
    X[rng.random(X.shape) < 0.024] = np.nan
    per_scale = options.replicates // 10
    started = time.perf_counter()
    local = upgma.bootstrap(X, replicates=per_scale, seed=1, threads=options.cores)
    local_seconds = time.perf_counter() - started
    local_load = load_average()
    half = max(1, options.cores // 2)
    with LocalCluster(n_workers=2, threads_per_worker=half, processes=True, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            client.run(lambda: None)  # the workers are up
            started = time.perf_counter()
            remote = upgma.bootstrap(X, replicates=per_scale, seed=1, client=client)
            remote_seconds = time.perf_counter() - started
    remote_load = load_average()
    same = np.array_equal(local.counts, remote.counts)
    print(f"| upgma.bootstrap, {options.cores} threads here | {local_seconds:.2f} s | 1 | {local_load} |")
    print(f"| upgma.bootstrap, LocalCluster of 2 processes x {half} threads | {remote_seconds:.2f} s | "
          f"{remote_seconds / local_seconds:.2f} | {remote_load} |")
    print(f"same counts: {same}")


if __name__ == "__main__":
    os.environ.setdefault("PYTHONDONTWRITEBYTECODE", "1")
    main()
