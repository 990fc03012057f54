"""tie_rule="group": the pairs tied at the closest value join at once, so
that the tree does not depend on the order of the things; the linkage
matrix resolves a joined group into rows at one height that SciPy takes."""

import pickle

import numpy as np
import pytest
from scipy.cluster.hierarchy import fcluster, is_valid_linkage
from scipy.spatial.distance import squareform

import upgma


def tied(seed, n):
    """A symmetric matrix of whole numbers 1 to 4: ties everywhere."""
    rng = np.random.default_rng(seed)
    upper = rng.integers(1, 5, size=n * (n - 1) // 2).astype(float)
    return squareform(upper)


def clusters(result, names):
    """The tree as a set of (things, height): every cluster the merges
    form, a joined group once, with the things renamed by `names`."""
    inner = {m for first, last, _, _ in result.joined for m in range(first, last)}
    members = {t: {names[t - 1]} for t in range(1, result.n + 1)}
    found = set()
    for m, row in enumerate(result.merges, start=1):
        members[row["keep"]] |= members.pop(row["drop"])
        if m not in inner:
            found.add((frozenset(members[row["keep"]]), float(row["value"])))
    return found


@pytest.mark.parametrize("precision", ["single", "double"])
@pytest.mark.parametrize("kind", ["dis", "sim"])
def test_every_order_of_the_things_gives_the_same_tree(precision, kind):
    rng = np.random.default_rng(7)
    for seed in range(40):
        X = tied(seed, 30)
        base = clusters(upgma.cluster(X, kind, tie_rule="group", precision=precision), range(1, 31))
        order = rng.permutation(30)
        permuted = upgma.cluster(X[np.ix_(order, order)], kind, tie_rule="group", precision=precision)
        assert clusters(permuted, order + 1) == base
        condensed = upgma.cluster(squareform(X[np.ix_(order, order)], checks=False), kind, tie_rule="group",
                                  precision=precision, copy=False)
        assert clusters(condensed, order + 1) == base


def test_a_chain_of_ties_is_one_node_with_its_band():
    X = np.array([[0, 1, 3, 9], [1, 0, 1, 9], [3, 1, 0, 9], [9, 9, 9, 0]], dtype=float)
    result = upgma.cluster(X, "dis", tie_rule="group")
    assert result.joined == [(1, 2, 1.0, 3.0)]
    assert result.newick() == "((1:0.5,2:0.5,3:0.5):4,4:4.5);\n"
    Z = result.linkage()
    assert is_valid_linkage(Z)
    np.testing.assert_array_equal(Z[:2, 2], [1.0, 1.0])
    # A cut at the joined group's height takes it whole.
    np.testing.assert_array_equal(fcluster(Z, 1.0, "distance"), [1, 1, 1, 2])
    np.testing.assert_array_equal(upgma.linkage(squareform(X), tie_rule="group"),
                                  [[0, 1, 1, 2], [2, 4, 1, 3], [3, 5, 9, 4]])


def test_a_cut_inside_a_joined_group_says_it_splits_it():
    X = np.array([[0, 1, 3, 9], [1, 0, 1, 9], [3, 1, 0, 9], [9, 9, 9, 0]], dtype=float)
    with pytest.warns(upgma.TiedCutWarning, match="inside a group that ties joined at once at 1.0 "
                      r"\(merges 1 and 2\)") as caught:
        upgma.cluster(X, "dis", tie_rule="group").cut(k=3)
    assert "another order" not in str(caught[0].message)
    apart = np.array([[0, 1, 9, 9], [1, 0, 9, 9], [9, 9, 0, 1], [9, 9, 1, 0]], dtype=float)
    with pytest.warns(upgma.TiedCutWarning, match="another order of the tied merges"):
        upgma.cluster(apart, "dis", tie_rule="group").cut(k=3)


def test_the_joined_groups_survive_pickling():
    result = upgma.cluster(np.full((4, 4), 2.0), "dis", tie_rule="group")
    again = pickle.loads(pickle.dumps(result))
    assert again.joined == result.joined == [(1, 3, 2.0, 2.0)]
    assert again.newick() == result.newick() == "(1:1,2:1,3:1,4:1);\n"


def test_without_ties_both_rules_make_the_same_merges():
    rng = np.random.default_rng(3)
    for _ in range(10):
        y = rng.random(45)
        for kind in ("dis", "sim"):
            last = upgma.cluster(y, kind)
            group = upgma.cluster(y, kind, tie_rule="group")
            np.testing.assert_array_equal(group.merges, last.merges)
            assert group.joined == []


@pytest.mark.parametrize("options, error, words", [
    ({"tie_rule": "first"}, ValueError, "tie_rule must be 'last' or 'group'"),
    ({"tie_rule": 1}, TypeError, "tie_rule must be"),
    ({"tie_rule": "group", "limits": "legacy"}, ValueError, "finite values"),
])
def test_bad_tie_rules_are_refused(options, error, words):
    with pytest.raises(error, match=words):
        upgma.cluster(np.ones(3), "dis", **options)


def test_values_that_are_not_numbers_are_refused_under_the_group_rule():
    with pytest.raises(ValueError):
        upgma.cluster(np.array([1.0, np.nan, 2.0]), "dis", tie_rule="group")


@pytest.mark.parametrize("precision", ["single", "double"])
def test_pairs_in_any_order_give_the_tree_of_the_filled_matrix(precision):
    import scipy.sparse
    rng = np.random.default_rng(11)
    for seed in range(10):
        X = tied(100 + seed, 40)
        rows, columns = np.nonzero(np.triu(X < 3, 1))
        filled = np.minimum(X, 3.0)
        np.fill_diagonal(filled, 0)
        dense = upgma.cluster(filled, "dis", tie_rule="group", precision=precision)
        sparse = upgma.cluster(scipy.sparse.coo_array((X[rows, columns], (rows, columns)), shape=(40, 40)), "dis",
                               cutoff=3.0, tie_rule="group", precision=precision)
        np.testing.assert_array_equal(sparse.merges, dense.merges)
        assert sparse.joined == dense.joined
        order = rng.permutation(40)
        new_place = np.argsort(order)  # thing order[i] of X is thing i of the permuted run
        lines = rng.permutation(len(rows))
        permuted = scipy.sparse.coo_array(
            (X[rows, columns][lines], (new_place[rows][lines], new_place[columns][lines])), shape=(40, 40))
        again = upgma.cluster(permuted, "dis", cutoff=3.0, tie_rule="group", precision=precision)
        assert clusters(again, order + 1) == clusters(sparse, range(1, 41))
