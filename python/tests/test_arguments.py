"""What cluster() accepts and how it reads it: every layout and element type
of the same values gives the same clustering, square and condensed input
agree, values are rounded once to the run's precision (the data's own by
default), and bad arguments raise TypeError or ValueError with a message
that says what is wrong."""

import os
import threading
import time
import warnings

import numpy as np
import pytest
from scipy.spatial.distance import squareform

import upgma


def same_clustering(a, b):
    np.testing.assert_array_equal(a.merges, b.merges)
    np.testing.assert_array_equal(a.leaf_order, b.leaf_order)
    np.testing.assert_array_equal(a.linkage(), b.linkage())


def whole_numbers(seed, count, symmetric):
    """Values 0 to 100, which every element type holds exactly, with ties."""
    values = np.random.default_rng(seed).integers(0, 101, size=(count, count))
    if symmetric:
        values = np.triu(values, 1) + np.triu(values, 1).T
    np.fill_diagonal(values, 0)
    return values


ELEMENT_TYPES = ["i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "f2", "f4", "f8", np.longdouble, ">f8", ">i4", "<u2"]


@pytest.mark.parametrize("dtype", ELEMENT_TYPES, ids=str)
@pytest.mark.parametrize("kind", ["dis", "sim"])
def test_every_element_type_gives_the_same_clustering(dtype, kind):
    matrix = whole_numbers(1, 23, symmetric=False)
    for precision in ("single", "double"):
        reference = upgma.cluster(matrix.astype(np.float32), kind, precision=precision)
        same_clustering(upgma.cluster(matrix.astype(dtype), kind, precision=precision), reference)
        condensed = squareform(whole_numbers(2, 23, symmetric=True), checks=False)
        same_clustering(
            upgma.cluster(condensed.astype(dtype), kind, precision=precision),
            upgma.cluster(condensed.astype(np.float32), kind, precision=precision),
        )


# The data's own precision: single for the float32 (and float16) values
# that upgma's MATRIX.DAT gives, double for everything else, as SciPy's.
OWN_PRECISIONS = [
    (np.float32, np.float32), (np.float16, np.float32), (np.float64, np.float64), (np.int32, np.float64),
    (np.uint8, np.float64), (np.longdouble, np.float64), (">f4", np.float32), (">f8", np.float64),
]


@pytest.mark.parametrize("dtype, stored", OWN_PRECISIONS, ids=str)
def test_the_run_takes_the_precision_of_the_data_unless_told(dtype, stored):
    matrix = whole_numbers(9, 7, symmetric=True)
    assert upgma.cluster(matrix.astype(dtype)).merges["value"].dtype == stored
    assert upgma.cluster(squareform(matrix).astype(dtype)).merges["value"].dtype == stored
    assert upgma.cluster(matrix.astype(dtype), precision="single").merges["value"].dtype == np.float32
    assert upgma.cluster(matrix.astype(dtype), precision="double").merges["value"].dtype == np.float64


def test_lists_and_linkage_of_pdist_are_double_as_scipy():
    assert upgma.cluster([1, 2, 3]).merges["value"].dtype == np.float64
    assert upgma.cluster([[0, 0.1], [0.1, 0]]).merges["value"][0] == 0.1
    assert upgma.linkage([0.1, 0.2, 0.3])[:, 2].tolist() == [0.1, (0.2 + 0.3) / 2]


def strided_copy(matrix):
    """The same values in every third element of a larger array, as a view."""
    larger = np.zeros((matrix.shape[0] * 2, matrix.shape[1] * 3), dtype=np.float64)
    larger[::2, ::3] = matrix
    return larger[::2, ::3]


LAYOUTS = {
    "nested lists": lambda m: m.tolist(),
    "tuples": lambda m: tuple(map(tuple, m.tolist())),
    "Fortran order": np.asfortranarray,
    "strided view": strided_copy,
    "transposed view": lambda m: m.T.copy().T,
    "unaligned": lambda m: np.frombuffer(b"\0" + m.astype(np.float64).tobytes(), np.float64, offset=1).reshape(m.shape),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_layout_gives_the_same_clustering(layout):
    matrix = whole_numbers(3, 17, symmetric=False)
    same_clustering(upgma.cluster(LAYOUTS[layout](matrix)), upgma.cluster(matrix))


@pytest.mark.parametrize("kind", ["dis", "sim"])
@pytest.mark.parametrize("seed, count", [(4, 2), (5, 3), (6, 40), (7, 100)])
def test_square_and_condensed_input_agree(seed, count, kind):
    square = whole_numbers(seed, count, symmetric=True).astype(np.float64)
    condensed = squareform(square, checks=False)
    same_clustering(upgma.cluster(condensed, kind), upgma.cluster(square, kind))
    # A condensed vector read through a stride, and a square matrix whose
    # diagonal holds anything: the diagonal is never read.
    np.fill_diagonal(square, np.nan)
    same_clustering(upgma.cluster(np.repeat(condensed, 2)[::2], kind), upgma.cluster(square, kind))


@pytest.mark.parametrize(
    "value",
    [0.1, 1 / 3, 1 + 2**-24, 1 + 2**-24 + 2**-40, 2**24 + 1, np.int64(2**53 + 3), 3.4028235e38, 1e-45, -0.7],
    ids=repr,
)
def test_values_are_rounded_once_to_single_precision(value):
    result = upgma.cluster([[0, value], [value, 0]], precision="single")
    assert result.merges["value"][0] == np.float32(value)
    assert result.merges["value"].dtype == np.float32


def test_the_caller_array_is_left_as_it_was():
    matrix = whole_numbers(8, 30, symmetric=False).astype(np.float32)
    before = matrix.copy()
    result = upgma.cluster(matrix)
    result.cophenetic_correlation()
    np.testing.assert_array_equal(matrix, before)
    with pytest.raises(ValueError):
        result.merges["value"][0] = 1
    with pytest.raises(ValueError):
        result.leaf_order[0] = 1


def test_result_attributes():
    result = upgma.cluster(np.array([[1, 0.25, 3], [0.25, 1, 0.5], [3, 0.5, 1]]), "SIM")
    assert (result.n, result.kind, result.self_similarity) == (3, "sim", 3.0)
    assert repr(result) == "<upgma.Result: 3 things, kind='sim'>"
    assert upgma.cluster([1, 2, 3], "Dis").self_similarity is None
    # The same tree; upgma.linkage puts the smaller cluster first, as SciPy.
    np.testing.assert_array_equal(upgma.cluster([1, 2, 3]).linkage(), [[0, 1, 1, 2], [3, 2, 2.5, 3]])
    np.testing.assert_array_equal(upgma.linkage([1, 2, 3]), [[0, 1, 1, 2], [2, 3, 2.5, 3]])


NAN = float("nan")
INF = float("inf")

BAD_ARRAYS = [
    # X, exception, message (a regular expression)
    ([[0, 1j], [1j, 0]], TypeError, r"X holds complex numbers \(dtype complex128\)"),
    (np.array([[0, 1], [1, 0]], dtype=object), TypeError, r"X is an array of Python objects"),
    (None, TypeError, r"X is an array of Python objects"),
    ([[0, "1"], ["1", 0]], TypeError, r"X holds text"),
    (np.ones((2, 2), dtype=bool), TypeError, r"X holds booleans"),
    (np.zeros(3, dtype="datetime64[D]"), TypeError, r"X has dtype datetime64\[D\]"),
    (5.0, ValueError, r"X is a single value; give a square matrix \(n, n\) or a condensed vector"),
    (np.zeros((2, 3)), ValueError, r"X has shape \(2, 3\): a square matrix has as many rows as columns"),
    (np.zeros((3, 3, 3)), ValueError, r"X has shape \(3, 3, 3\), 3 dimensions"),
    (np.zeros(4), ValueError, r"X has 4 values: a condensed vector holds n\(n - 1\)/2 of them"),
    ([], ValueError, r"X is empty: clustering needs at least 2 things"),
    (np.zeros((0, 0)), ValueError, r"X is empty"),
    ([[0]], ValueError, r"X holds 1 thing: clustering needs at least 2"),
    ([[0, 1], [1]], ValueError, r"X is not an array of numbers: .*inhomogeneous"),
    ([[0, NAN], [1, 0]], ValueError, r"X\[0, 1\] \(row 1, column 2, counting things from 1\) is nan"),
    ([[0, 1, 2], [1, 0, 3], [2, INF, 0]], ValueError, r"X\[2, 1\] \(row 3, column 2, counting things from 1\) is inf"),
    ([1, 2, -INF], ValueError, r"X\[2\] \(things 2 and 3, counting from 1\) is -inf"),
    ([[0, 1e309], [1, 0]], ValueError, r"X\[0, 1\] .* is inf in double precision: without limits every value off"),
    # Every element the same one, read through strides of 0.
    (
        np.broadcast_to(np.float32(1), (10**9, 10**9)),
        MemoryError,
        r"not enough memory to cluster 1000000000 things: their single-precision matrix alone takes 3725290298\.5 GiB",
    ),
]


@pytest.mark.parametrize("X, error, message", BAD_ARRAYS, ids=[m for _, _, m in BAD_ARRAYS])
def test_bad_arrays_are_refused_with_what_is_wrong(X, error, message):
    with pytest.raises(error, match=message):
        upgma.cluster(X)


BAD_OPTIONS = [
    # options of cluster(X, ...), exception, message
    ({"kind": 3}, TypeError, r"kind must be 'dis' or 'sim', not int"),
    ({"kind": "distance"}, ValueError, r"kind must be 'dis' or 'sim' \(in any case\), not 'distance'"),
    ({"limits": "strict"}, ValueError, r"limits must be None or 'legacy', not 'strict'"),
    ({"limits": True}, TypeError, r"limits must be None or 'legacy', not bool"),
    ({"kind": "sim", "self_similarity": "1"}, TypeError, r"self_similarity must be a real number, not str"),
    ({"kind": "sim", "self_similarity": NAN}, ValueError, r"self_similarity must be a finite number"),
    ({"self_similarity": 1.0}, ValueError, r"self_similarity is for similarities \(kind='sim'\)"),
    ({"precision": "float64"}, ValueError, r"precision must be 'single' or 'double', not 'float64'"),
    ({"precision": 2}, TypeError, r"precision must be 'single' or 'double', not int"),
]


@pytest.mark.parametrize("options, error, message", BAD_OPTIONS, ids=[m for _, _, m in BAD_OPTIONS])
def test_bad_options_are_refused_with_what_is_wrong(options, error, message):
    with pytest.raises(error, match=message):
        upgma.cluster([1, 2, 3], **options)


def test_values_beyond_single_precision_are_refused_there_and_kept_in_double():
    # 1e39 is an infinity as a float32; 1 + 1e-12 and 1 the same float32.
    with pytest.raises(ValueError, match=r"X\[1\] \(things 1 and 3, counting from 1\) is inf in single precision"):
        upgma.cluster([1, 1e39, 2], precision="single")
    assert upgma.cluster([1, 1e39, 2]).merges["value"].tolist() == [1.0, (1e39 + 2) / 2]
    result = upgma.cluster([1 + 1e-12, 1, 3])
    assert result.merges["value"].tolist() == [1.0, (1 + 1e-12 + 3) / 2]
    assert result.merges.dtype["value"] == np.float64 and result.cophenetic().dtype == np.float64
    assert upgma.cluster([1 + 1e-12, 1, 3], precision="single").merges["value"].tolist() == [1.0, 2.0]


def test_legacy_limits_refuse_a_merge_beyond_them():
    # Things 1 and 3 join at 1; the group then lies 2000000 from thing 2.
    matrix = [[0, 2e6, 1], [2e6, 0, 2e6], [1, 2e6, 0]]
    with pytest.raises(ValueError, match=r"merge 2 finds no pair of groups to join within the proximity limits"):
        upgma.cluster(matrix, limits="legacy")
    assert upgma.cluster(matrix).merges["value"].tolist() == [1.0, 2e6]


BAD_METHOD_CALLS = [
    # call on a Result of 4 things, exception, message
    (lambda r: r.newick(branch="third"), ValueError, r"branch must be 'half' or 'full', not 'third'"),
    (lambda r: r.newick(labels=["a", "b"]), ValueError, r"labels holds 2 labels for 4 things"),
    (lambda r: r.newick(labels=[1, 2, 3, 4]), TypeError, r"labels must be strings, not int"),
    (lambda r: r.cut(), TypeError, r"cut\(\) takes exactly one of k and height"),
    (lambda r: r.cut(k=2, height=1.0), TypeError, r"cut\(\) takes exactly one of k and height"),
    (lambda r: r.cut(k=0), ValueError, r"k must be from 1 to 4, not 0"),
    (lambda r: r.cut(k=5), ValueError, r"k must be from 1 to 4, not 5"),
    (lambda r: r.cut(k=1.5), TypeError, r"k must be an integer, not float"),
    (lambda r: r.cut(k=True), TypeError, r"k must be an integer, not bool"),
    (lambda r: r.cut(height="1"), TypeError, r"height must be a real number, not str"),
    (lambda r: r.cut(height=NAN), ValueError, r"height must be a finite number"),
]


@pytest.mark.parametrize("call, error, message", BAD_METHOD_CALLS, ids=[m for _, _, m in BAD_METHOD_CALLS])
def test_bad_method_arguments_are_refused_with_what_is_wrong(call, error, message):
    result = upgma.cluster([[0, 2, 6, 10], [2, 0, 5, 9], [6, 5, 0, 4], [10, 9, 4, 0]])
    with pytest.raises(error, match=message):
        call(result)


def test_other_threads_run_while_the_core_clusters():
    matrix = np.random.default_rng(9).random((2500, 2500), dtype=np.float32)
    span = {}

    def clustering():
        span["start"] = time.perf_counter()
        upgma.cluster(matrix)
        span["end"] = time.perf_counter()

    worker = threading.Thread(target=clustering)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    # Within the middle half of the call the core holds the lock if anyone
    # does: this thread can only tick there if the lock was released.
    quarter = (span["end"] - span["start"]) / 4
    inside = [t for t in ticks if span["start"] + quarter < t < span["end"] - quarter]
    assert len(inside) > 100


def _most_threads_during(call):
    """The most threads this process had beside the caller's while `call`
    ran on a thread of its own, counted in /proc/self/task."""
    before = len(os.listdir("/proc/self/task"))
    worker = threading.Thread(target=call)
    most = before
    worker.start()
    while worker.is_alive():
        most = max(most, len(os.listdir("/proc/self/task")))
    worker.join()
    return most - before


@pytest.mark.parametrize("threads", [1, 3])
def test_threads_sets_how_many_threads_share_the_merges(threads):
    # Above the size from which the core starts threads of its own; the
    # worker thread itself is counted in `before`'s stead.
    points = np.random.default_rng(5).random((2300, 3))
    condensed = np.sqrt(((points[:, None, :] - points[None, :, :]) ** 2).sum(-1))[np.triu_indices(2300, 1)]
    results = []
    started = _most_threads_during(lambda: results.append(upgma.cluster(condensed, threads=threads)))
    assert started == threads  # the worker, and the team beside it
    assert results[0].merges.tolist() == upgma.cluster(condensed, threads=2).merges.tolist()


@pytest.mark.parametrize("threads, error", [(0, ValueError), (-2, ValueError), (2.0, TypeError), (True, TypeError)])
def test_threads_must_be_a_count(threads, error):
    with pytest.raises(error, match="threads must be"):
        upgma.cluster([[0, 1], [1, 0]], threads=threads)


def test_the_module_docstring_example_holds():
    import doctest

    failures, tried = doctest.testmod(upgma)
    assert tried > 0 and failures == 0


def _condensed_float32(n, seed, ties):
    rng = np.random.default_rng(seed)
    if ties:
        return rng.integers(0, 10, n * (n - 1) // 2).astype(np.float32)
    return rng.random(n * (n - 1) // 2, dtype=np.float32)


@pytest.mark.parametrize("ties", [False, True])
@pytest.mark.parametrize("options", [{}, {"kind": "sim"}, {"limits": "legacy"}, {"threads": 3}])
def test_copy_false_clusters_in_the_vector_itself_with_the_same_result(ties, options):
    cells = _condensed_float32(2100 if "threads" in options else 300, 17, ties)
    expected = upgma.cluster(cells, **options)
    consumed = cells.copy()
    result = upgma.cluster(consumed, copy=False, **options)
    same_clustering(result, expected)
    assert result.self_similarity == expected.self_similarity
    assert not np.array_equal(consumed, cells)  # the merges worked in it
    with pytest.raises(ValueError, match="copy=False"):
        result.cophenetic_correlation()


def test_copy_false_works_in_a_float64_vector_in_double_as_pdist_gives_it():
    cells = _condensed_float32(300, 5, ties=False).astype(np.float64)
    expected = upgma.cluster(cells)
    consumed = cells.copy()
    with warnings.catch_warnings():
        warnings.simplefilter("error", upgma.CopyWarning)
        same_clustering(upgma.cluster(consumed, copy=False), expected)
    assert not np.array_equal(consumed, cells)


# Arrays copy=False cannot work in: read as copy=True reads them, with a
# CopyWarning that says why, and left as they were.
NOT_IN_PLACE = [
    (lambda c: c.astype(np.float64), {"precision": "single"}, r"float64, not the float32 of a run in single"),
    (lambda c: c.copy()[::-1][::-1].repeat(2)[::2], {}, r"not contiguous"),
    (lambda c: _read_only(c.copy()), {}, r"read-only"),
    (lambda c: list(c), {"precision": "single"}, r"it is a list, not a numpy array"),
    (lambda c: squareform(c), {}, r"not a condensed vector"),
]


def _read_only(array):
    array.flags.writeable = False
    return array


@pytest.mark.parametrize("make, options, reason", NOT_IN_PLACE, ids=[r for _, _, r in NOT_IN_PLACE])
def test_copy_false_reads_other_arrays_as_copy_true_does(make, options, reason):
    cells = _condensed_float32(200, 4, ties=False)
    expected = upgma.cluster(cells)
    X = make(cells)
    before = np.array(X, copy=True)
    with pytest.warns(upgma.CopyWarning, match=reason):
        same_clustering(upgma.cluster(X, copy=False, **options), expected)
    np.testing.assert_array_equal(np.asarray(X), before)


def test_copy_false_on_a_value_not_finite_refuses_it_and_leaves_the_vector():
    cells = _condensed_float32(200, 4, ties=False)
    with_nan = cells.copy()
    with_nan[5] = np.nan
    with pytest.raises(ValueError, match="nan"), pytest.warns(upgma.CopyWarning, match="not a finite number"):
        upgma.cluster(with_nan, copy=False)
    assert np.isnan(with_nan[5]) and np.array_equal(np.delete(with_nan, 5), np.delete(cells, 5))
    with pytest.raises(TypeError, match="copy must be"):
        upgma.cluster(cells, copy="no")
