"""upgma.pdist against scipy.spatial.distance.pdist: the same call, and
every distance the same float64, bit for bit, on tables with zeros, equal
rows, a zero row, NaN and infinity, on one thread and on several, in both
precisions; and linkage() of observations through it."""

import numpy as np
import pytest
from scipy.spatial import distance

import upgma

METRICS = [
    ("euclidean", {}),
    ("sqeuclidean", {}),
    ("cityblock", {}),
    ("chebyshev", {}),
    ("minkowski", {}),
    ("minkowski", {"p": 3}),
    ("minkowski", {"p": 0.5}),
    ("minkowski", {"p": 1}),
    ("minkowski", {"p": np.inf}),
    ("cosine", {}),
    ("correlation", {}),
    ("canberra", {}),
    ("braycurtis", {}),
    ("hamming", {}),
    ("jaccard", {}),
]


def table(rows, columns, seed, missing):
    """Values of seven magnitudes, a fifth of them 0, negative ones, a row
    repeated, a zero row and infinities; NaN here and there if `missing`."""
    rng = np.random.default_rng(seed)
    X = rng.standard_normal((rows, columns)) * 10.0 ** rng.integers(-3, 4, (rows, columns))
    X[rng.random((rows, columns)) < 0.2] = 0
    X[3] = X[1]
    X[5] = 0
    X[7, -1] = np.inf
    X[8, 0] = -np.inf
    if missing:
        X[rng.random((rows, columns)) < 0.03] = np.nan
    return X


# Shapes that matter to the sums: one feature, an odd count (the cosine's
# last feature), numpy's pairwise mean past 8 and past 128 values, and
# enough pairs for threads to pay.
TABLES = {
    "40 x 1": table(40, 1, 1, False),
    "57 x 7 with NaN": table(57, 7, 2, True),
    "60 x 300": table(60, 300, 3, False),
    "700 x 20": table(700, 20, 4, False),
    "700 x 21 with NaN": table(700, 21, 5, True),
}


def same_bits(got, expected):
    """Equal bits, or NaN where SciPy has NaN (its sign and payload are the
    processor's, not the metric's)."""
    assert got.shape == expected.shape
    nan = np.isnan(expected)
    np.testing.assert_array_equal(np.isnan(got), nan)
    differing = np.flatnonzero((got.view(np.uint64 if got.dtype == np.float64 else np.uint32)
                                != expected.view(np.uint64 if expected.dtype == np.float64 else np.uint32)) & ~nan)
    assert differing.size == 0, f"{differing.size} cells differ, the first {differing[0]}: " \
        f"{got[differing[0]]!r} for {expected[differing[0]]!r}"


@pytest.mark.parametrize("name", TABLES)
@pytest.mark.parametrize("metric,options", METRICS, ids=[m + "".join(f"-{k}{v}" for k, v in o.items()) for m, o in METRICS])
def test_every_metric_is_scipys_double(name, metric, options):
    X = TABLES[name]
    with np.errstate(all="ignore"):
        expected = distance.pdist(X, metric, **options)
    for threads in (1, 4):
        same_bits(upgma.pdist(X, metric, threads=threads, **options), expected)
    same_bits(upgma.pdist(X, metric, precision="single", threads=4, **options), expected.astype(np.float32))


def test_boolean_observations():
    X = np.random.default_rng(6).random((300, 30)) < 0.3
    X[4] = False
    for metric in ("jaccard", "hamming", "braycurtis", "cosine"):
        with np.errstate(all="ignore"):
            same_bits(upgma.pdist(X, metric), distance.pdist(X, metric))


def test_any_array_of_numbers_as_scipy_takes_it():
    X = np.random.default_rng(7).integers(-5, 5, (30, 8))
    expected = distance.pdist(X, "cityblock")
    same_bits(upgma.pdist(X, "cityblock"), expected)
    same_bits(upgma.pdist(X.tolist(), "cityblock"), expected)
    same_bits(upgma.pdist(np.asfortranarray(X.astype(np.float32)), "cityblock"), expected)
    wide = np.random.default_rng(8).random((30, 20))
    same_bits(upgma.pdist(wide[:, ::3], "correlation"), distance.pdist(wide[:, ::3], "correlation"))


def test_scipys_other_names_and_any_case():
    X = TABLES["57 x 7 with NaN"]
    with np.errstate(all="ignore"):
        for name, canonical in (("cblock", "cityblock"), ("Euclidean", "euclidean"), ("matching", "hamming"),
                                ("cos", "cosine"), ("sqe", "sqeuclidean")):
            same_bits(upgma.pdist(X, name), distance.pdist(X, canonical))


def test_fewer_than_two_rows_have_no_distances():
    for X in (np.zeros((1, 3)), np.zeros((0, 3))):
        got = upgma.pdist(X)
        assert got.shape == (0,) and got.dtype == np.float64
    assert upgma.pdist(np.zeros((1, 3)), precision="single").dtype == np.float32


# Each with whether SciPy refuses the call too, with the same error type.
REFUSALS = [
    ((np.zeros(4),), {}, ValueError, "A 2-dimensional array must be passed.", True),
    ((np.zeros((2, 2, 2)),), {}, ValueError, "A 2-dimensional array must be passed.", True),
    ((np.zeros((3, 2)), "nosuch"), {}, ValueError, "Unknown Distance Metric: nosuch", True),
    ((np.zeros((3, 2)), "euclidean"), {"p": 3}, TypeError, "takes no p", True),
    ((np.zeros((3, 2)),), {"precision": "half"}, ValueError, "precision", False),
    ((np.zeros((3, 2)),), {"threads": 0}, ValueError, "threads must be at least 1", False),
    ((np.zeros((3, 2), dtype=complex),), {}, TypeError, "complex", False),
    (([["a", "b"], ["c", "d"]],), {}, TypeError, "text", False),
    ((np.zeros((3, 2)), 3), {}, TypeError, "name of a metric or a function", True),
    ((np.zeros((3, 2)), "euclidean"), {"w": np.ones(2)}, TypeError, "computes 'euclidean' unweighted", False),
    ((np.zeros((3, 2)), "euclidean"), {"V": np.ones(2)}, TypeError, "V is the variances of the metric 'seuclidean'", True),
    ((np.zeros((3, 2)), "euclidean"), {"VI": np.eye(2)}, TypeError, "VI is the inverse covariance", True),
    ((np.zeros((3, 2)), "euclidean"), {"centered": True}, TypeError, "takes no option 'centered'", True),
    ((np.zeros((3, 2)),), {"out": np.zeros(4)}, ValueError, "Output array has incorrect shape.", True),
    ((np.zeros((3, 2)),), {"out": np.zeros(6)[::2]}, ValueError, "Output array must be C-contiguous.", True),
    ((np.zeros((3, 2)),), {"out": np.zeros(3, dtype=np.float32)}, ValueError, "Output array must be double type.", True),
    ((np.zeros((3, 2)),), {"out": np.zeros(3), "precision": "single"}, ValueError, "must be float32 type", False),
]


@pytest.mark.parametrize("args,options,error,words,scipy_too", REFUSALS)
def test_refusals(args, options, error, words, scipy_too):
    with pytest.raises(error, match=words.replace(".", r"\.")):
        upgma.pdist(*args, **options)


@pytest.mark.parametrize("args,options,error,words", [r[:4] for r in REFUSALS if r[4]])
def test_refusals_are_scipys(args, options, error, words):
    with pytest.raises(error):
        distance.pdist(*args, **options)


@pytest.mark.parametrize("precision,dtype", [("double", np.float64), ("single", np.float32)])
def test_out_receives_the_distances(precision, dtype):
    X = TABLES["57 x 7 with NaN"]
    out = np.full(57 * 56 // 2, 7.0, dtype=dtype)
    with np.errstate(all="ignore"):
        expected = distance.pdist(X, "cityblock").astype(dtype)
        got = upgma.pdist(X, "cityblock", out=out, precision=precision)
    assert got is out
    same_bits(out, expected)


def weighted_manhattan(u, v, w=None):
    return float(np.sum(np.abs(u - v) * (1.0 if w is None else w)))


def kinds(u, v):
    return float(u.dtype.kind == "i") + np.abs(u - v).max()


# A function is called for each pair as SciPy calls it: the rows as given
# (integers stay integers), its keyword options passed on.
@pytest.mark.parametrize("X,metric,options", [
    (TABLES["57 x 7 with NaN"], weighted_manhattan, {}),
    (TABLES["57 x 7 with NaN"], weighted_manhattan, {"w": np.arange(1.0, 8.0)}),
    (np.random.default_rng(11).integers(-5, 5, (20, 4)), kinds, {}),
])
def test_a_metric_that_is_a_function_is_called_as_scipy_calls_it(X, metric, options):
    with np.errstate(all="ignore"):
        expected = distance.pdist(X, metric, **options)
        same_bits(upgma.pdist(X, metric, **options), expected)
        same_bits(upgma.pdist(X, metric, precision="single", **options), expected.astype(np.float32))
        out = np.empty_like(expected)
        assert upgma.pdist(X, metric, out=out, **options) is out
    same_bits(out, expected)


@pytest.mark.parametrize("metric", ["braycurtis", "euclidean", "correlation"])
@pytest.mark.parametrize("precision", ["single", "double"])
def test_linkage_of_observations_is_that_of_scipys_distances(metric, precision):
    X = np.abs(np.random.default_rng(9).normal(size=(120, 6)))
    Z = upgma.linkage(X, metric=metric, precision=precision)
    np.testing.assert_array_equal(Z, upgma.linkage(distance.pdist(X, metric), precision=precision))


def test_linkage_with_a_metric_function_calls_it_for_each_pair():
    X = np.random.default_rng(10).normal(size=(30, 4))

    def manhattan(u, v):
        return np.abs(u - v).sum()

    np.testing.assert_array_equal(upgma.linkage(X, metric=manhattan),
                                  upgma.linkage(distance.pdist(X, manhattan)))
