"""The labels of a Newick tree, written by upgma-tree and by Result.newick(),
as the common readers give them back: ape's read.tree, Biopython's
Bio.Phylo.read and DendroPy (with preserve_underscores=True). Each reader's
changes are the ones the Python guide's table lists, and no others."""

import subprocess

import numpy as np
import pytest

import runs
import upgma

LABELS = [
    "Homo_sapiens",
    "Brüssel",
    "Calais's",
    "a b",
    "x(1)",
    "k:v",
    "a;b",
    "a,b",
    "[note]",
    "123",
    'Smith "J."',
    'a"b',
    ("Lorem_ipsum-" * 17)[:200],
]


def needs_quotes(label):
    return any(c in " ()[]':;,\"" for c in label)


# What each reader makes of a label, as the guide's table says.
def as_dendropy_reads(label):
    return label


def as_biopython_reads(label):
    # A doubled quote inside quotes starts the label anew.
    return label.rsplit("'", 1)[-1] if "'" in label else label


def as_ape_reads(label):
    # read.tree keeps the quotes of a quoted label, and a label with a
    # doubled quote in it becomes NA.
    if "'" in label:
        return None
    return f"'{label}'" if needs_quotes(label) else label


def read_with_dendropy(path):
    import dendropy

    tree = dendropy.Tree.get(path=str(path), schema="newick", preserve_underscores=True)
    return [leaf.taxon.label for leaf in tree.leaf_node_iter()]


def read_with_biopython(path):
    from Bio import Phylo

    return [leaf.name for leaf in Phylo.read(str(path), "newick").get_terminals()]


# One label a line, NA as a line of its own that no label of the table is.
APE_SCRIPT = """
suppressMessages(library(ape))
labels <- suppressWarnings(read.tree(commandArgs(TRUE)[1]))$tip.label
writeLines(ifelse(is.na(labels), "<NA>", labels))
"""


def read_with_ape(path):
    done = subprocess.run(["Rscript", "-e", APE_SCRIPT, str(path)], capture_output=True, text=True, encoding="utf-8")
    assert done.returncode == 0, done.stderr
    return [None if line == "<NA>" else line for line in done.stdout.splitlines()]


READERS = {
    "dendropy": (read_with_dendropy, as_dendropy_reads),
    "biopython": (read_with_biopython, as_biopython_reads),
    "ape": (read_with_ape, as_ape_reads),
}


def needs_reader(name):
    if name == "dendropy":
        runs.needs(runs.imports("dendropy"), "DendroPy (Debian python3-dendropy)")
    elif name == "biopython":
        runs.needs(runs.imports("Bio.Phylo"), "Biopython (Debian python3-biopython)")
    else:
        runs.needs(runs.r_has("ape"), "Rscript with ape (Debian r-cran-ape)")


def distances(count):
    """Distinct distances, so that the tree has no ties."""
    rng = np.random.default_rng(23)
    upper = np.triu(rng.random((count, count)) + 1.0, 1)
    return (upper + upper.T).astype(np.float32)


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    """The tree file of each writer and the labels of its leaves from left
    to right."""
    folder = tmp_path_factory.mktemp("newick")
    matrix = distances(len(LABELS))
    result = upgma.cluster(matrix, "dis")
    in_leaf_order = [LABELS[t - 1] for t in result.leaf_order]
    (folder / "module.nwk").write_text(result.newick(LABELS), encoding="utf-8")
    (folder / "matrix.txt").write_text(runs.matrix_text(matrix))
    (folder / "labels.txt").write_text("".join(label + "\n" for label in LABELS), encoding="utf-8")
    runs.run_upgma_tree(folder, "matrix.txt", "--format", "tsv", "--precision", "single", "--kind", "dis", "-l",
                        "labels.txt", "--newick")
    assert (folder / "tree.nwk").read_text(encoding="utf-8") == (folder / "module.nwk").read_text(encoding="utf-8")
    return {"upgma-tree": folder / "tree.nwk", "Result.newick": folder / "module.nwk"}, in_leaf_order


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("writer", ["upgma-tree", "Result.newick"])
def test_each_reader_changes_only_what_the_table_says(written, writer, reader):
    needs_reader(reader)
    files, in_leaf_order = written
    read, expected = READERS[reader]
    assert read(files[writer]) == [expected(label) for label in in_leaf_order]

