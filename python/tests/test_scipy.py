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


def first_appearance(groups):
    """Group numbers from 0 in the order of their first thing: two cuts are
    the same partition exactly when these arrays are equal."""
    _, first, inverse = np.unique(np.asarray(groups), return_index=True, return_inverse=True)
    return np.argsort(np.argsort(first))[inverse]


def partition(groups):
    """A cut as a set of sets of things, whatever the group numbers."""
    groups = np.asarray(groups)
    return {frozenset(np.flatnonzero(groups == g).tolist()) for g in np.unique(groups)}


CASES = [
    (seed, count, values, kind, precision)
    for seed, count in enumerate((2, 3, 8, 30, 100))
    for values in ("ties", "distinct")
    for kind in ("dis", "sim")
    for precision in ("single", "double")
]


@pytest.fixture(params=CASES, ids=lambda case: "-".join(map(str, case)))
def clustered(request):
    seed, count, values, kind, precision = request.param
    matrix = symmetric_matrix(seed, count, values)
    result = upgma.cluster(matrix, kind, precision=precision)
    return matrix, result, result.linkage()


def stored_type(result):
    return result.merges["value"].dtype.type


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


def cut_heights(Z):
    """Heights exactly on the merges, halfway between two, beyond both
    ends, and decimals near each: the shortest decimal of its float (which
    lies on the merge in single precision only when the decimal's double
    is that float) and the height rounded to 3 places."""
    heights = np.unique(Z[:, 2])
    between = (heights[:-1] + heights[1:]) / 2
    decimals = [float(repr(np.float32(h))) for h in heights] + list(np.round(heights, 3))
    return [*heights, *between, *decimals, heights[0] - 1, heights[-1] + 1]


def test_fcluster_distance_gives_the_cut_at_a_height(clustered):
    matrix, result, Z = clustered
    for height in cut_heights(Z):
        expected = partition(hierarchy.fcluster(Z, height, "distance"))
        assert partition(result.cut(height=height)) == expected, height


def test_cophenet_gives_the_cophenetic_values_and_correlation(clustered):
    matrix, result, Z = clustered
    condensed = squareform(matrix, checks=False).astype(np.float64)
    cophenetic = result.cophenetic()
    assert cophenetic.dtype == stored_type(result)
    if result.kind == "dis":
        np.testing.assert_array_equal(hierarchy.cophenet(Z), cophenetic)
        distances = condensed
    else:
        c = result.self_similarity
        # In double, c - (c - v) may round away from v by a unit.
        np.testing.assert_allclose((c - hierarchy.cophenet(Z)).astype(stored_type(result)), cophenetic,
                                   rtol=1e-15, atol=1e-15)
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


# --- double precision against SciPy's own average linkage ------------------


def real_data_without_ties():
    """Condensed distances of data whose merges meet no tie: two shipped
    examples, read as doubles, and random points in 10 dimensions."""
    from scipy.spatial.distance import pdist

    import runs

    data = {}
    for name in ("eurodist", "UScitiesD"):
        data[name] = squareform(np.loadtxt(runs.EXAMPLES / name / "MATRIX.DAT"), checks=False)
    data["points"] = pdist(np.random.default_rng(2026).random((1000, 10)))
    return data


REAL_DATA = real_data_without_ties()


@pytest.mark.parametrize("name", sorted(REAL_DATA))
def test_double_precision_agrees_with_scipy_average_linkage(name):
    condensed = REAL_DATA[name]
    result = upgma.cluster(condensed)  # float64: double, as SciPy
    assert result.merges["value"].dtype == np.float64
    theirs = hierarchy.linkage(condensed, "average")
    ours = result.linkage()
    np.testing.assert_array_max_ulp(ours[:, 2], theirs[:, 2], maxulp=4)
    n = result.n
    their_cuts = hierarchy.cut_tree(theirs)  # column j: after j merges
    for k in range(1, n + 1):
        np.testing.assert_array_equal(first_appearance(their_cuts[:, n - k]), result.cut(k=k) - 1, err_msg=f"k={k}")
    # In single precision the heights are those of float32 averages.
    single = upgma.cluster(condensed, precision="single").linkage()
    assert not np.array_equal(single[:, 2], theirs[:, 2])


# --- fastcluster's criteria against SciPy, at the defaults -----------------


def random_condensed(rng, case):
    """fastcluster's random data: uniform distances over a range from 1e-10
    to 1e10, and the distances of Gaussian points in 2 to 20 dimensions."""
    from scipy.spatial.distance import pdist

    n = int(rng.integers(10, 401))
    if case % 2:
        return rng.uniform(0, 10 ** rng.uniform(-10, 10), n * (n - 1) // 2)
    return pdist(rng.standard_normal((n, int(rng.integers(2, 21)))))


def unambiguous_rows(Z):
    """The rows whose height differs from both neighbours', fastcluster's
    filter: no tie makes their clusters ambiguous."""
    steps = np.diff(Z[:, 2])
    return (np.append(steps, 1) != 0) & (np.insert(steps, 0, 1) != 0)


def rows_without_ambiguity(Z, unambiguous):
    """The rows kept, a cluster formed at an ambiguous row written as -1."""
    n = Z.shape[0] + 1
    rows = Z[unambiguous, :2].copy()
    formed = rows >= n
    rows[formed & ~unambiguous[np.where(formed, rows - n, 0).astype(int)]] = -1
    return rows


def test_linkage_at_the_defaults_meets_fastclusters_criteria_against_scipy():
    rng = np.random.default_rng(30)
    for case in range(30):
        y = random_condensed(rng, case)
        ours = upgma.linkage(y)
        theirs = hierarchy.linkage(y, "average")
        np.testing.assert_array_max_ulp(ours[:, 2], theirs[:, 2], maxulp=4)
        unambiguous = unambiguous_rows(theirs)
        np.testing.assert_array_equal(rows_without_ambiguity(ours, unambiguous),
                                      rows_without_ambiguity(theirs, unambiguous), err_msg=f"case {case}")
        np.testing.assert_array_equal(ours[:, 3], theirs[:, 3], err_msg=f"case {case}")


# --- R's data sets: every cut at the defaults --------------------------------

R_DATA_SETS = {
    "iris": "dist(iris[, 1:4])",
    "quakes": "dist(scale(quakes))",
    "faithful": "dist(scale(faithful))",
}


def r_condensed(expression, tmp_path):
    """A dist object of R's data as SciPy's condensed vector, which is the
    order of R's own vector."""
    import subprocess

    path = tmp_path / "d.bin"
    done = subprocess.run(["Rscript", "-e", f"writeBin(as.vector({expression}), {str(path)!r})"],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return np.fromfile(path, dtype="<f8")


# Every fcluster(Z, k, "maxclust") is SciPy's, but where the cut falls
# between two merges at one height (there the tie rules part: SciPy joins
# the first of the tied pairs, upgma the last). faithful's eruption times,
# to three decimals, tie at 50 heights and part the trees below the
# eleventh cut from the top: its first eleven cuts are compared.
@pytest.mark.parametrize("name", sorted(R_DATA_SETS))
def test_r_data_sets_give_scipys_cuts_at_the_defaults(name, tmp_path):
    import shutil

    import runs

    runs.needs(shutil.which("Rscript") is not None, "Rscript (Debian r-base-core)")
    y = r_condensed(R_DATA_SETS[name], tmp_path)
    ours = upgma.linkage(y)
    theirs = hierarchy.linkage(y, "average")
    n = ours.shape[0] + 1
    heights = theirs[:, 2]
    compared = 0
    for k in range(2, 12 if name == "faithful" else n):
        if heights[n - k - 1] == heights[n - k]:
            continue
        compared += 1
        assert partition(hierarchy.fcluster(ours, k, "maxclust")) == partition(
            hierarchy.fcluster(theirs, k, "maxclust")), f"{name}, k = {k}"
    assert compared >= 10
    if name == "quakes":
        np.testing.assert_array_max_ulp(ours[:, 2], theirs[:, 2], maxulp=4)
