"""What the module refuses and what survives: names with a NUL,
self-similarities and heights that are not finite, labels upgma-tree
refuses, Ctrl-C during the merges, and a Result through pickle."""

import os
import pickle
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import upgma

WORKED = [[0, 2, 6, 10], [2, 0, 5, 9], [6, 5, 0, 4], [10, 9, 4, 0]]


@pytest.mark.parametrize("path", ["a\0/etc/passwd", b"a\0b", "\0"])
def test_a_name_with_a_nul_is_refused_as_open_refuses_it(tmp_path, monkeypatch, path):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a").write_text("0 1\n1 0\n")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        open(path)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        upgma.read_matrix(path)


@pytest.mark.parametrize("value", [1e39, -1e39, 3.5e38])
def test_a_self_similarity_beyond_single_precision_is_refused(value):
    with pytest.raises(ValueError, match="^self_similarity must be a finite number in single precision"):
        upgma.cluster(np.float32([1, 2, 3]), "sim", self_similarity=value)
    single = upgma.cluster(np.float32([1, 2, 3]), "sim", self_similarity=3.4e38)
    assert single.linkage()[-1, 2] == np.float32(3.4e38) - 2
    # Double precision holds it.
    assert upgma.cluster([1, 2, 3], "sim", self_similarity=value).linkage()[-1, 2] == value - 2


def test_heights_that_are_not_finite_have_no_linkage_and_no_newick():
    # The legacy rules let the infinite similarity in: the default
    # self-similarity is infinite, and so is every height.
    result = upgma.cluster([[0, 1, 2], [1, 0, 3], [np.inf, 3, 0]], "sim", limits="legacy")
    for write in (result.linkage, result.newick):
        with pytest.raises(ValueError, match="^merge 1 stands at the height inf"):
            write()
    # linkage() takes a condensed vector, as SciPy's does: its infinite
    # similarity is also the default self-similarity.
    # Its height is inf - inf: a NaN, shown without a sign.
    with pytest.raises(ValueError, match=r"^merge 1 stands at the height nan \(self_similarity inf, merge value inf\)"):
        upgma.linkage([1, np.inf, 3], kind="sim", limits="legacy")
    given = upgma.cluster([[0, 1, 2], [1, 0, 3], [np.inf, 3, 0]], "sim", limits="legacy", self_similarity=4)
    assert np.isfinite(given.linkage()).all() and "inf" not in given.newick()


@pytest.mark.parametrize(
    "labels, message",
    [
        (["a", "b\n", "c", "d"], r"^the label of thing 2, 'b\\x0A', holds a control character$"),
        (["a", "b", "c\0", "d"], r"^the label of thing 3, 'c\\x00', holds a control character$"),
        (["a", "\x7f", "c", "d"], r"^the label of thing 2, '\\x7F', holds a control character$"),
        (["", "b", "c", "d"], "^the label of thing 1 is empty$"),
        (["a", "b", "a", "d"], "^things 1 and 3 have one label: labels must tell the things apart$"),
        (["a", "b", "c", "d\te"], r"^the label of thing 4, 'd\\x09e', holds a control character$"),
    ],
)
def test_newick_refuses_the_labels_upgma_tree_refuses(labels, message):
    with pytest.raises(ValueError, match=message):
        upgma.cluster(WORKED).newick(labels)


@pytest.mark.parametrize("kind, options", [("dis", {}), ("sim", {}), ("sim", {"self_similarity": 12.5})])
def test_a_result_pickles_to_an_equal_result(kind, options):
    result = upgma.cluster(WORKED, kind, **options)
    back = pickle.loads(pickle.dumps(result))
    assert back == result and back is not result
    assert (back.n, back.kind, back.self_similarity) == (result.n, result.kind, result.self_similarity)
    np.testing.assert_array_equal(back.linkage(), result.linkage())
    np.testing.assert_array_equal(back.leaf_order, result.leaf_order)
    assert back.newick() == result.newick()
    assert back.cophenetic_correlation() == result.cophenetic_correlation()
    assert back != upgma.cluster(WORKED, "sim" if kind == "dis" else "dis")


# A Result holds its tree, never the input: its pickle grows with the
# things, not with their pairs. 2,000 things from a dense X in each
# precision; 20,000 from a chain of pairs (a dense X of 20,000 would take
# gigabytes to make), 19,999 merges all the same.
def chain_of_pairs(n):
    import scipy.sparse

    return scipy.sparse.coo_array((np.arange(1.0, n), (np.arange(n - 1), np.arange(1, n))), shape=(n, n))


@pytest.mark.parametrize("precision, bytes_a_thing", [("single", 16), ("double", 24)])
def test_a_pickled_result_grows_with_the_things_not_their_pairs(precision, bytes_a_thing):
    condensed = np.random.default_rng(5).random(2000 * 1999 // 2)
    dense = upgma.cluster(condensed, precision=precision)
    sparse = upgma.cluster(chain_of_pairs(20000), cutoff=1e6, precision=precision)
    for result in (dense, sparse):
        size = len(pickle.dumps(result))
        # The merges' bytes and a few hundred of the rest.
        assert size < bytes_a_thing * result.n + 1000, (result.n, size)
        assert pickle.loads(pickle.dumps(result)) == result


def test_the_cophenetic_correlation_is_the_inputs_though_the_caller_changes_it():
    for X in (np.random.default_rng(6).random(300 * 299 // 2), np.random.default_rng(7).random((40, 40))):
        result = upgma.cluster(X)
        expected = result.cophenetic_correlation()
        assert 0 < expected < 1
        X[...] = 0
        assert result.cophenetic_correlation() == expected
        assert pickle.loads(pickle.dumps(result)).cophenetic_correlation() == expected


# Full scans, as the legacy rules take for a -inf dissimilarity: seconds of
# merges, which a Ctrl-C after 0.2 s must end well before their end.
INTERRUPTED_RUN = textwrap.dedent(
    """
    import os, signal, threading, time
    import numpy as np
    import upgma
    x = np.random.default_rng(1).random((2500, 2500), dtype=np.float32)
    x = (x + x.T) / 2
    x[0, 1] = x[1, 0] = -np.inf
    threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    try:
        upgma.cluster(x, limits="legacy")
        print("finished")
    except KeyboardInterrupt:
        print("interrupted after", time.monotonic() - start)
    """
)


def test_ctrl_c_stops_the_merges():
    run = subprocess.run([sys.executable, "-c", INTERRUPTED_RUN], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    words = run.stdout.split()
    assert words[:2] == ["interrupted", "after"], run.stdout
    assert float(words[2]) < 0.9
