"""The linkage matrix works in scipy.cluster.hierarchy unchanged, and there
it says what the module's own results say."""

import warnings

import numpy as np
import pytest
from scipy.cluster import hierarchy
from scipy.spatial.distance import squareform

import upgma


def symmetric_matrix(seed, count, values):
    """Whole numbers 0 to 4 ("ties"), or float32 values in (0, 1) with no
    two alike ("distinct"), the diagonal 0."""
    rng = np.random.default_rng(seed)
    if values == "ties":
        upper = rng.integers(0, 5, size=(count, count)).astype(np.float32)
    else:
        upper = rng.random((count, count)).astype(np.float32)
    matrix = np.triu(upper, 1)
    return matrix + matrix.T


def partition(groups):
    """A cut as a set of sets of things, whatever the group numbers."""
    groups = np.asarray(groups)
    return {frozenset(np.flatnonzero(groups == g).tolist()) for g in np.unique(groups)}


CASES = [
    (seed, count, values, kind)
    for seed, count in enumerate((2, 3, 8, 30, 100))
    for values in ("ties", "distinct")
    for kind in ("dis", "sim")
]


@pytest.fixture(params=CASES, ids=lambda case: "-".join(map(str, case)))
def clustered(request):
    seed, count, values, kind = request.param
    matrix = symmetric_matrix(seed, count, values)
    result = upgma.cluster(matrix, kind)
    return matrix, result, result.linkage()


def test_linkage_is_valid_and_monotonic(clustered):
    matrix, result, Z = clustered
    assert Z.dtype == np.float64 and Z.shape == (result.n - 1, 4)
    assert hierarchy.is_valid_linkage(Z, throw=True)
    assert hierarchy.is_monotonic(Z)
    values = result.merges["value"].astype(np.float64)
    expected_heights = values if result.kind == "dis" else result.self_similarity - values
    np.testing.assert_array_equal(Z[:, 2], expected_heights)
    np.testing.assert_array_equal(Z[:, 3], result.merges["size"])


def test_dendrogram_and_to_tree_draw_the_leaf_order(clustered):
    matrix, result, Z = clustered
    expected = (result.leaf_order - 1).tolist()
    assert hierarchy.dendrogram(Z, no_plot=True)["leaves"] == expected
    assert hierarchy.to_tree(Z).pre_order() == expected


def test_fcluster_and_cut_tree_give_the_cut_into_k_groups(clustered):
    matrix, result, Z = clustered
    values = result.merges["value"]
    after_merges = hierarchy.cut_tree(Z)  # column j: the groups after j merges
    compared = 0
    for k in range(1, result.n + 1):
        made = result.n - k  # merges made for k groups
        tied = 1 <= made < result.n - 1 and values[made - 1] == values[made]
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            groups = result.cut(k=k)
        assert [w.category for w in caught] == ([upgma.TiedCutWarning] if tied else [])
        assert groups.max() == k and groups[0] == 1
        # Both take the merges in order of height, so neither parts tied
        # merges as the run made them.
        if tied:
            continue
        assert partition(after_merges[:, made]) == partition(groups)
        # fcluster's search never goes below the second lowest height: for
        # k = n - 1 and n it gives n - 2 groups.
        if k <= result.n - 2:
            assert partition(hierarchy.fcluster(Z, k, "maxclust")) == partition(groups)
            compared += 1
    assert compared >= min(result.n - 2, 2)


def test_fcluster_distance_gives_the_cut_at_a_height(clustered):
    matrix, result, Z = clustered
    if result.kind == "sim":
        # Heights run the other way: a cut at similarity s is one at c - s.
        for value in np.unique(result.merges["value"]):
            height = result.self_similarity - float(value)
            expected = partition(hierarchy.fcluster(Z, height, "distance"))
            assert partition(result.cut(height=float(value))) == expected
    else:
        for height in np.unique(Z[:, 2]):
            assert partition(result.cut(height=height)) == partition(hierarchy.fcluster(Z, height, "distance"))


def test_cophenet_gives_the_cophenetic_values_and_correlation(clustered):
    matrix, result, Z = clustered
    condensed = squareform(matrix, checks=False).astype(np.float64)
    cophenetic = result.cophenetic()
    assert cophenetic.dtype == np.float32
    if result.kind == "dis":
        np.testing.assert_array_equal(hierarchy.cophenet(Z), cophenetic)
        distances = condensed
    else:
        c = result.self_similarity
        np.testing.assert_array_equal((c - hierarchy.cophenet(Z)).astype(np.float32), cophenetic)
        distances = c - condensed
    if result.n > 2:
        scipy_r, _ = hierarchy.cophenet(Z, distances)
        assert result.cophenetic_correlation() == pytest.approx(scipy_r, rel=1e-12, abs=1e-12)
    else:
        assert np.isnan(result.cophenetic_correlation())


@pytest.mark.parametrize("seed, count", [(11, 5), (12, 20), (13, 60), (14, 100)])
def test_scipy_average_linkage_makes_the_same_groups_without_ties(seed, count):
    matrix = symmetric_matrix(seed, count, "distinct")
    condensed = squareform(matrix, checks=False).astype(np.float64)
    result = upgma.cluster(condensed)
    theirs = hierarchy.linkage(condensed, "average")
    their_cuts = hierarchy.cut_tree(theirs)  # column j: after j merges
    for k in range(1, count + 1):
        assert partition(their_cuts[:, count - k]) == partition(result.cut(k=k))
    # Their averages are in double, ours rounded to single precision.
    np.testing.assert_allclose(result.linkage()[:, 2], theirs[:, 2], rtol=1e-6)


def test_self_similarity_sets_the_heights_and_their_validity():
    matrix = symmetric_matrix(5, 12, "ties")  # similarities up to 4
    default = upgma.cluster(matrix, "sim")
    assert default.self_similarity == 4.0
    lifted = upgma.cluster(matrix, "sim", self_similarity=10)
    np.testing.assert_array_equal(lifted.linkage()[:, 2], default.linkage()[:, 2] + 6)
    # Below the largest merge value a height is negative, which SciPy refuses.
    assert not hierarchy.is_valid_linkage(upgma.cluster(matrix, "sim", self_similarity=1).linkage())
