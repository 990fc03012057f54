"""The dendrogram page in headless chromium: how long a page of 100,000 and
of 1,000,000 leaves takes to be ready, a cut to redraw, and how many frames
a second panning and zooming keep, by the page's own clock; and the file's
bytes a leaf.

    /usr/bin/python3 bench/page.py build/upgma-tree [--sizes 100000,1000000] [--work DIR] [--markdown FILE]

Needs chromium, chromium-driver and python3-selenium (as the page's tests).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

# The browser as the page's tests start it; no bytecode left in the checkout.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "page"))
from page_browser import Browser, Opened, what_is_missing, write_pairs  # noqa: E402

CUTOFF = 0.002

# Redraws after a cut: the cut and the drawing, timed in the page.
CUT_SCRIPT = """
const d = window.dendrogram;
const times = [];
for (const how of arguments[0]) {
  const started = performance.now();
  d.cut(how);
  d.draw();
  times.push(performance.now() - started);
}
return times;
"""

# Frames of a pan or a zoom, a step a frame for `seconds`: the page's
# frames as the browser shows them (the time between animation frames) and
# what each drawing took.
MOTION_SCRIPT = """
const [kind, seconds, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const d = window.dendrogram;
const n = d.count;
// A pan across 2,000 leaves; a zoom from the whole tree to 1,800 leaves and back.
if (kind === "pan") d.view({u0: n * 0.4, u1: n * 0.4 + Math.min(n, 2000)});
else d.fit();
const stamps = [];
const draws = [];
const step = (stamp) => {
  stamps.push(stamp);
  const v = d.view();
  if (kind === "pan") d.view({u0: v.u0 + 7, u1: v.u1 + 7});
  else {
    const factor = stamps.length % 120 < 60 ? 0.9 : 1 / 0.9;
    const middle = (v.u0 + v.u1) / 2;
    const half = (v.u1 - v.u0) / 2 * factor;
    d.view({u0: middle - half, u1: middle + half});
  }
  const started = performance.now();
  d.draw();
  draws.push(performance.now() - started);
  if (stamp - stamps[0] < seconds * 1000) requestAnimationFrame(step);
  else done({frames: stamps.length - 1, seconds: (stamp - stamps[0]) / 1000, draws});
};
requestAnimationFrame(step);
"""


def measure(browser, upgma_tree, things, work):
    pairs = os.path.join(work, f"pairs-{things}.dist")
    if not os.path.exists(pairs):
        write_pairs(pairs, things, CUTOFF)
    prefix = os.path.join(work, f"page-{things}")
    started = time.perf_counter()
    subprocess.run([upgma_tree, "--format", "pairs", "--cutoff", str(CUTOFF), "--quiet", "--html", "-o", prefix, pairs],
                   check=True)
    written = time.perf_counter() - started
    page_path = prefix + ".html"
    started = time.perf_counter()
    page = Opened(browser.driver, page_path, timeout=300)
    opened = time.perf_counter() - started
    timings = page.run("return window.dendrogram.timings")
    cuts = page.run(CUT_SCRIPT, [{"k": 3}, {"k": 10}, {"k": 100}, {"k": 1000}, {"k": 10000}, {"height": CUTOFF / 3},
                                 {"height": CUTOFF / 10}])
    page.run("window.dendrogram.cut({k: 12})")
    motions = {kind: page.driver.execute_async_script(MOTION_SCRIPT, kind, 3) for kind in ("pan", "zoom")}
    return {
        "things": things,
        "bytes_per_leaf": os.path.getsize(page_path) / things,
        "written_s": written,
        "ready_ms": timings["ready"],
        "opened_s": opened,
        "cut_ms": cuts,
        "fps": {kind: m["frames"] / m["seconds"] for kind, m in motions.items()},
        "draw_ms": {kind: statistics.median(m["draws"]) for kind, m in motions.items()},
        "console": page.console,
        "requests": page.foreign_requests(),
    }


def markdown(rows, load):
    lines = [
        f"Headless chromium, a window of 1200 x 800, load average {load}:",
        "",
        "| leaves | file, bytes a leaf | ready after opening | a cut and its redraw, slowest | pan, frames a second "
        "(a drawing, median) | zoom, frames a second (a drawing, median) |",
        "|---:|---:|---:|---:|---:|---:|",
    ]
    for r in rows:
        lines.append(
            f"| {r['things']:,} | {r['bytes_per_leaf']:.1f} | {r['ready_ms'] / 1000:.2f} s | {max(r['cut_ms']):.0f} ms "
            f"| {r['fps']['pan']:.0f} ({r['draw_ms']['pan']:.1f} ms) | {r['fps']['zoom']:.0f} ({r['draw_ms']['zoom']:.1f} ms) |")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("upgma_tree")
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--work", default=None, help="folder for the pairs files and pages (default: a temporary one)")
    parser.add_argument("--markdown", default=None, help="write the table to this file too")
    arguments = parser.parse_args()
    lacking = what_is_missing()
    if lacking:
        sys.exit(f"bench/page.py: needs {lacking}")
    work = arguments.work or tempfile.mkdtemp(prefix="upgma-page-bench-")
    os.makedirs(work, exist_ok=True)
    browser = Browser()
    try:
        rows = [measure(browser, arguments.upgma_tree, int(size), work) for size in arguments.sizes.split(",")]
    finally:
        browser.close()
    for row in rows:
        print(row)
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    table = markdown(rows, load)
    print(table)
    if arguments.markdown:
        with open(arguments.markdown, "w", encoding="utf-8") as file:
            file.write(table)


if __name__ == "__main__":
    main()
