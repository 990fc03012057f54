"""The dendrogram page in a real browser: Debian's chromium, headless, with a
fresh profile and no network, driven by chromedriver through selenium.

The page of a 100,000-thing tree from upgma-tree --html opens without a
console error or a network request, cuts as upgma-tree's groups files
cut, counts as a count of the labels, and draws a full and a zoomed view
that differ; the pages of Python's Result.html and R's write_html on the
same pairs give the same groups; hostile labels and titles stay text.

Environment: UPGMA_TREE_BINARY (upgma-tree), PYTHONPATH with the module,
UPGMA_R_LIBRARY (where R CMD check installed the package; optional
outside CI). Outside CI a missing browser skips the tests; under CI it
fails them.
"""

import io
import os
import subprocess

import numpy as np
import pytest

from page_browser import Browser, Opened, groups_file, what_is_missing, write_pairs

IN_CI = os.environ.get("CI", "") not in ("", "0", "false")
THINGS = 100_000
CUTOFF = 0.002
LEVEL = 0.0007  # a --height below the cutoff


def missing(what):
    if IN_CI:
        pytest.fail(f"CI lacks {what}")
    pytest.skip(f"needs {what}")


@pytest.fixture(scope="module")
def browser():
    lacking = what_is_missing()
    if lacking:
        missing(lacking)
    chromium = Browser()
    yield chromium.driver
    chromium.close()


@pytest.fixture(scope="module")
def tree_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("page")
    pairs = folder / "things.dist"
    write_pairs(pairs, THINGS, CUTOFF)
    binary = os.environ["UPGMA_TREE_BINARY"]
    common = [binary, "--format", "pairs", "--cutoff", str(CUTOFF), "--quiet", str(pairs)]
    subprocess.run(common + ["--html", "-k", "3", "-o", str(folder / "k3")], check=True)
    subprocess.run(common + ["--height", str(LEVEL), "-o", str(folder / "level")], check=True)
    labels, k3 = groups_file(folder / "k3.groups.tsv")
    return {
        "folder": folder,
        "pairs": pairs,
        "page": folder / "k3.html",
        "labels": labels,
        "k3": k3,
        "level": groups_file(folder / "level.groups.tsv")[1],
    }


@pytest.fixture(scope="module")
def tree_page(browser, tree_files):
    return Opened(browser, tree_files["page"])


def test_the_page_opens_without_a_console_message_or_a_request(tree_page, tree_files):
    assert tree_page.console == []
    assert tree_page.foreign_requests() == []
    assert tree_page.run("return window.dendrogram.count") == THINGS
    assert os.path.getsize(tree_files["page"]) <= 40 * THINGS


def test_cuts_give_the_groups_files_groups(tree_page, tree_files):
    assert tree_page.run("return window.dendrogram.cut({k: 3})") == 3
    assert tree_page.run("return window.dendrogram.groups()") == tree_files["k3"]
    count = tree_page.run("return window.dendrogram.cut({height: arguments[0]})", LEVEL)
    groups = tree_page.run("return window.dendrogram.groups()")
    assert groups == tree_files["level"]
    assert count == max(tree_files["level"]) and count > 3
    assert tree_page.run("return document.getElementById('group-count').textContent") == f"{count} groups"
    assert tree_page.run("return window.dendrogram.cut()") == 0
    assert tree_page.run("return window.dendrogram.groups()") is None


@pytest.mark.parametrize("text", ["t1", "T99", "t12345", "99999", "nothing", "t"])
def test_search_counts_the_labels_that_hold_the_text(tree_page, tree_files, text):
    expected = sum(text.lower() in label.lower() for label in tree_files["labels"])
    assert tree_page.run("return window.dendrogram.search(arguments[0])", text) == expected
    shown = tree_page.run("return document.getElementById('match-count').textContent")
    assert shown == f"{expected} {'match' if expected == 1 else 'matches'}"


def screenshot_colours(driver):
    try:
        from PIL import Image
    except ImportError:
        missing("PIL (Debian python3-pil)")

    image = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    return image, len(set(image.getdata()))


def test_a_zoomed_view_is_drawn_and_differs_from_the_full_view(tree_page):
    tree_page.run("window.dendrogram.search(''); window.dendrogram.cut({k: 3}); window.dendrogram.fit(); "
                  "window.dendrogram.draw();")
    full, full_colours = screenshot_colours(tree_page.driver)
    tree_page.run("window.dendrogram.view({u0: 500, u1: 540}); window.dendrogram.draw();")
    zoomed, zoomed_colours = screenshot_colours(tree_page.driver)
    assert full_colours > 20 and zoomed_colours > 20
    assert full.tobytes() != zoomed.tobytes()
    # Labels are drawn where they fit: the zoomed view holds forty of them.
    assert tree_page.run("return window.dendrogram.view().u1 - window.dendrogram.view().u0") == 40


def test_the_state_goes_into_the_fragment_and_comes_back(browser, tree_files):
    page = Opened(browser, tree_files["page"])
    page.run("window.dendrogram.cut({k: 7}); window.dendrogram.search('t42');")
    from selenium.webdriver.support.ui import WebDriverWait

    WebDriverWait(browser, 10).until(lambda d: "cut=k:7" in d.current_url)
    again = Opened(browser, tree_files["page"], "#" + browser.current_url.split("#", 1)[1])
    assert again.run("return Math.max(...window.dendrogram.groups())") == 7
    assert again.run("return document.getElementById('search').value") == "t42"


def test_pythons_page_cuts_as_upgma_tree(browser, tree_files):
    import upgma

    X, names = upgma.read_pairs(tree_files["pairs"])
    result = upgma.cluster(X, "dis", cutoff=CUTOFF)
    path = tree_files["folder"] / "python.html"
    result.html(path, labels=names)
    page = Opened(browser, path)
    assert page.console == [] and page.foreign_requests() == []
    assert page.run("return window.dendrogram.cut({k: 3})") == 3
    assert page.run("return window.dendrogram.groups()") == tree_files["k3"]
    page.run("window.dendrogram.cut({height: arguments[0]})", LEVEL)
    assert page.run("return window.dendrogram.groups()") == tree_files["level"]


def test_rs_page_cuts_as_upgma_tree(browser, tree_files):
    library = os.environ.get("UPGMA_R_LIBRARY", "")
    if not library or not os.path.isdir(os.path.join(library, "upgma")):
        missing("the R package installed by RPackage.Check (UPGMA_R_LIBRARY)")
    path = tree_files["folder"] / "r.html"
    script = (
        "args <- commandArgs(TRUE); library(upgma, lib.loc = args[1]);"
        "d <- read.table(args[2], colClasses = c('character', 'character', 'numeric'));"
        "write_html(upgma(d, cutoff = as.numeric(args[3])), args[4])"
    )
    subprocess.run(["Rscript", "-e", script, library, str(tree_files["pairs"]), str(CUTOFF), str(path)], check=True)
    page = Opened(browser, path)
    assert page.console == [] and page.foreign_requests() == []
    assert page.run("return window.dendrogram.cut({k: 3})") == 3
    assert page.run("return window.dendrogram.groups()") == tree_files["k3"]
    page.run("window.dendrogram.cut({height: arguments[0]})", LEVEL)
    assert page.run("return window.dendrogram.groups()") == tree_files["level"]


HOSTILE = [
    "say \"hi\" 'there'",
    "</script><script>window.hacked = 1</script>",
    "<img src=x onerror=\"window.hacked = 2\">",
    "Z\u00fcrich \u6771\u4eac \U0001F332",
    "x" * 200,
    "<!-- & \u2028 \\ back",
]


def test_hostile_labels_and_title_are_shown_as_text(browser, tmp_path):
    from selenium.webdriver.common.action_chains import ActionChains
    import upgma

    cells = np.array([[0, 1, 4, 5, 8, 9], [1, 0, 4, 5, 8, 9], [4, 4, 0, 2, 8, 9],
                      [5, 5, 2, 0, 8, 9], [8, 8, 8, 8, 0, 3], [9, 9, 9, 9, 3, 0]], dtype=float)
    path = tmp_path / "hostile.html"
    upgma.cluster(cells, "dis").html(path, labels=HOSTILE, title="</title><script>window.hacked = 3</script>")
    page = Opened(browser, path)
    assert page.console == [] and page.foreign_requests() == []
    assert page.run("return window.hacked === undefined && document.images.length === 0")
    assert page.run("return document.title") == "</title><script>window.hacked = 3</script>"
    for label in HOSTILE:
        assert page.run("return window.dendrogram.search(arguments[0])", label) == 1
    assert page.run("return window.dendrogram.search('<script>')") == 1
    # A click on a leaf with the whole tree as one group lists every label as text.
    page.run("window.dendrogram.search(''); window.dendrogram.cut({k: 1}); window.dendrogram.draw();")
    overlay = browser.find_element("id", "overlay")
    ActionChains(browser).move_to_element(overlay).click().perform()
    listed = page.run("const list = document.querySelector('#selection pre');"
                      "return [list.children.length, list.textContent, document.getElementById('selection').hidden];")
    assert listed[0] == 0 and listed[2] is False
    assert sorted(listed[1].split("\n")) == sorted(label for label in HOSTILE)
    assert page.run("return window.hacked === undefined")
