"""Ctrl-C in the long routes: a SIGINT half a second into a sparse
cluster(), a read_pairs() or a bootstrap() raises KeyboardInterrupt soon
after, once the route has let go of its memory; upgma-tree's bootstrap
ends with the signal. The bound on how soon is generous, since
this is behaviour, not speed: the routes ask every tenth of a second."""

import os
import signal
import subprocess
import threading
import time

import numpy as np
import pytest
import scipy.sparse

import runs
import upgma

SIGNAL_AFTER = 0.5
STOPPED_WITHIN = 2.0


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


def test_a_sparse_cluster_stops_at_ctrl_c():
    n, k = 1_000_000, 8
    first = np.repeat(np.arange(n - k), k)
    second = first + np.tile(np.arange(1, k + 1), n - k)
    values = np.random.default_rng(29).random(first.size).astype(np.float32)
    X = scipy.sparse.coo_array((values, (first, second)), shape=(n, n))
    assert stop_latency(lambda: upgma.cluster(X, "dis", cutoff=1.0)) < STOPPED_WITHIN


def test_read_pairs_stops_at_ctrl_c(tmp_path):
    # An endless stream through a named pipe, written at a bounded rate so
    # that the pairs read stay few.
    fifo = tmp_path / "endless.dist"
    os.mkfifo(fifo)
    done = threading.Event()

    def write():
        chunk = b"".join(b"t%d t%d 0.5\n" % (i, i + 1) for i in range(20000))
        try:
            with open(fifo, "wb") as out:
                while not done.is_set():
                    out.write(chunk)
                    out.flush()
                    time.sleep(0.01)
        except BrokenPipeError:
            pass  # the reader stopped and closed its end

    writer = threading.Thread(target=write)
    writer.start()
    try:
        assert stop_latency(lambda: upgma.read_pairs(fifo)) < STOPPED_WITHIN
    finally:
        done.set()
        writer.join()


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
