"""The default count of threads: as many as pay, never more than the CPUs
the process may use. Confined to two CPUs (as under taskset -c), a dense
run big enough for threads has at most one thread beside the caller's."""

import os

import numpy as np
import pytest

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
