"""A scipy.sparse X: the merges of the dense matrix it describes, the
certain height, and read_pairs."""

import re
import numpy as np
import pytest
import scipy.sparse

import upgma


def filled(matrix, cutoff, kind):
    """The dense matrix of the pairs within the cutoff, every other pair at it."""
    beyond = matrix >= cutoff if kind == "dis" else matrix <= cutoff
    dense = np.where(beyond, np.float32(cutoff), matrix).astype(np.float32)
    np.fill_diagonal(dense, 0)
    return dense, beyond


def random_symmetric(seed, count):
    rng = np.random.default_rng(seed)
    upper = np.triu(rng.integers(0, 8, size=(count, count)).astype(np.float32) / 4, 1)
    return upper + upper.T


@pytest.mark.parametrize("kind", ["dis", "sim"])
@pytest.mark.parametrize("layout", ["upper csr", "both triangles coo", "lower csc"])
def test_the_merges_of_the_filled_matrix(kind, layout):
    matrix = random_symmetric(7, 80)
    cutoff = 1.0
    dense, beyond = filled(matrix, cutoff, kind)
    given = np.where(beyond, 0, matrix)
    # The pairs within the cutoff are stored, zeros among them.
    rows, columns = np.nonzero(~beyond & ~np.eye(len(matrix), dtype=bool))
    if layout == "upper csr":
        keep = rows < columns
        X = scipy.sparse.csr_matrix((given[rows[keep], columns[keep]], (rows[keep], columns[keep])), shape=dense.shape)
    elif layout == "both triangles coo":
        X = scipy.sparse.coo_array((given[rows, columns], (rows, columns)), shape=dense.shape)
    else:
        keep = rows > columns
        X = scipy.sparse.csc_matrix((given[rows[keep], columns[keep]], (rows[keep], columns[keep])), shape=dense.shape)
    sparse = upgma.cluster(X, kind, cutoff=cutoff)
    whole = upgma.cluster(dense, kind)
    assert sparse.merges.tobytes() == whole.merges.tobytes()
    assert np.array_equal(sparse.linkage(), whole.linkage())
    assert sparse.certain_height is not None
    assert whole.certain_height is None


def test_every_pair_given_leaves_no_uncertain_height():
    matrix = random_symmetric(3, 30) + 0.5
    X = scipy.sparse.coo_array(np.triu(matrix, 1))
    assert upgma.cluster(X, "dis", cutoff=100.0).certain_height is None


def test_a_pair_given_twice_with_two_values_is_refused_with_both_entries():
    X = scipy.sparse.coo_array(([0.1, 0.2], ([0, 1], [1, 0])), shape=(3, 3))
    with pytest.raises(ValueError, match=r"^X holds the pair of things 2 and 1 \(counting things from 1\) "
                                         r"twice with two values: X\[0, 1\] = 0.1 and X\[1, 0\] = 0.2$"):
        upgma.cluster(X, "dis", cutoff=1.0)


def test_a_sparse_x_needs_a_cutoff_and_a_dense_one_takes_none():
    with pytest.raises(ValueError, match="cutoff"):
        upgma.cluster(scipy.sparse.eye(3, format="csr"), "dis")
    with pytest.raises(ValueError, match="cutoff is for a scipy.sparse X"):
        upgma.cluster(np.zeros((3, 3)), "dis", cutoff=1.0)


def test_a_cut_can_be_held_below_the_certain_height():
    X = scipy.sparse.coo_array(([0.1, 0.3], ([0, 2], [1, 3])), shape=(4, 4))
    result = upgma.cluster(X, "dis", cutoff=0.5)
    assert result.certain_height == pytest.approx(0.5)
    assert result.cut(height=0.35, certain=True).tolist() == [1, 1, 2, 2]
    with pytest.raises(ValueError, match="certain height"):
        result.cut(k=1, certain=True)
    with pytest.raises(ValueError, match="needs them all"):
        result.cophenetic_correlation()


def test_read_pairs_gives_the_matrix_and_the_names(tmp_path):
    path = tmp_path / "pairs.dist"
    path.write_text("seqA\tseqB\t0.02\n\nseqB seqC 0.03\nseqD seqA 0.04\n")
    X, names = upgma.read_pairs(path)
    assert names == ["seqA", "seqB", "seqC", "seqD"]
    assert X.shape == (4, 4)
    assert X.dtype == np.float64 and X.toarray()[3, 0] == 0.04
    single, _ = upgma.read_pairs(path, precision="single")
    assert single.dtype == np.float32 and single.toarray()[3, 0] == np.float32(0.04)
    # Each clusters in the precision of its values.
    assert upgma.cluster(X, "dis", cutoff=0.05).merges["value"].dtype == np.float64
    assert upgma.cluster(single, "dis", cutoff=0.05).merges["value"].dtype == np.float32
    result = upgma.cluster(X, "dis", cutoff=0.05)
    assert result.merges["keep"].tolist()[0] == 1 and result.merges["drop"].tolist()[0] == 2


def test_read_pairs_names_the_line_of_a_bad_value(tmp_path):
    path = tmp_path / "pairs.dist"
    path.write_text("a b 0.1\na c zero\n")
    with pytest.raises(ValueError, match=r"pairs.dist:2:5: 'zero' is not a finite number"):
        upgma.read_pairs(path)


# Values that part only beyond float32's digits: as float32 a-b and b-c tie
# and the tie rule joins b and c first; as float64 a and b come first.
# Things a to d; a-d and b-d are not stored and stand at the cutoff.
PARTING_PAIRS = {
    "dis": (5.0, [(0, 1, 1.00000000001), (1, 2, 1.00000000002), (0, 2, 3.0), (2, 3, 2.00000000003)]),
    "sim": (0.5, [(0, 1, 2.00000000002), (1, 2, 2.00000000001), (0, 2, 1.5), (2, 3, 1.8)]),
}


def same_merges(a, b):
    """Field by field, the values to the bit (a float64 row has padding)."""
    for field in ("keep", "drop", "size", "value"):
        assert a.merges[field].tobytes() == b.merges[field].tobytes(), field


def parting_matrix(kind):
    cutoff, pairs = PARTING_PAIRS[kind]
    rows, columns, values = zip(*pairs)
    X = scipy.sparse.coo_array((values, (rows, columns)), shape=(4, 4))
    dense = np.full((4, 4), cutoff)
    dense[list(rows), list(columns)] = values
    dense[list(columns), list(rows)] = values
    np.fill_diagonal(dense, 0)
    return X, dense, cutoff


@pytest.mark.parametrize("kind", ["dis", "sim"])
def test_double_precision_gives_the_dense_double_clustering_of_the_filled_matrix(kind):
    X, dense, cutoff = parting_matrix(kind)
    sparse = upgma.cluster(X, kind, cutoff=cutoff, precision="double")
    whole = upgma.cluster(dense, kind, precision="double")
    assert sparse.merges.dtype["value"] == np.float64
    same_merges(sparse, whole)
    assert np.array_equal(sparse.linkage(), whole.linkage())
    assert sparse.self_similarity == whole.self_similarity
    assert sparse.certain_height == whole.merges["value"][2]
    assert sparse.merges[["keep", "drop"]].tolist()[0] == (1, 2)
    assert upgma.cluster(X, kind, cutoff=cutoff, precision="single").merges[["keep", "drop"]].tolist()[0] == (2, 3)


def test_read_pairs_in_double_reads_each_value_as_the_nearest_double(tmp_path):
    path = tmp_path / "pairs.dist"
    path.write_text("a b 1.00000000001\nb c 1.00000000002\na c 3\nc d 2.00000000003\nd e 1e39\n")
    X, names = upgma.read_pairs(path, precision="double")
    assert names == ["a", "b", "c", "d", "e"]
    assert X.dtype == np.float64
    assert X.toarray()[[0, 1, 3], [1, 2, 4]].tolist() == [1.00000000001, 1.00000000002, 1e39]
    result = upgma.cluster(X, "dis", cutoff=5.0, precision="double")
    # Every pair absent or beyond the cutoff (d-e) at it.
    both = X.toarray() + X.toarray().T
    filled = np.where((both == 0) | (both >= 5.0), 5.0, both)
    np.fill_diagonal(filled, 0)
    same_merges(result, upgma.cluster(filled, "dis", precision="double"))


BAD_PAIRS_OPTIONS = [
    # the values, rows and columns of X, options of cluster(X, ...), message of the ValueError
    (([1.0], [0], [1]), {"cutoff": 1e39, "precision": "single"}, r"cutoff must be a finite number in single precision"),
    (([1e39], [0], [1]), {"cutoff": 1.0, "precision": "single"}, r"X\[0, 1\] is not a finite number in single"),
    # One float32, two float64 values.
    (([1.00000000001, 1.00000000002], [0, 1], [1, 0]), {"cutoff": 5.0},
     r"twice with two values: X\[0, 1\] = 1.00000000001 and X\[1, 0\] = 1.00000000002"),
    (([1.0], [0], [1]), {"cutoff": 2.0, "precision": "float64"}, r"precision must be 'single' or 'double', not 'float64'"),
]


@pytest.mark.parametrize("entries, options, message", BAD_PAIRS_OPTIONS, ids=[m for *_, m in BAD_PAIRS_OPTIONS])
def test_bad_pairs_and_options_are_refused_with_what_is_wrong(entries, options, message):
    values, rows, columns = entries
    X = scipy.sparse.coo_array((values, (rows, columns)), shape=(3, 3))
    with pytest.raises(ValueError, match=message):
        upgma.cluster(X, **options)


def test_what_single_precision_refuses_double_keeps():
    X = scipy.sparse.coo_array(([1e39], ([0], [1])), shape=(3, 3))
    assert upgma.cluster(X, cutoff=1e300).merges["value"].tolist() == [1e39, 1e300]
    twice = scipy.sparse.coo_array(([1.00000000001, 1.00000000002], ([0, 1], [1, 0])), shape=(3, 3))
    assert upgma.cluster(twice, cutoff=5.0, precision="single").merges["value"].tolist()[0] == np.float32(1)


def test_read_pairs_refuses_an_unknown_precision_and_a_value_beyond_it(tmp_path):
    path = tmp_path / "pairs.dist"
    path.write_text("a b 0.1\na c 1e39\n")
    with pytest.raises(ValueError, match=r"precision must be 'single' or 'double', not 'float'"):
        upgma.read_pairs(path, precision="float")
    with pytest.raises(ValueError, match=r"pairs.dist:2:5: '1e39' is not a finite number"):
        upgma.read_pairs(path, precision="single")


@pytest.mark.parametrize("precision", ["single", "double"])
def test_a_result_of_pairs_pickles_with_its_certain_height(precision):
    import pickle

    X, _, cutoff = parting_matrix("dis")
    result = upgma.cluster(X, "dis", cutoff=cutoff, precision=precision)
    back = pickle.loads(pickle.dumps(result))
    assert back == result
    assert back.certain_height == result.certain_height is not None
    with pytest.raises(ValueError, match="needs them all"):
        back.cophenetic_correlation()



# An element type, the value of the one pair of two things, and that value
# rounded once to float32, where float64 on its way to float32 would round
# it elsewhere: 2**62 + 2**38 + 1 to 2**62, 2**63 + 2**39 + 1 to 2**63,
# 1 + 2**-24 + 2**-60 to 1. The narrower types have no such value: their
# largest is taken.
ONE_ROUNDING = [
    (np.int8, 127, 127.0), (np.int16, 32767, 32767.0), (np.int32, 2**31 - 1, 2.0**31),
    (np.int64, 2**62 + 2**38 + 1, 2.0**62 + 2.0**39), (np.int64, -(2**62 + 2**38 + 1), -(2.0**62 + 2.0**39)),
    (np.uint8, 255, 255.0), (np.uint16, 65535, 65535.0), (np.uint32, 2**32 - 1, 2.0**32),
    (np.uint64, 2**63 + 2**39 + 1, 2.0**63 + 2.0**40),
    (np.longdouble, np.longdouble(1) + np.longdouble(2.0**-24) + np.longdouble(2.0**-60), 1 + 2.0**-23),
]


@pytest.mark.parametrize("precision", ["single", "double"])
@pytest.mark.filterwarnings("ignore::upgma.MatrixWarning")
@pytest.mark.parametrize("dtype, value, as_float32", ONE_ROUNDING,
                         ids=[f"{np.dtype(t).name} {v}" for t, v, _ in ONE_ROUNDING])
def test_every_element_type_is_rounded_once_on_the_dense_and_the_sparse_route(dtype, value, as_float32, precision):
    if dtype == np.longdouble and np.finfo(np.longdouble).nmant <= 52:
        pytest.skip("longdouble is float64 here")
    matrix = np.zeros((2, 2), dtype=dtype)
    matrix[0, 1] = matrix[1, 0] = value
    dense = upgma.cluster(matrix, "dis", precision=precision)
    X = scipy.sparse.coo_array(np.triu(matrix, 1))
    sparse = upgma.cluster(X, "dis", cutoff=2.0**65, precision=precision)
    expected = as_float32 if precision == "single" else float(np.float64(value))
    assert dense.merges["value"][0] == expected
    assert sparse.merges.tobytes() == dense.merges.tobytes()


MEMORY_RUN = """
import re, resource, sys
import scipy.sparse, upgma
shape = int(sys.argv[1])
X = scipy.sparse.coo_array(([0.5], ([0], [1])), shape=(shape, shape))
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
try:
    result = upgma.cluster(X, "dis", cutoff=1.0)
except MemoryError as error:
    print("refused", error)
else:
    grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before
    print("ran", len(result.merges), grown)
"""


def test_a_sparse_shape_is_refused_or_run_within_the_memory_it_states():
    """One pair among 10**7, 10**8 and 10**9 things under a limit of 4 GB on
    the address space: each either runs, within the bytes the loop states
    for its things, or is refused before any memory is taken, with the
    count, the bytes and what to do."""
    import resource
    import subprocess
    import sys

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))

    outcomes = {}
    for shape in (10**7, 10**8, 10**9):
        done = subprocess.run([sys.executable, "-c", MEMORY_RUN, str(shape)], capture_output=True, text=True,
                              preexec_fn=limited, timeout=300)
        assert done.returncode == 0, done.stderr
        outcomes[shape] = done.stdout.split(" ", 1)
    per_thing = None
    for shape, (outcome, text) in outcomes.items():
        if outcome == "refused":
            stated = re.fullmatch(r"X: (\d+) things and 1 pair need (\d+) bytes for their merges, more than \d+ "
                                  r"bytes, half of the memory this process can have: number only the things that "
                                  r"the pairs name, or run where more memory is free\n", text)
            assert stated, text
            assert int(stated.group(1)) == shape
            per_thing = int(stated.group(2)) / shape
    assert outcomes[10**9][0] == "refused"
    for shape, (outcome, text) in outcomes.items():
        if outcome == "ran":
            merges, grown = map(int, text.split())
            assert merges == shape - 1
            # The result's own arrays come on top of the loop's tables.
            assert grown <= per_thing * shape + (64 << 20)


@pytest.mark.parametrize("kind", ["dis", "sim"])
@pytest.mark.parametrize("precision", ["single", "double"])
def test_a_certain_cut_is_refused_exactly_when_it_reaches_the_certain_merge(kind, precision):
    # Heights compared with heights, as the cut itself compares them: on
    # the certain merge's height, just below it and just above it.
    random = np.random.default_rng(29)
    checked = 0
    for trial in range(40):
        n = 25
        rows, columns = np.triu_indices(n, 1)
        keep = random.random(rows.size) < 0.3
        values = random.random(keep.sum()) * 0.8 + 0.1
        X = scipy.sparse.coo_array((values, (rows[keep], columns[keep])), shape=(n, n))
        cutoff = 0.9 if kind == "dis" else 0.1
        if kind == "sim":
            X = scipy.sparse.coo_array((1.0 - values, (rows[keep], columns[keep])), shape=(n, n))
        result = upgma.cluster(X, kind, cutoff=cutoff, precision=precision)
        if result.certain_height is None:
            continue
        certain = result._certain_merge
        height = float(result.linkage()[certain - 1, 2])
        below, above = np.nextafter(height, -np.inf), np.nextafter(height, np.inf)
        for h, refused in [(height, True), (below, False), (above, True)]:
            if refused:
                with pytest.raises(ValueError, match="certain height"):
                    result.cut(height=h, certain=True)
            else:
                assert result.cut(height=h, certain=True).tolist() == result.cut(height=h).tolist()
        # k groups: the first n - k merges.
        with pytest.raises(ValueError, match="certain height"):
            result.cut(k=n - certain, certain=True)
        assert result.cut(k=n - certain + 1, certain=True).max() == n - certain + 1
        checked += 1
    assert checked >= 10


@pytest.mark.parametrize("tie_rule", ["last", "group"])
def test_a_cut_on_a_tie_warns_alike_from_a_csv_matrix_and_from_its_pairs(tmp_path, tie_rule):
    # Two pairs at 1, each a group of its own under either rule: the cut
    # into three groups takes one and not the other.
    (tmp_path / "m.csv").write_text(",a,b,c,d\na,0,1,5,5\nb,1,0,5,5\nc,5,5,0,1\nd,5,5,1,0\n")
    (tmp_path / "p.dist").write_text("a b 1\nc d 1\na c 5\na d 5\nb c 5\nb d 5\n")
    X = upgma.read_matrix(tmp_path / "m.csv")
    pairs, _ = upgma.read_pairs(tmp_path / "p.dist")
    texts = []
    for result in (upgma.cluster(X, tie_rule=tie_rule), upgma.cluster(pairs, cutoff=9.0, tie_rule=tie_rule)):
        with pytest.warns(upgma.TiedCutWarning) as caught:
            result.cut(k=3)
        texts.append(str(caught[0].message))
    assert texts[0] == texts[1]
    assert "falls on a tie: merges 1 and 2 both join at 1.0" in texts[0]


def test_read_pairs_refuses_what_every_reader_refuses(tmp_path):
    # A NUL would make the system open the file "a".
    (tmp_path / "a").write_text("a b 0.1\n")
    with pytest.raises(ValueError, match="embedded null byte"):
        upgma.read_pairs(str(tmp_path / "a") + "\0zzz")
    # Names are the tree's labels: control bytes refused, shown escaped.
    path = tmp_path / "escape.dist"
    path.write_bytes(b"a b 0.1\nb c\x1b[2J 0.2\n")
    with pytest.raises(ValueError, match=r"escape.dist:2: the label of thing 3, 'c\\x1B\[2J', holds a control character") as raised:
        upgma.read_pairs(path)
    assert "\x1b" not in str(raised.value)
