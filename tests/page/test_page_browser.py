"""The dendrogram page in a real browser: Debian's chromium, headless, with a
fresh profile and no network, driven by chromedriver through selenium.

The page of a 100,000-thing tree from upgma-tree --html opens without a
console error or a network request, from a file and from a server; it
cuts as upgma-tree's groups files cut, counts as a count of the labels,
draws a full and a zoomed view that differ, keeps its state in the
fragment and answers the wheel, a drag, the keys and the pointer; the
pages of Python's Result.html and R's write_html on the same pairs give
the same groups; similarities cut as upgma-tree cuts them; a selection's
members download as text and CSV; hostile labels and titles stay text.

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
def first_opening(browser, tree_files):
    return Opened(browser, tree_files["page"])


@pytest.fixture
def tree_page(browser, tree_files, first_opening):
    """The page of the 100,000 things: as first opened, with what it logged
    then, while the browser still shows it; else opened again."""
    if browser.current_url.split("#")[0] == first_opening.url:
        return first_opening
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


def test_the_page_opens_from_a_server_as_from_a_file(browser, tree_files):
    import functools
    import http.server
    import threading

    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(tree_files["folder"]))
    handler.log_message = lambda *arguments: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/k3.html"
        page = Opened(browser, None, "#cut=k:3", url=url)
        assert page.console == [] and page.foreign_requests() == []
        assert [request.split("#")[0] for request in page.requests] == [url]
        assert page.run("return window.dendrogram.groups()") == tree_files["k3"]
    finally:
        server.shutdown()
        server.server_close()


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


def test_the_members_of_a_selection_download_as_text_and_csv(browser, tmp_path):
    import upgma

    labels = ["plain", 'a "quoted", name', "third", "fourth"]
    path = tmp_path / "four.html"
    upgma.cluster([[0, 2, 6, 10], [2, 0, 5, 9], [6, 5, 0, 4], [10, 9, 4, 0]]).html(path, labels=labels)
    page = Opened(browser, path)
    # The blobs handed to the download links, read back as text.
    page.run("window.saved = []; const made = URL.createObjectURL;"
             "URL.createObjectURL = (blob) => { window.saved.push(blob); return made(blob); };"
             "HTMLAnchorElement.prototype.click = function () { window.named = this.download; };")
    page.run("window.dendrogram.cut({k: 2}); window.dendrogram.draw();")
    from selenium.webdriver.common.action_chains import ActionChains

    overlay = browser.find_element("id", "overlay")
    # Things 1 and 2 stand first in the leaf order: the upper half of the leaves (root on the left).
    ActionChains(browser).move_to_element_with_offset(overlay, 0, -overlay.size["height"] // 4).click().perform()
    assert page.run("return document.querySelector('#selection .head').textContent") == "Group 1: 2 things"
    browser.find_element("xpath", "//button[text()='CSV']").click()
    browser.find_element("xpath", "//button[text()='Members as text']").click()
    texts = browser.execute_async_script(
        "const done = arguments[0]; Promise.all(window.saved.map((b) => b.text())).then(done);")
    assert texts == ['thing,label,group\r\n1,plain,1\r\n2,"a ""quoted"", name",1\r\n', 'plain\na "quoted", name\n']
    assert page.run("return window.named") == "members.txt"


def test_the_wheel_a_drag_and_the_keys_move_the_view(tree_page):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin

    driver = tree_page.driver
    tree_page.run("window.dendrogram.orientation('left'); window.dendrogram.fit();")
    overlay = driver.find_element("id", "overlay")
    whole = tree_page.run("return window.dendrogram.view()")
    ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(overlay), 0, -300).perform()
    zoomed = tree_page.run("return window.dendrogram.view()")
    assert zoomed["u1"] - zoomed["u0"] < 0.8 * (whole["u1"] - whole["u0"])
    ActionChains(driver).move_to_element(overlay).click_and_hold().move_by_offset(0, 120).release().perform()
    dragged = tree_page.run("return window.dendrogram.view()")
    assert dragged["u0"] < zoomed["u0"] and dragged["u1"] - dragged["u0"] == pytest.approx(zoomed["u1"] - zoomed["u0"])
    overlay.send_keys("0")
    assert tree_page.run("return window.dendrogram.view()") == whole
    overlay.send_keys("o")
    assert tree_page.run("return window.dendrogram.orientation()") == "top"
    overlay.send_keys("o")
    # Hovering shows the node under the pointer: its height, its size and its first members.
    ActionChains(driver).move_to_element_with_offset(overlay, 100, 0).perform()
    tip = tree_page.run("const tip = document.getElementById('tip'); return [tip.hidden, tip.textContent];")
    assert tip[0] is False
    height, size, members = tip[1].split("\n")
    assert height.startswith("height ") and size.endswith(" things") and members.startswith("t")


def test_similarities_cut_at_a_height_as_upgma_tree_cuts_them(browser, tmp_path):
    binary = os.environ["UPGMA_TREE_BINARY"]
    matrix = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "Harman74_cor", "MATRIX.DAT")
    common = [binary, matrix, "-n", "24", "--kind", "sim", "--quiet", "--html"]
    subprocess.run(common + ["--height", "0.45", "-o", str(tmp_path / "level")], check=True)
    subprocess.run(common + ["-k", "5", "-o", str(tmp_path / "k5")], check=True)
    page = Opened(browser, tmp_path / "level.html")
    assert page.console == []
    count = page.run("return window.dendrogram.cut({height: 0.45})")
    assert page.run("return window.dendrogram.groups()") == groups_file(tmp_path / "level.groups.tsv")[1]
    assert 1 < count < 24
    page.run("window.dendrogram.cut({k: 5})")
    assert page.run("return window.dendrogram.groups()") == groups_file(tmp_path / "k5.groups.tsv")[1]
