"""The module's clustering is upgma's: on the shipped examples and on random
matrices with ties, the merges, sizes, values and leaf order equal what a
run of the built program writes for the same MATRIX.DAT, and the values, the
Newick text and the groups equal upgma-tree's on the same folder."""

import warnings

import numpy as np
import pytest

import runs
import upgma


def assert_same_as_program(result, run):
    merges = result.merges
    assert merges["keep"].tolist() == run.keep
    assert merges["drop"].tolist() == run.drop
    assert merges["size"].tolist() == run.sizes
    # CLUM.DAT and OUTPUT.txt show each value edited, F8.3 and F10.3.
    assert [runs.fixed_field(v, 8, 3) for v in merges["value"]] == run.value_fields
    assert [runs.fixed_field(v, 10, 3) for v in merges["value"]] == run.report_fields
    assert result.leaf_order.tolist() == run.leaf_order


def assert_values_to_the_bit(result, folder):
    """upgma-tree's cophenetic values, written to be read back exactly,
    hold every merge value: the one of the pair (keep, drop) of each merge."""
    stdout = runs.run_upgma_tree(folder, "--cophenetic")
    cophenetic = runs.cophenetic_file(folder)
    merges = result.merges
    np.testing.assert_array_equal(merges["value"], cophenetic[merges["keep"] - 1, merges["drop"] - 1])
    upper = np.triu_indices(result.n, 1)
    np.testing.assert_array_equal(result.cophenetic(), cophenetic[upper])
    r = result.cophenetic_correlation()
    expected = "undefined (no variation)" if np.isnan(r) else f"{r:.12f}"
    assert stdout == f"cophenetic correlation: {expected}\n"


# --- the shipped examples --------------------------------------------------


@pytest.fixture(params=runs.example_names())
def example(request, tmp_path):
    name = request.param
    count, answer = runs.example_answers(name)
    text = (runs.EXAMPLES / name / "MATRIX.DAT").read_text()
    # As read_matrix reads upgma's MATRIX.DAT: its floats, which the
    # defaults cluster in single precision, as upgma does.
    matrix = upgma.read_matrix(runs.EXAMPLES / name / "MATRIX.DAT")
    assert matrix.shape == (count, count) and matrix.dtype == np.float32
    run = runs.run_upgma(tmp_path, text, count, answer)
    return name, matrix, answer[:3].lower(), run


def test_examples_give_the_program_merges(example):
    name, matrix, kind, run = example
    result = upgma.cluster(matrix, kind)
    assert_same_as_program(result, run)
    assert_values_to_the_bit(result, run.folder)


def test_examples_give_upgma_tree_newick_and_groups(example):
    name, matrix, kind, run = example
    result = upgma.cluster(matrix, kind)
    labels = runs.example_labels(name)
    labels_file = str(runs.EXAMPLES / name / "labels.txt")
    for branch in ("half", "full"):
        runs.run_upgma_tree(run.folder, "--newick", "-l", labels_file, "--branch", branch)
        assert result.newick(labels, branch=branch) == (run.folder / "tree.nwk").read_text()
    # A cut into k groups and one at the value of the middle merge, which
    # upgma-tree takes in the units of the data: for similarities the
    # height is self_similarity minus it.
    level = float(result.merges["value"][result.n // 2])
    height = level if kind == "dis" else result.self_similarity - level
    for arguments, groups in ((["-k", "4"], {"k": 4}), (["--height", repr(level)], {"height": height})):
        runs.run_upgma_tree(run.folder, *arguments)
        table = [line.split("\t") for line in (run.folder / "tree.groups.tsv").read_text().splitlines()]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", upgma.TiedCutWarning)
            assert result.cut(**groups).tolist() == [int(row[2]) for row in table]


# --- random matrices with ties ----------------------------------------------


def random_matrix(seed, count, shape):
    """Small whole numbers (so many ties), or float32 values in (0, 1)."""
    rng = np.random.default_rng(seed)
    if shape == "fractions":
        values = rng.random((count, count)).astype(np.float32)
    else:
        values = rng.integers(0, 5, size=(count, count)).astype(np.float32)
    if shape != "asymmetric":
        values = np.triu(values, 1) + np.triu(values, 1).T
    np.fill_diagonal(values, 0)
    return values


RANDOM_CASES = [
    (seed, count, shape, kind)
    for seed, count in enumerate((2, 3, 5, 17, 40, 100))
    for shape in ("ties", "asymmetric", "fractions")
    for kind in ("DIS", "SIM")
]


@pytest.mark.parametrize("seed, count, shape, kind", RANDOM_CASES)
def test_random_matrices_give_the_program_merges(tmp_path, seed, count, shape, kind):
    matrix = random_matrix(seed, count, shape)
    run = runs.run_upgma(tmp_path, runs.matrix_text(matrix), count, kind)
    result = upgma.cluster(matrix, kind)
    assert_same_as_program(result, run)
    assert_values_to_the_bit(result, run.folder)


# --- the program's limits ---------------------------------------------------


LEGACY_CASES = [
    # A NaN similarity is taken, and with it every later cell of the scan.
    ("SIM", [[0, np.nan, 1, 3], [np.nan, 0, 2, 5], [1, 2, 0, 4], [3, 5, 4, 0]]),
    # Minus infinity is a dissimilarity like any other, and averages stay so.
    ("DIS", [[0, 3, 1, -np.inf], [3, 0, 2, 5], [1, 2, 0, 4], [-np.inf, 5, 4, 0]]),
    # Values at the start values count as found.
    ("SIM", [[0, -10000, -10000], [-10000, 0, -10000], [-10000, -10000, 0]]),
    ("DIS", [[0, 1000000, 3], [1000000, 0, 1000000], [3, 1000000, 0]]),
]


@pytest.mark.parametrize("kind, matrix", LEGACY_CASES)
def test_legacy_limits_follow_the_program(tmp_path, kind, matrix):
    matrix = np.array(matrix, dtype=np.float64)
    run = runs.run_upgma(tmp_path, runs.matrix_text(matrix), len(matrix), kind)
    assert_same_as_program(upgma.cluster(matrix, kind, limits="legacy"), run)


# --- one rule for a cut by height --------------------------------------------


def cut_table_data():
    """Dissimilarities as doubles: iris (Euclidean, with ties) and three
    shipped examples."""
    import csv

    with open(runs.EXAMPLES / "iris" / "iris.csv", newline="") as handle:
        rows = list(csv.reader(handle))[1:]
    data = {"iris": np.array([[float(v) for v in row[1:]] for row in rows])}
    for name in ("eurodist", "UScitiesD"):
        data[name] = np.loadtxt(runs.EXAMPLES / name / "MATRIX.DAT")
    points = np.random.default_rng(21).random((40, 3))
    data["points"] = np.sqrt(((points[:, None, :] - points[None, :, :]) ** 2).sum(axis=2))
    return data


CUT_DATA = cut_table_data()


def numbered_by_first_thing(groups):
    """Group numbers from 1 in the order of their first thing, as cut()
    and upgma-tree number them."""
    _, first, inverse = np.unique(np.asarray(groups), return_index=True, return_inverse=True)
    return np.argsort(np.argsort(first))[inverse] + 1


@pytest.mark.parametrize("precision", ["single", "double"])
@pytest.mark.parametrize("name", sorted(CUT_DATA))
def test_a_cut_by_height_is_the_same_in_the_module_scipy_and_upgma_tree(name, precision, tmp_path):
    from scipy.cluster import hierarchy

    matrix = CUT_DATA[name]
    np.savetxt(tmp_path / "m.csv", matrix, delimiter=",", fmt="%r")
    result = upgma.cluster(matrix, precision=precision)
    Z = result.linkage()
    heights = np.unique(Z[:, 2])
    # On the merges, halfway between two, and at a decimal near each: the
    # shortest text of its float, whose double lies off the float, and the
    # height to 2 places.
    decimals = [float(np.format_float_positional(np.float32(h), unique=True)) for h in heights]
    chosen = np.unique(np.concatenate([heights, (heights[:-1] + heights[1:]) / 2, decimals, np.round(heights, 2)]))
    # Every height would take minutes of upgma-tree runs on iris: a spread.
    chosen = chosen[:: max(1, len(chosen) // 25)]
    for height in chosen:
        groups = result.cut(height=height)
        np.testing.assert_array_equal(numbered_by_first_thing(hierarchy.fcluster(Z, height, "distance")), groups)
        runs.run_upgma_tree(tmp_path, "m.csv", "--kind", "dis", "--precision", precision, "--height", repr(height))
        table = [line.split("\t") for line in (tmp_path / "tree.groups.tsv").read_text().splitlines()]
        assert [int(row[2]) for row in table] == groups.tolist(), height
