"""Debian's chromium, headless, with a fresh profile in a temporary folder
and no network, driven by chromedriver through selenium; and the trees the
page's tests and its benchmark open in it. Shared by
tests/page/test_page_browser.py and bench/page.py."""

import json
import os
import shutil
import tempfile

import numpy as np

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def what_is_missing():
    """The tool the browser needs and the machine lacks, with its Debian
    package; None when everything is there."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "selenium (Debian python3-selenium)"
    for path, package in ((CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")):
        if not os.access(path, os.X_OK):
            return f"{path} (Debian {package})"
    return None


class Browser:
    """A headless chromium of its own: root needs --no-sandbox; every host
    name but 127.0.0.1 (a test's own server) resolves to nothing and the
    proxy is a closed port, so that a request could not leave the machine
    even if the page made one."""

    def __init__(self, width=1200, height=800):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="upgma-page-profile-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", f"--user-data-dir={self.profile}",
                         f"--window-size={width},{height}", "--no-first-run", "--no-default-browser-check",
                         "--disable-extensions", "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--disable-dev-shm-usage", "--proxy-server=127.0.0.1:9",
                         "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        # The driver named, so that selenium never looks for one on the network.
        self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(120)

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


class Opened:
    """A page opened in the browser and ready, with what it wrote on the
    console and the requests its document made: the file at `path`, or the
    page at `url`."""

    def __init__(self, driver, path, fragment="", timeout=120, url=None):
        from selenium.webdriver.support.ui import WebDriverWait

        self.driver = driver
        driver.get_log("browser")
        driver.get_log("performance")
        self.url = url or "file://" + os.path.abspath(path)
        driver.get(self.url + fragment)
        WebDriverWait(driver, timeout).until(lambda d: d.execute_script("return document.body.dataset.ready") == "1")
        self.console = [entry for entry in driver.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]
        self.requests = []
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            # The requests of this page's document; the browser's own pages
            # (a new tab starting up) make theirs.
            params = message.get("params", {})
            if message["method"] == "Network.requestWillBeSent" and self.ours(params.get("documentURL", "")):
                self.requests.append(params["request"]["url"])

    def ours(self, url):
        return url.split("#")[0] == self.url

    def run(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def foreign_requests(self):
        """Every request but the page's own file."""
        return [url for url in self.requests if not self.ours(url)]


def groups_file(path):
    """The labels and the groups of upgma-tree's groups file, in thing order."""
    labels, groups = [], []
    with open(path, encoding="utf-8") as file:
        for line in file:
            _, label, group = line.rstrip("\n").split("\t")
            labels.append(label)
            groups.append(int(group))
    return labels, groups


def write_pairs(path, things, cutoff, seed=34):
    """A pairs file of things on a line in three runs far apart, each thing
    paired with its four nearest on either side that are closer than the
    cutoff; every other pair is left out, so that the top of the tree stands
    above the certain height. Things are named t0, t1, ..."""
    rng = np.random.default_rng(seed)
    third = things // 3
    runs = np.repeat([0.0, 1.0, 2.0], [third, third, things - 2 * third])
    x = np.sort(rng.random(things) * 0.4 + runs)
    firsts, seconds, gaps = [], [], []
    for offset in range(1, 5):
        first = np.arange(things - offset)
        gap = np.round(x[first + offset] - x[first], 7)
        near = gap < cutoff
        firsts.append(first[near])
        seconds.append(first[near] + offset)
        gaps.append(gap[near])
    a, b, v = np.concatenate(firsts), np.concatenate(seconds), np.concatenate(gaps)
    order = np.lexsort((b, a))
    with open(path, "w", encoding="ascii") as file:
        file.write("".join(f"t{i} t{j} {value:.7f}\n" for i, j, value in zip(a[order], b[order], v[order])))
