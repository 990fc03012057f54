"""upgma-tree's progress bar: on a terminal (a pseudo-terminal here) a run
that takes longer than the delay shows it and leaves it cleared; a short
run shows nothing, and nothing is written when standard error is a file."""

import os
import pty
import re
import subprocess

import numpy as np
import pytest

import runs


@pytest.fixture(scope="module")
def condensed(tmp_path_factory):
    folder = tmp_path_factory.mktemp("progress")
    count = 300
    np.savetxt(folder / "y.txt", np.random.default_rng(6).random(count * (count - 1) // 2))
    return folder


def run_on_terminal(folder, environment):
    """upgma-tree with its standard error on a pseudo-terminal; returns the
    exit status and every byte written there."""
    leader, follower = pty.openpty()
    done = subprocess.Popen(
        [runs._binary("UPGMA_TREE_BINARY"), "y.txt", "--newick"],
        cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=follower,
        env={**os.environ, **environment},
    )
    os.close(follower)
    written = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the other end closed
            break
        if not chunk:
            break
        written += chunk
    os.close(leader)
    return done.wait(), written.decode()


def test_a_long_run_shows_the_bar_and_clears_it(condensed):
    # "Long": longer than a delay of 0 s.
    status, written = run_on_terminal(condensed, {"UPGMA_TREE_PROGRESS_AFTER": "0"})
    assert status == 0
    bars = written.split("\r")
    assert re.fullmatch(r"upgma-tree: \[#{30}\] 100% of 299 merges, \d+\.\d s", bars[-3]), bars[-3]
    assert re.fullmatch(r"upgma-tree: \[[#.]{30}\] +\d+% of 299 merges, \d+\.\d s *", bars[1]), bars[1]
    # The last draw is written over with blanks, and the cursor put back.
    assert bars[-2] == " " * len(bars[-3]) and bars[-1] == ""


def test_a_short_run_shows_nothing(condensed):
    status, written = run_on_terminal(condensed, {"UPGMA_TREE_PROGRESS_AFTER": "60"})
    assert (status, written) == (0, "")


def test_nothing_goes_to_standard_error_that_is_not_a_terminal(condensed):
    with open(condensed / "err.txt", "w") as err:
        done = subprocess.run(
            [runs._binary("UPGMA_TREE_BINARY"), "y.txt", "--newick"], cwd=condensed, stderr=err,
            env={**os.environ, "UPGMA_TREE_PROGRESS_AFTER": "0"},
        )
    assert done.returncode == 0
    assert (condensed / "err.txt").read_text() == ""
