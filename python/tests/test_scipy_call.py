"""upgma.linkage takes SciPy's call: code written for
scipy.cluster.hierarchy.linkage(..., "average") gets the same Z from it."""

import warnings

import numpy as np
import pytest
from scipy.cluster import hierarchy
from scipy.spatial.distance import pdist

import runs
import upgma
from upgma import linkage

# From SciPy's own examples and test data: the 15 distances of 6 things
# (its "ytdist", no two alike) and the 12 points of the docstring of
# scipy.cluster.hierarchy.average, moved apart a little so that no two
# distances tie (the tie rules differ: SciPy joins the first pair, upgma
# the last).
YTDIST = np.array([662.0, 877.0, 255.0, 412.0, 996.0, 295.0, 468.0, 268.0, 400.0, 754.0, 564.0, 138.0, 219.0, 869.0, 669.0])
POINTS = np.array([[0, 0], [0, 1], [1, 0], [0, 4], [0, 3], [1, 4], [4, 0], [3, 0], [4, 1], [4, 4], [3, 4], [4, 3]])
MOVED = POINTS + np.random.default_rng(1).uniform(-0.2, 0.2, POINTS.shape)
OBSERVATIONS = np.random.default_rng(2).normal(size=(40, 5))

# Each call as SciPy's examples write it, with the same arguments for both.
CALLS = {
    "condensed, method positional": ((YTDIST, "average"), {}),
    "condensed, method by name": ((YTDIST,), {"method": "average"}),
    "pdist of points": ((pdist(MOVED),), {"method": "average", "metric": "euclidean"}),
    "points as observations": ((MOVED, "average"), {}),
    "observations, euclidean": ((OBSERVATIONS, "average", "euclidean"), {}),
    "observations, cityblock": ((OBSERVATIONS,), {"method": "average", "metric": "cityblock"}),
    "one column of observations": (([[v] for v in [2.0, 8.1, 0.3, 4.6, 1.2, 9.7, 9.05, 0.0]], "average"), {}),
    "optimal ordering": ((OBSERVATIONS, "average"), {"optimal_ordering": True}),
}

# Heights stored in single precision, each average rounded once: a few
# units in the last place of a float32 from SciPy's doubles.
SINGLE_PRECISION = 4 * 2.0**-24


@pytest.mark.parametrize("call", CALLS)
def test_scipys_calls_give_scipys_linkage_matrix(call):
    args, kwargs = CALLS[call]
    ours = linkage(*args, **kwargs)
    theirs = hierarchy.linkage(*args, **kwargs)
    assert ours.dtype == np.float64 and ours.shape == theirs.shape
    np.testing.assert_array_equal(ours[:, [0, 1, 3]], theirs[:, [0, 1, 3]])
    np.testing.assert_allclose(ours[:, 2], theirs[:, 2], rtol=SINGLE_PRECISION)
    assert hierarchy.is_valid_linkage(ours)


# In double precision each average is SciPy's expression in double: the
# heights agree to 4 units in the last place.
DOUBLE_PRECISION = 4 * 2.0**-52


@pytest.mark.parametrize("call", CALLS)
def test_in_double_precision_the_heights_are_scipys_to_the_last_bits(call):
    args, kwargs = CALLS[call]
    ours = linkage(*args, precision="double", **kwargs)
    theirs = hierarchy.linkage(*args, **kwargs)
    np.testing.assert_array_equal(ours[:, [0, 1, 3]], theirs[:, [0, 1, 3]])
    np.testing.assert_allclose(ours[:, 2], theirs[:, 2], rtol=DOUBLE_PRECISION, atol=0)


def test_other_methods_are_refused_and_sent_to_scipy():
    for method in ("single", "complete", "ward", "Average"):
        with pytest.raises(ValueError, match=rf"method='{method}': upgma clusters by group average .*"
                           r"scipy\.cluster\.hierarchy\.linkage makes the other methods"):
            linkage(YTDIST, method=method)


def test_a_square_distance_matrix_gets_scipys_warning_and_is_taken_as_observations():
    square = np.array([[0.0, 1.0, 4.0], [1.0, 0.0, 2.0], [4.0, 2.0, 0.0]])
    with warnings.catch_warnings(record=True) as theirs:
        warnings.simplefilter("always")
        expected = hierarchy.linkage(square, "average")
    with warnings.catch_warnings(record=True) as ours:
        warnings.simplefilter("always")
        Z = linkage(square, "average")
    assert [(w.category, str(w.message)) for w in ours] == [(w.category, str(w.message)) for w in theirs]
    assert len(ours) == 1 and ours[0].category is hierarchy.ClusterWarning
    assert ours[0].filename == __file__  # the caller's line, as SciPy's
    np.testing.assert_allclose(Z, expected, rtol=SINGLE_PRECISION)
    # Observations that do not look like distances: no warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        linkage(MOVED[:3, :], "average")


def test_options_reach_cluster():
    similarities = 1000.0 - YTDIST
    Z = linkage(similarities, kind="sim", self_similarity=1000)
    np.testing.assert_allclose(Z[:, 2], hierarchy.linkage(YTDIST, "average")[:, 2], rtol=SINGLE_PRECISION)
    with pytest.raises(ValueError, match="observations give distances: kind must be 'dis'"):
        linkage(OBSERVATIONS, kind="sim")
    with pytest.raises(ValueError, match="optimal_ordering=True orders the leaves by distances"):
        linkage(similarities, kind="sim", optimal_ordering=True)


def test_the_module_has_the_one_version():
    assert upgma.__version__ == (runs.SOURCE_DIR / "VERSION").read_text().strip()
