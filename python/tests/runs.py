"""Whole runs of the built upgma and upgma-tree in a scratch folder, and
readers of the files they write, for comparing the module with them."""

import dataclasses
import math
import os
import pathlib
import subprocess
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal

import numpy as np

SOURCE_DIR = pathlib.Path(os.environ.get("UPGMA_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


def _binary(variable):
    path = os.environ.get(variable)
    if not path:
        raise RuntimeError(f"{variable} is not set: run the tests through CTest (make check)")
    return path


@dataclasses.dataclass
class ProgramRun:
    """What upgma wrote for one matrix."""

    folder: pathlib.Path
    keep: list  # of each merge record of CLUM.DAT, in order
    drop: list
    value_fields: list  # F8.3 fields of CLUM.DAT, as written
    sizes: list  # "N IS" of each report line of OUTPUT.txt
    report_fields: list  # F10.3 fields of the report lines
    leaf_order: list  # from SORTED.DAT


def matrix_text(matrix):
    """Rows of blank-separated values, each read back to the same float32."""
    values = np.asarray(matrix, dtype=np.float32)
    return "".join(" ".join(_number_text(v) for v in row) + "\n" for row in values)


def _number_text(value):
    if math.isnan(value):
        return "NaN"
    return np.format_float_positional(value, unique=True, trim="-")


def run_upgma(folder, matrix_file_text, count, kind):
    """Runs upgma in `folder` on the text of a MATRIX.DAT."""
    folder = pathlib.Path(folder)
    (folder / "MATRIX.DAT").write_text(matrix_file_text)
    answers = f"a run for the Python module\n{count}\n{kind}\n"
    done = subprocess.run([_binary("UPGMA_BINARY")], cwd=folder, input=answers, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    history = (folder / "CLUM.DAT").read_text().splitlines()
    records = history[3:]
    report_lines = [line for line in (folder / "OUTPUT.txt").read_text().splitlines() if line.startswith(" GROUP")]
    sorted_lines = (folder / "SORTED.DAT").read_text().splitlines()[3 + count - 1 :]
    return ProgramRun(
        folder=folder,
        keep=[int(record[0:3]) for record in records],
        drop=[int(record[3:6]) for record in records],
        value_fields=[record[7:15] for record in records],
        sizes=[int(line[42:45]) for line in report_lines],
        report_fields=[line[67:77] for line in report_lines],
        leaf_order=[int(line[p : p + 3]) for line in sorted_lines for p in range(0, len(line), 3)],
    )


def run_upgma_tree(folder, *arguments):
    """Runs upgma-tree in the folder of a run; returns its standard output."""
    done = subprocess.run(
        [_binary("UPGMA_TREE_BINARY"), *arguments], cwd=folder, capture_output=True, text=True
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


def cophenetic_file(folder):
    """tree.coph.txt of upgma-tree: every value in the fewest digits that
    read back to the same float32, so read back, they are its values to the
    bit."""
    text = (pathlib.Path(folder) / "tree.coph.txt").read_text()
    return np.array([[np.float32(v) for v in line.split()] for line in text.splitlines()], dtype=np.float32)


def fixed_field(value, width, decimals):
    """A float32 as the program writes it with Fw.d: the exact value cut to
    8 significant digits, then rounded half up at the last decimal shown
    (for values with at most 8 - d integer digits); NaN and INF by name."""
    value = float(np.float32(value))
    if math.isnan(value) or math.isinf(value):
        text = ("-" if math.copysign(1.0, value) < 0 else "") + ("NaN" if math.isnan(value) else "INF")
        return text.rjust(width)
    exact = Decimal(value)
    if exact != 0:
        exact = exact.quantize(Decimal(1).scaleb(exact.adjusted() - 7), rounding=ROUND_DOWN)
    shown = exact.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    if shown == 0:
        shown = abs(shown)
    text = f"{shown:.{decimals}f}"
    return "*" * width if len(text) > width else text.rjust(width)


def example_names():
    return sorted(p.name for p in EXAMPLES.iterdir() if (p / "MATRIX.DAT").is_file())


def example_answers(name):
    """The number of things and the kind answer of an example."""
    lines = (EXAMPLES / name / "answers.txt").read_text().splitlines()
    return int(lines[1]), lines[2].strip()


def example_labels(name):
    """The labels of labels.txt, after each line's number."""
    lines = (EXAMPLES / name / "labels.txt").read_text().splitlines()
    return [line.split(None, 1)[1].strip() for line in lines if line.strip()]


def in_ci():
    """CI is set, and not to 0 or false: there a missing tool is a missing
    install step."""
    return os.environ.get("CI", "") not in ("", "0", "false")


def needs(available, what):
    """Skips the calling test unless `available` (fails it in CI); `what`
    names the tool and its Debian package."""
    import pytest

    if available:
        return
    if in_ci():
        pytest.fail(f"CI lacks {what}")
    pytest.skip(f"needs {what}")


def imports(module):
    try:
        __import__(module)
    except ImportError:
        return False
    return True


def r_has(package):
    """Whether Rscript runs and has the R package."""
    try:
        done = subprocess.run(
            ["Rscript", "-e", f"quit(status = !requireNamespace('{package}', quietly = TRUE))"], capture_output=True
        )
    except FileNotFoundError:
        return False
    return done.returncode == 0
