"""Ctrl-C in the long routes: a SIGINT half a second into a sparse
cluster() or a read_pairs(), once the route holds the memory of its long
stage, raises KeyboardInterrupt soon after, once the route has let go of
that memory; so does one in a bootstrap() and one during the writing of a
large tree, and upgma-tree's bootstrap ends with the signal. Each route runs in a process of its own,
whose resident memory is the route's alone. The bound on how soon is
generous, since this is behaviour, not speed: the routes ask every tenth
of a second."""

import json
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
import tracemalloc

import numpy as np
import pytest

import runs
import upgma

SIGNAL_AFTER = 0.5
STOPPED_WITHIN = 2.0
MIB = 1 << 20


def stop_latency(call):
    """Seconds from a SIGINT sent SIGNAL_AFTER seconds into call() to the
    KeyboardInterrupt it raised."""
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(SIGNAL_AFTER, send)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
        stopped = time.monotonic()
    finally:
        timer.cancel()
        timer.join()
    assert sent, "the call ended before the signal"
    return stopped - sent[0]

# The child: makes its input, then runs the route with a SIGINT sent half
# a second in, once the route has grown by at least LEAST_GROWTH bytes, and
# prints the seconds from the signal to the
# KeyboardInterrupt, and how much more resident memory the process held
# when the signal came and after the interrupt than before the call.
INTERRUPTED = textwrap.dedent(
    """
    import gc, json, os, signal, sys, threading, time
    import numpy as np
    import scipy.sparse
    import upgma

    def resident_bytes():
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024

    def sparse_cluster():
        n, k = 1_000_000, 8
        first = np.repeat(np.arange(n - k), k)
        second = first + np.tile(np.arange(1, k + 1), n - k)
        values = np.random.default_rng(29).random(first.size).astype(np.float32)
        X = scipy.sparse.coo_array((values, (first, second)), shape=(n, n))
        return lambda: upgma.cluster(X, "dis", cutoff=1.0)

    def endless_pairs():
        # An endless stream through a named pipe, written at a bounded rate
        # so that the pairs read stay few.
        fifo = sys.argv[2]
        os.mkfifo(fifo)

        def write():
            chunk = b"".join(b"t%d t%d 0.5\\n" % (i, i + 1) for i in range(20000))
            try:
                with open(fifo, "wb") as out:
                    while True:
                        out.write(chunk)
                        out.flush()
                        time.sleep(0.01)
            except BrokenPipeError:
                pass  # the reader stopped and closed its end

        threading.Thread(target=write, daemon=True).start()
        return lambda: upgma.read_pairs(fifo)

    call = {"sparse_cluster": sparse_cluster, "read_pairs": endless_pairs}[sys.argv[1]]()
    least_growth = int(sys.argv[3])
    gc.collect()
    before = resident_bytes()
    sent = []

    def send():
        # Half a second in, and once the route holds the memory of its
        # long stage, which a loaded machine may take longer to reach.
        time.sleep(0.5)
        deadline = time.monotonic() + 60
        while resident_bytes() - before < least_growth and time.monotonic() < deadline:
            time.sleep(0.01)
        sent.append((time.monotonic(), resident_bytes()))
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=send, daemon=True).start()
    try:
        call()
        print(json.dumps({"finished": True}))
    except KeyboardInterrupt:
        stopped = time.monotonic()
        gc.collect()
        print(json.dumps({"latency": stopped - sent[0][0], "at_signal": sent[0][1] - before,
                          "left": resident_bytes() - before}))
    """
)


def interrupted(route, fifo, least_growth):
    run = subprocess.run([sys.executable, "-c", INTERRUPTED, route, str(fifo), str(least_growth)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def assert_stopped_and_freed(route, fifo, least_growth):
    outcome = interrupted(route, fifo, least_growth)
    assert "latency" in outcome, "the call ended before the signal"
    assert outcome["latency"] < STOPPED_WITHIN, outcome
    # The route held memory when the signal came, and gave it back.
    assert outcome["at_signal"] > least_growth, outcome
    assert outcome["left"] < outcome["at_signal"] / 4, outcome


def test_a_sparse_cluster_stops_at_ctrl_c_and_frees_its_memory(tmp_path):
    assert_stopped_and_freed("sparse_cluster", tmp_path / "unused", 100 * MIB)


def test_read_pairs_stops_at_ctrl_c_and_frees_its_memory(tmp_path):
    assert_stopped_and_freed("read_pairs", tmp_path / "endless.dist", 4 * MIB)


def test_a_bootstrap_stops_at_ctrl_c():
    X = np.random.default_rng(31).normal(size=(60, 400))
    call = lambda: upgma.bootstrap(X, replicates=100_000, seed=1, threads=2)  # noqa: E731
    assert stop_latency(call) < STOPPED_WITHIN


def test_upgma_tree_ends_with_the_signal_in_a_bootstrap_and_writes_nothing(tmp_path):
    X = np.random.default_rng(31).normal(size=(60, 400))
    (tmp_path / "table.tsv").write_text("".join("\t".join(repr(float(v)) for v in row) + "\n" for row in X))
    run = subprocess.Popen(
        [runs._binary("UPGMA_TREE_BINARY"), "--observations", "--bootstrap", "100000", "--seed", "1",
         "--threads", "2", "table.tsv"],
        cwd=tmp_path, stderr=subprocess.PIPE,
        # A test runner may have left SIGINT ignored, which a child inherits.
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        time.sleep(1.0)
        assert run.poll() is None, "the bootstrap ended before the signal"
        run.send_signal(signal.SIGINT)
        status = run.wait(timeout=10 * STOPPED_WITHIN)
    finally:
        run.kill()
        run.wait()
    assert status == -signal.SIGINT, run.stderr.read()
    assert sorted(path.name for path in tmp_path.iterdir()) == ["table.tsv"]


def caterpillar(n):
    """A Result of n things, each merge joining thing 1's group with the
    next thing, made from its merges as unpickling makes it: a tree at
    hand at once, whose texts take a second or more to write."""
    merges = np.zeros(n - 1, dtype=[("keep", "<i4"), ("drop", "<i4"), ("size", "<i4"), ("value", "<f8")])
    merges["keep"] = 1
    merges["drop"] = np.arange(2, n + 1)
    merges["size"] = np.arange(2, n + 1)
    merges["value"] = np.arange(1, n)
    return upgma._restored_result(n, "dis", 0.0, "double", merges, None)


@pytest.mark.parametrize("write", [lambda result: result.newick(), lambda result: result._page(None, "caterpillar")],
                             ids=["newick", "page"])
def test_writing_a_large_tree_stops_at_ctrl_c(write):
    # Writing that ran to its end would hand its whole text to Python
    # before the interrupt is raised: Python's allocations, which
    # tracemalloc counts, tell whether it did.
    result = caterpillar(5_000_000)
    tracemalloc.start()
    try:
        size = len(write(result))
        tracemalloc.reset_peak()
        sent = []

        def send():
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        timer = threading.Timer(0.2, send)
        timer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                write(result)
            stopped = time.monotonic()
        finally:
            timer.cancel()
            timer.join()
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert sent, "the writing ended before the signal"
    assert stopped - sent[0] < STOPPED_WITHIN
    assert peak < size / 2, (peak, size)
