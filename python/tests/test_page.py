"""Result.html and the notebook's view: the page that upgma-tree --html
writes, from the module. What the page does is tested in a browser
(tests/page)."""

import html
import json
import re

import numpy as np
import pytest

import runs
import upgma

CELLS = [[0, 2, 6, 10], [2, 0, 5, 9], [6, 5, 0, 4], [10, 9, 4, 0]]


def packed_tree(page):
    """The JSON object the page's script unpacks."""
    found = re.search(rb'<script type="application/json" id="upgma-tree">(.*?)</script>', page, re.S)
    return json.loads(found.group(1))


def test_html_writes_the_page_with_the_labels_and_the_title(tmp_path):
    path = tmp_path / "tree.html"
    assert upgma.cluster(CELLS).html(path, labels=["a", "b", "</script>", "d"], title="Four <things>") == path
    page = path.read_bytes()
    packed = packed_tree(page)
    assert (packed["count"], packed["kind"], packed["labels"]) == (4, "dis", ["a", "b", "</script>", "d"])
    assert packed["title"] == "Four <things>"
    assert b"<title>Four &lt;things></title>" in page


def test_similarities_and_the_certain_height_reach_the_page(tmp_path):
    runs.needs(runs.imports("scipy.sparse"), "scipy (Debian python3-scipy)")
    import scipy.sparse as scipy_sparse
    result = upgma.cluster(1 - np.array(CELLS) / 10, "sim", self_similarity=1.0)
    assert packed_tree(result._page(None, None))["kind"] == "sim"
    X = scipy_sparse.coo_array(([0.01, 0.02, 0.01], ([0, 1, 2], [1, 2, 3])), shape=(4, 4))
    pairs = upgma.cluster(X, "dis", cutoff=0.05)
    assert pairs.certain_height is not None
    assert packed_tree(pairs._page(None, None))["certain"] == pytest.approx(pairs.certain_height, rel=0, abs=0)


@pytest.mark.parametrize("labels, error", [(["a", "b"], ValueError), (["a", "b", "c", 4], TypeError)])
def test_html_refuses_labels_that_do_not_fit(tmp_path, labels, error):
    with pytest.raises(error):
        upgma.cluster(CELLS).html(tmp_path / "tree.html", labels=labels)
    assert not (tmp_path / "tree.html").exists()


def test_a_notebook_shows_a_small_tree_inline_and_links_a_large_one(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    result = upgma.cluster(CELLS)
    inline = result._repr_html_()
    assert inline.startswith("<iframe") and "<script" not in inline
    page = html.unescape(re.search(r'srcdoc="(.*)"', inline, re.S).group(1))
    assert packed_tree(page.encode())["count"] == 4
    assert list(tmp_path.iterdir()) == []

    monkeypatch.setattr(upgma.Result, "_inline_things", 3)
    linked = result._repr_html_()
    saved = list(tmp_path.iterdir())
    assert len(saved) == 1 and saved[0].name.startswith("upgma-dendrogram-")
    assert f'href="{saved[0].name}"' in linked
    assert packed_tree(saved[0].read_bytes())["count"] == 4
