"""The default count of threads: as many as pay, never more than the CPUs
the process may use. Confined to two CPUs (as under taskset -c), a dense
run big enough for threads, a sparse run and the reading of a pairs file
have at most one thread beside the caller's."""

import os
import threading

import numpy as np
import pytest

import runs
import upgma


def test_the_default_uses_no_more_threads_than_the_cpus_the_process_may_use():
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 3:
        pytest.skip("the process may use fewer than three CPUs")
    count = 2500
    X = np.random.default_rng(29).random(count * (count - 1) // 2)
    before = len(os.listdir("/proc/self/task"))
    seen = []

    def progress(done, total):
        seen.append(len(os.listdir("/proc/self/task")))

    os.sched_setaffinity(0, allowed[:2])
    try:
        upgma.cluster(X, progress=progress)
    finally:
        os.sched_setaffinity(0, allowed)
    assert seen and max(seen) <= before + 1, (before, max(seen))

    # Where the process may use more, the default takes more.
    seen.clear()
    upgma.cluster(X, progress=progress)
    assert max(seen) > before + 1


def most_threads_beside(call):
    """The most threads that `call` had beside the caller's at once, seen
    from a watching thread of its own while the call lets go of the
    interpreter."""
    before = len(os.listdir("/proc/self/task"))
    done = threading.Event()
    most = [before]

    def watch():
        while not done.is_set():
            most[0] = max(most[0], len(os.listdir("/proc/self/task")))

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        call()
    finally:
        done.set()
        watcher.join()
    return most[0] - before - 1


def pairs_for_threads(tmp_path):
    """A sparse X of 20,000 things, ten pairs each, and a pairs file of
    some 26 MB, which is read in several slices at once."""
    runs.needs(runs.imports("scipy.sparse"), "scipy (Debian python3-scipy)")
    import scipy.sparse

    count = 20000
    rng = np.random.default_rng(29)
    a, b = rng.integers(0, count, (2, 10 * count))
    keep = a < b
    X = scipy.sparse.coo_array((rng.random(keep.sum()), (a[keep], b[keep])), shape=(count, count))
    X.sum_duplicates()
    path = tmp_path / "pairs.txt"
    with open(path, "w", encoding="ascii") as lines:
        for first in range(2000):
            lines.write("".join(f"t{first} t{second} 0.{(first + second) % 1000}\n" for second in range(first + 1, 2000)))
    return X, str(path)


def test_the_sparse_routes_use_no_more_threads_than_the_cpus_the_process_may_use(tmp_path):
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 3:
        pytest.skip("the process may use fewer than three CPUs")
    X, path = pairs_for_threads(tmp_path)
    routes = {
        "cluster with a cutoff": lambda: upgma.cluster(X, cutoff=1.0),
        "read_pairs": lambda: upgma.read_pairs(path),
    }
    for name, route in routes.items():
        os.sched_setaffinity(0, allowed[:2])
        try:
            confined = most_threads_beside(route)
        finally:
            os.sched_setaffinity(0, allowed)
        assert confined <= 1, (name, confined)
        # Where the process may use more, the default takes more.
        assert most_threads_beside(route) > 1, name
