"""MatrixWarning: one for each fault of a matrix that still makes a tree,
none for a matrix without one, told at the caller's line, silenced by the
warnings module, and the same result either way."""

import warnings

import numpy as np
import pytest

import upgma

DISTANCES = np.array([[0, 2, 6], [2, 0, 5], [6, 5, 0]], dtype=np.float32)
CORRELATIONS = np.array([[1, 0.5, 0.25], [0.5, 1, 0.375], [0.25, 0.375, 1]], dtype=np.float32)

CASES = [
    ("not symmetric", np.array([[0, 2, 6], [2.5, 0, 5], [6, 4, 0]]), "dis",
     "X is not symmetric: 2 cells above the diagonal differ from their mirrors below it, the first X[0, 1], which "
     "holds 2 where X[1, 0] holds 2.5; the tree is that of the cells as they stand"),
    ("correlations as dissimilarities", CORRELATIONS, "dis",
     "X looks like similarities, not dissimilarities: in every row the diagonal is above every other cell, as "
     "X[0, 0] holds 1 and the largest other cell of its row 0.5"),
    ("distances as similarities", DISTANCES, "sim",
     "X looks like dissimilarities, not similarities: in every row the diagonal is below every other cell, as "
     "X[0, 0] holds 0 and the smallest other cell of its row 2"),
    ("negative", np.array([[0, 2, -6], [2, 0, 5], [-6, 5, 0]]), "dis",
     "X holds negative dissimilarities, the first -6 in X[0, 2]: merges below 0 give negative heights and branch "
     "lengths"),
    ("negative, condensed", np.array([2, 6, -5]), "dis",
     "X holds negative dissimilarities, the first -5 in X[2]: merges below 0 give negative heights and branch "
     "lengths"),
]


@pytest.mark.parametrize("what, X, kind, message", CASES, ids=[case[0] for case in CASES])
def test_each_fault_is_one_warning_at_the_callers_line(what, X, kind, message):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warned = upgma.cluster(X, kind)
    assert [(w.category, str(w.message), w.filename) for w in caught] == [(upgma.MatrixWarning, message, __file__)]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", upgma.MatrixWarning)
        silent = upgma.cluster(X, kind)
    np.testing.assert_array_equal(warned.linkage(), silent.linkage())


@pytest.mark.parametrize("X, kind", [(DISTANCES, "dis"), (CORRELATIONS, "sim"), ([2, 6, 5], "dis"), ([2, 6, 5], "sim")])
def test_a_matrix_without_a_fault_gives_none(X, kind):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        upgma.cluster(X, kind)


def test_linkage_tells_at_its_callers_line_too():
    with pytest.warns(upgma.MatrixWarning, match="negative dissimilarities") as caught:
        upgma.linkage([2, 6, -5])
    assert caught[0].filename == __file__


def test_the_merges_in_the_callers_cells_warn_too():
    X = np.array([2, 6, -5], dtype=np.float32)
    with pytest.warns(upgma.MatrixWarning, match=r"the first -5 in X\[2\]") as caught:
        upgma.cluster(X, copy=False)
    assert caught[0].filename == __file__
