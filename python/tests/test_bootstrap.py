"""upgma.bootstrap: the tree of the rows and the multiscale bootstrap
support of its groups; the same counts for a seed on any threads and on a
Dask cluster; the distances it takes; the Newick with support; what it
refuses."""

import io
import re

import numpy as np
import pytest

import runs
import upgma


def clear_groups(seed=35, features=40, noise=0.6):
    """Three groups of four rows, each a common profile plus noise."""
    rng = np.random.default_rng(seed)
    profiles = rng.normal(size=(3, features))
    return profiles[np.repeat(np.arange(3), 4)] + rng.normal(scale=noise, size=(12, features))


def leaf_sets(result):
    """Each merge's group as a frozenset of rows, counted from 0."""
    members = {thing: {thing - 1} for thing in range(1, result.n + 1)}
    sets = []
    for keep, drop, _, _ in result.merges.tolist():
        members[keep] = members[keep] | members.pop(drop)
        sets.append(frozenset(members[keep]))
    return sets


def test_the_clear_groups_are_sure_and_the_support_is_laid_out_per_merge():
    support = upgma.bootstrap(clear_groups(), replicates=500, seed=1)
    groups = leaf_sets(support.result)
    assert len(support.au) == len(support.bp) == len(support.se_au) == support.counts.shape[0] == 11
    assert support.counts.shape[1] == len(support.scales) == 10
    for rows in (range(0, 4), range(4, 8), range(8, 12)):
        merge = groups.index(frozenset(rows))
        assert support.au[merge] > 0.95 and support.bp[merge] > 0.95
    # The root is in every replicate.
    assert (support.counts[-1] == 500).all()
    assert support.linkage().shape == (11, 4)
    np.testing.assert_allclose(support.scales, np.asarray(support.sizes) / 40)


def test_a_seed_gives_the_same_counts_on_any_threads():
    X = clear_groups()
    one = upgma.bootstrap(X, replicates=300, seed=7, threads=1)
    for threads in (4, None):
        other = upgma.bootstrap(X, replicates=300, seed=7, threads=threads)
        np.testing.assert_array_equal(other.counts, one.counts)
        np.testing.assert_array_equal(other.au, one.au)
    assert not np.array_equal(upgma.bootstrap(X, replicates=300, seed=8).counts, one.counts)
    assert upgma.bootstrap(X, replicates=2).seed != upgma.bootstrap(X, replicates=2).seed


def test_a_dask_cluster_gives_the_counts_of_the_local_run():
    runs.needs(runs.imports("distributed"), "dask.distributed (Debian python3-distributed)")
    from dask.distributed import Client, LocalCluster

    X = clear_groups()
    local = upgma.bootstrap(X, replicates=400, seed=11)
    with LocalCluster(n_workers=2, threads_per_worker=2, processes=False, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            # Again and again on one client: each call scatters the same
            # data while the last one's are let go.
            again = [upgma.bootstrap(X, replicates=400, seed=11, client=client) for _ in range(3)]
    remote = again[0]
    for other in again[1:]:
        np.testing.assert_array_equal(other.counts, local.counts)
    np.testing.assert_array_equal(remote.counts, local.counts)
    np.testing.assert_array_equal(remote.left_out, local.left_out)
    for name in ("au", "bp", "se_au", "se_bp", "v", "c", "pchi"):
        np.testing.assert_array_equal(getattr(remote, name), getattr(local, name))


def test_the_tree_is_that_of_the_distances_it_names():
    X = clear_groups()
    from scipy.spatial.distance import pdist

    for metric in ("euclidean", "cityblock", "cosine", "correlation"):
        support = upgma.bootstrap(X, metric, replicates=1, seed=1)
        expected = upgma.cluster(pdist(X, metric), precision="double")
        np.testing.assert_array_equal(support.result.merges[["keep", "drop"]], expected.merges[["keep", "drop"]])
        np.testing.assert_allclose(support.result.merges["value"], expected.merges["value"], rtol=1e-12)


def test_missing_values_take_the_correlation_over_the_columns_both_rows_have():
    runs.needs(runs.imports("pandas"), "pandas (Debian python3-pandas)")
    import pandas
    X = clear_groups()
    X[0, :15] = np.nan
    X[5, 10:20] = np.nan
    support = upgma.bootstrap(X, replicates=20, seed=1)
    distances = 1 - pandas.DataFrame(X.T).corr().to_numpy()
    expected = upgma.cluster(distances[np.triu_indices(12, 1)], precision="double")
    np.testing.assert_array_equal(support.result.merges[["keep", "drop"]], expected.merges[["keep", "drop"]])


def test_the_newick_names_each_group_by_its_support():
    runs.needs(runs.imports("Bio.Phylo"), "Biopython (Debian python3-biopython)")
    from Bio import Phylo

    support = upgma.bootstrap(clear_groups(), replicates=200, seed=3)
    names = [f"r{k}" for k in range(12)]
    for kind in ("au", "bp"):
        tree = Phylo.read(io.StringIO(support.newick(kind, labels=names)), "newick")
        by_leaves = {}
        for clade in tree.get_nonterminals():
            leaves = frozenset(int(leaf.name[1:]) for leaf in clade.get_terminals())
            by_leaves[leaves] = clade.confidence if clade.confidence is not None else float(clade.name)
        values = getattr(support, kind)
        for merge, leaves in enumerate(leaf_sets(support.result)):
            assert by_leaves[leaves] == round(100 * values[merge])
    assert not re.search(r"\)\d", support.newick(None))
    table = support.table()
    assert table["au"].tolist() == support.au.tolist() and table["size"][-1] == 12


def test_a_row_constant_over_a_replicates_columns_leaves_it_out():
    X = clear_groups(features=8)
    X[0] = [1, 0, 0, 0, 0, 0, 0, 0]
    support = upgma.bootstrap(X, replicates=200, seed=2)
    assert support.left_out[0] > 0
    # A replicate left out holds no group, not even the root.
    np.testing.assert_array_equal(support.counts[-1], 200 - support.left_out)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda X: upgma.bootstrap(X[:, :1]), ValueError, "at least 2 features"),
        (lambda X: upgma.bootstrap(X[:1]), ValueError, "at least 2 things"),
        (lambda X: upgma.bootstrap(X, scales=[0.5, 0]), ValueError, "a scale must be a finite number above 0"),
        (lambda X: upgma.bootstrap(X, scales=[-1.0]), ValueError, "a scale must be a finite number above 0"),
        (lambda X: upgma.bootstrap(X, scales=[0.01]), ValueError, "draws no feature"),
        (lambda X: upgma.bootstrap(X, scales=[]), ValueError, "at least one relative sample size"),
        (lambda X: upgma.bootstrap(X, replicates=0), ValueError, "replicates must be from 1"),
        (lambda X: upgma.bootstrap(X, seed=-1), ValueError, "seed must be from 0"),
        (lambda X: upgma.bootstrap(X, metric="nearest"), ValueError, "metric must be 'correlation', 'abscor' or"),
        (lambda X: upgma.bootstrap(X[0]), ValueError, "2-D array"),
        (lambda X: upgma.bootstrap(np.full((4, 5), 2.0)), ValueError, "the distance between rows 0 and 1"),
        (lambda X: upgma.bootstrap(X, precision="half"), ValueError, "precision"),
    ],
)
def test_what_it_refuses(call, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(")):
        call(clear_groups())


def write_table(path, X, names):
    """X as a tsv of observations with a header and row names, each value
    written so that it reads back to the same double."""
    lines = ["\t" + "\t".join(f"c{j}" for j in range(X.shape[1]))]
    lines += [name + "\t" + "\t".join(repr(float(v)) for v in row) for name, row in zip(names, X)]
    path.write_text("\n".join(lines) + "\n")


@pytest.mark.parametrize(
    "metric, options, keywords",
    [
        ("correlation", [], {}),
        ("abscor", ["--support", "bp"], {}),
        ("euclidean", ["--scales", "0.7,1,1.3"], {"scales": [0.7, 1, 1.3]}),
        ("cityblock", ["--precision", "single", "--support", "si"], {"precision": "single"}),
    ],
)
def test_upgma_tree_writes_the_support_of_upgma_bootstrap(tmp_path, metric, options, keywords):
    runs.needs(runs.imports("Bio.Phylo"), "Biopython (Debian python3-biopython)")
    from Bio import Phylo

    X = clear_groups(noise=1.5)
    names = [f"r{k}" for k in range(len(X))]
    write_table(tmp_path / "table.tsv", X, names)
    runs.run_upgma_tree(tmp_path, "--observations", "--metric", metric, "--bootstrap", "150", "--seed", "11",
                        "--newick", *options, "table.tsv")
    support = upgma.bootstrap(X, metric, replicates=150, seed=11, **keywords)
    table = np.genfromtxt(tmp_path / "tree.support.tsv", delimiter="\t", names=True)
    merges = support.result.merges
    np.testing.assert_array_equal(table["keep"], merges["keep"])
    np.testing.assert_array_equal(table["drop"], merges["drop"])
    for name in ("au", "bp", "se_au", "se_bp"):
        assert table[name].tolist() == getattr(support, name).tolist(), name
    # Not every group is sure, so that the labels tell the groups apart.
    assert 0.05 < support.au.min() < 0.95
    label = options[options.index("--support") + 1] if "--support" in options else "au"
    newick = (tmp_path / "tree.nwk").read_text()
    assert newick == support.newick(label, labels=names)
    tree = Phylo.read(tmp_path / "tree.nwk", "newick")
    by_leaves = {}
    for clade in tree.get_nonterminals():
        leaves = frozenset(int(leaf.name[1:]) for leaf in clade.get_terminals())
        by_leaves[leaves] = clade.confidence if clade.confidence is not None else float(clade.name)
    for merge, leaves in enumerate(leaf_sets(support.result)):
        assert by_leaves[leaves] == round(100 * getattr(support, label)[merge])
