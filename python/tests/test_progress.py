"""upgma-tree's progress bar: on a terminal (a pseudo-terminal here) a run
that takes longer than the delay shows each of its stages, reading, the
merges and writing, and leaves the bar cleared; a short run shows nothing,
and nothing is written when standard error is a file.
The module's progress callback: told at most every hundredth part of the
merges, and an exception it raises stops them; a callback that takes the
stage is told its name."""

import os
import pty
import re
import subprocess

import numpy as np
import pytest

import runs
import upgma


@pytest.fixture(scope="module")
def condensed(tmp_path_factory):
    folder = tmp_path_factory.mktemp("progress")
    count = 300
    np.savetxt(folder / "y.txt", np.random.default_rng(6).random(count * (count - 1) // 2))
    return folder


def run_on_terminal(folder, environment, matrix="y.txt", stdin=subprocess.DEVNULL):
    """upgma-tree with its standard error on a pseudo-terminal; returns the
    exit status and every byte written there."""
    leader, follower = pty.openpty()
    done = subprocess.Popen(
        [runs._binary("UPGMA_TREE_BINARY"), matrix, "--newick", "--kind", "dis"],
        cwd=folder, stdin=stdin, stdout=subprocess.DEVNULL, stderr=follower,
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


def last_draws(written):
    """The last draw of each stage, in the order of the stages."""
    draws = {}
    for piece in written.split("\r"):
        if piece.strip():
            draws[re.match(r"upgma-tree: (\w+(?: \w+)?) [\[\d]", piece).group(1)] = piece.rstrip()
    return draws


def test_a_long_run_shows_each_stage_and_clears_the_bar(condensed):
    # "Long": longer than a delay of 0 s.
    status, written = run_on_terminal(condensed, {"UPGMA_TREE_PROGRESS_AFTER": "0"})
    assert status == 0
    draws = last_draws(written)
    assert list(draws) == ["reading", "merges", "writing"], written
    size = (condensed / "y.txt").stat().st_size
    assert re.fullmatch(rf"upgma-tree: reading \[#{{30}}\] 100% of {size} bytes, \d+\.\d s", draws["reading"])
    assert re.fullmatch(r"upgma-tree: merges \[#{30}\] 100% of 299 merges, \d+\.\d s", draws["merges"])
    assert re.fullmatch(r"upgma-tree: writing \[#{30}\] 100% of 1 output, \d+\.\d s", draws["writing"])
    bars = written.split("\r")
    # The merges drawn while under way, their first draw at their first
    # hundredth part.
    assert re.search(r"\rupgma-tree: merges \[\.{30}\]   1% of 299 merges, \d+\.\d s", written), written
    # The bar is written over with blanks, and the cursor put back, before
    # each stage that follows and at the end.
    assert bars[-2] == " " * len(bars[-3]) and bars[-1] == ""
    clears = [k for k, bar in enumerate(bars) if bar and not bar.strip()]
    assert len(clears) == 3 and all(bars[k] == " " * len(bars[k - 1]) for k in clears), bars


def test_a_pipe_shows_the_bytes_read(condensed):
    cat = subprocess.Popen(["cat", "y.txt"], cwd=condensed, stdout=subprocess.PIPE)
    status, written = run_on_terminal(condensed, {"UPGMA_TREE_PROGRESS_AFTER": "0"}, "-", cat.stdout)
    cat.stdout.close()
    assert (status, cat.wait()) == (0, 0)
    size = (condensed / "y.txt").stat().st_size
    assert re.fullmatch(rf"upgma-tree: reading {size} bytes, \d+\.\d s", last_draws(written)["reading"])


def test_a_file_of_many_data_sets_shows_the_data_sets_done(condensed):
    data_set = "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n"
    (condensed / "sets.phy").write_text(data_set * 40)
    status, written = run_on_terminal(condensed, {"UPGMA_TREE_PROGRESS_AFTER": "0"}, "sets.phy")
    assert status == 0
    bars = written.split("\r")
    assert re.fullmatch(r"upgma-tree: merges \[#{30}\] 100% of 40 data sets, \d+\.\d s", bars[-3]), bars[-3]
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


def test_the_modules_callback_is_told_at_most_every_hundredth_part():
    told = []
    X = np.random.default_rng(7).random(500 * 499 // 2)
    result = upgma.cluster(X, progress=lambda done, total: told.append((done, total)))
    assert told[-1] == (499, 499)
    assert 50 <= len(told) <= 101
    assert all(total == 499 for _, total in told)
    assert [done for done, _ in told] == sorted(set(done for done, _ in told))
    np.testing.assert_array_equal(result.linkage(), upgma.cluster(X).linkage())


class Enough(Exception):
    pass


def test_an_exception_of_the_callback_stops_the_merges_and_comes_out():
    told = []

    def stop_halfway(done, total):
        told.append(done)
        if done >= total // 2:
            raise Enough(done)

    with pytest.raises(Enough):
        upgma.cluster(np.random.default_rng(8).random(300 * 299 // 2), progress=stop_halfway)
    assert told[-1] < 299
    with pytest.raises(TypeError, match="progress must be callable, not int"):
        upgma.cluster([1, 2, 3], progress=1)


def test_the_merges_in_the_callers_cells_tell_the_callback_too():
    told = []
    X = np.random.default_rng(9).random(200 * 199 // 2).astype(np.float32)
    upgma.cluster(X, copy=False, progress=lambda done, total: told.append(done))
    assert told[-1] == 199

    def stop(done, total):
        raise Enough(done)

    with pytest.raises(Enough):
        upgma.cluster(np.random.default_rng(9).random(200 * 199 // 2).astype(np.float32), copy=False, progress=stop)


def stage_taking_callbacks():
    """Two callables that take the stage, each with the list it fills."""
    named, keywords = [], []

    def by_name(done, total, stage):
        named.append((stage, done, total))

    def by_keywords(done, total, **more):
        keywords.append((more["stage"], done, total))

    return [(by_name, named), (by_keywords, keywords)]


def test_a_callback_that_takes_the_stage_is_told_its_name():
    X = np.random.default_rng(10).random((120, 4))
    pairs = 120 * 119 // 2
    for callback, told in stage_taking_callbacks():
        upgma.cluster(upgma.pdist(X), progress=callback)
        assert {stage for stage, _, _ in told} == {"merges"}
        assert told[-1] == ("merges", 119, 119)
        told.clear()
        Z = upgma.linkage(X, progress=callback)
        assert told[:2] == [("distances", 0, pairs), ("distances", pairs, pairs)], told[:3]
        assert {stage for stage, _, _ in told[2:]} == {"merges"} and told[-1] == ("merges", 119, 119)
        np.testing.assert_array_equal(Z, upgma.linkage(X))
    # A callback of two arguments is told the merges alone, as before.
    plain = []
    upgma.linkage(X, progress=lambda done, total: plain.append((done, total)))
    assert plain[-1] == (119, 119) and all(total == 119 for _, total in plain)
