"""One matrix written by R, pandas and numpy and in every format by hand,
read by upgma.read_matrix and by upgma-tree: the same cells bit for bit and
the same labels from each file; a table of bad files, each refused with
upgma-tree's message; and a table of files that two formats fit, each with
upgma-tree's warning where the two read it apart."""

import os
import pathlib
import re
import shutil
import subprocess
import warnings

import numpy as np
import pytest

import runs
import upgma

# Cells near the middle of two floats: the middle itself (a double), one
# double above it, and ordinary decimals. Every format but dat reads the
# nearest double, as numpy does (and in single precision rounds it once to
# float32, ties to even); dat keeps upgma's own reading of the text.
UPPER = [948.6495056152344, 0.7310586273670197, 3.333333373069763, 12.5, 0.1, 0.7310586273670198]
LABELS = ["Aachen", 'a"b', "Zürich", "Bonn"]
N = 4


def source_matrix():
    d = np.zeros((N, N))
    d[np.triu_indices(N, 1)] = UPPER
    return d + d.T


def text(value):
    return "%.17g" % value


def tool_or_fail_in_ci(available, what):
    """Whether a tool is there; in CI its absence fails the test."""
    if not available and runs.in_ci():
        pytest.fail(f"CI lacks {what}")
    return available


def square_lines(d, names=None, separator=" "):
    rows = []
    for r in range(N):
        cells = [text(v) for v in d[r]]
        rows.append(separator.join(([names[r]] if names else []) + cells))
    return rows


def hand_written(folder, d):
    """The formats written here, as their writers write them: name, format
    to name (None: told from the content), whether the file names things."""
    lower = [" ".join(text(d[r, c]) for c in range(r)) for r in range(1, N)]
    lower_diagonal = [" ".join(text(d[r, c]) for c in range(r + 1)) for r in range(N)]
    upper = [" ".join(text(d[r, c]) for c in range(r + 1, N)) for r in range(N)]
    upper_diagonal = [" ".join(text(d[r, c]) for c in range(r, N)) for r in range(N)]
    files = {
        "square.phy": ([str(N)] + square_lines(d, LABELS), None, True),
        "lower.phy": ([str(N), LABELS[0]] + [f"{LABELS[r]} {lower[r - 1]}" for r in range(1, N)], None, True),
        "upper.phy": ([str(N)] + [f"{LABELS[r]} {upper[r]}".rstrip() for r in range(N)], None, True),
        "upper_diagonal.phy": ([str(N)] + [f"{LABELS[r]} {upper_diagonal[r]}" for r in range(N)], None, True),
        "condensed.txt": ([text(v) for v in UPPER], None, False),
        "lower.txt": (lower, "lower", False),
        "lower_diagonal.txt": (lower_diagonal, "lower-diagonal", False),
        "blanks.tsv": (square_lines(d), "tsv", False),
        "write_csv2.csv": (
            ['"";' + ";".join('"' + n.replace('"', '""') + '"' for n in LABELS)]
            + ['"' + LABELS[r].replace('"', '""') + '";' + ";".join(text(v).replace(".", ",") for v in d[r])
               for r in range(N)],
            None,
            True,
        ),
    }
    for name, (lines, _, _) in files.items():
        (folder / name).write_text("\n".join(lines) + "\n", encoding="utf-8")
    return {name: (fmt, named) for name, (_, fmt, named) in files.items()}


def numpy_written(folder, d):
    np.savetxt(folder / "savetxt.csv", d, fmt="%.17g", delimiter=",")
    return {"savetxt.csv": (None, False)}


def pandas_written(folder, d):
    if not tool_or_fail_in_ci(runs.imports("pandas"), "pandas for /usr/bin/python3 (Debian python3-pandas)"):
        return {}
    import pandas as pd

    pd.DataFrame(d, index=LABELS, columns=LABELS).to_csv(folder / "pandas.csv")
    return {"pandas.csv": (None, True)}


def r_written(folder, d):
    if not tool_or_fail_in_ci(shutil.which("Rscript") is not None, "Rscript (Debian r-base-core)"):
        return {}
    # Each cell as the text of its double (R writes 15 digits of a number).
    script = f"""
d <- matrix(sprintf("%.17g", c({", ".join(text(v) for v in d.ravel())})), {N}, byrow = TRUE,
            dimnames = list(c({", ".join(_r_string(n) for n in LABELS)}), c({", ".join(_r_string(n) for n in LABELS)})))
write.csv(d, "write_csv.csv", quote = TRUE, fileEncoding = "UTF-8")
write.csv2(chartr(".", ",", d), "write_csv2_r.csv", fileEncoding = "UTF-8")
write.table(noquote(d), "write_table.txt", fileEncoding = "UTF-8")
m <- as.matrix(as.dist(matrix(as.numeric(d), {N}, dimnames = dimnames(d))))
write.csv(matrix(sprintf("%.17g", m), {N}, dimnames = dimnames(m)), "as_matrix_dist.csv", fileEncoding = "UTF-8")
"""
    (folder / "write.R").write_text(script, encoding="utf-8")
    done = subprocess.run(["Rscript", "write.R"], cwd=folder, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return {name: (None, True) for name in ("write_csv.csv", "write_csv2_r.csv", "write_table.txt", "as_matrix_dist.csv")}


def _r_string(name):
    return '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def tree_merges(folder, name, fmt):
    arguments = [name, "--kind", "dis", "--merges", "merges.txt"]
    if fmt:
        arguments += ["--format", fmt]
    runs.run_upgma_tree(folder, *arguments)
    return (folder / "merges.txt").read_text()


def test_every_writer_and_format_gives_the_same_cells_and_labels(tmp_path):
    d = source_matrix()
    files = {}
    for writer in (hand_written, numpy_written, pandas_written, r_written):
        files.update(writer(tmp_path, d))
    expected_merges = None
    for name, (fmt, named) in files.items():
        cells, labels = upgma.read_matrix(tmp_path / name, format=fmt, labels=True)
        assert cells.dtype == np.float64
        np.testing.assert_array_equal(cells.view(np.uint64), d.view(np.uint64), err_msg=name)
        assert labels == (LABELS if named else ["1", "2", "3", "4"]), name
        merges = tree_merges(tmp_path, name, fmt)
        expected_merges = expected_merges or merges
        assert merges == expected_merges, name


def test_dat_keeps_upgmas_reading_where_the_other_formats_round_twice(tmp_path):
    (tmp_path / "m.dat").write_text("\n".join(square_lines(source_matrix())) + "\n")
    dat = upgma.read_matrix(tmp_path / "m.dat", format="dat")
    tsv = upgma.read_matrix(tmp_path / "m.dat", format="tsv")
    assert (dat.dtype, tsv.dtype) == (np.float32, np.float64)
    np.testing.assert_array_equal(tsv, source_matrix())
    # The middle of two floats: numpy's double rounding goes to the even
    # float above, upgma's reader of the 17 digits to the float below.
    assert dat[0, 1] == np.nextafter(np.float32(tsv[0, 1]), np.float32(-np.inf))
    # A text that is no middle reads alike.
    assert dat[1, 2] == np.float32(tsv[1, 2])
    # Each clusters in its own precision: upgma's floats, SciPy's doubles.
    assert upgma.cluster(dat).merges["value"].dtype == np.float32
    assert upgma.cluster(tsv).merges["value"].dtype == np.float64


def bad_files():
    # The R package's tests read the same table.
    table = pathlib.Path(runs.SOURCE_DIR) / "rpackage" / "inst" / "tinytest" / "bad_matrix_files.tsv"
    cases = []
    for line in table.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            continue
        name, content, message = line.split("\t")
        cases.append(pytest.param(_unescaped(content), message, id=name))
    return cases


def _unescaped(content):
    escapes = {b"n": b"\n", b"t": b"\t"}
    return re.sub(rb"\\(n|t|x[0-9A-Fa-f]{2})",
                  lambda m: escapes.get(m.group(1)) or bytes([int(m.group(1)[1:], 16)]), content.encode())


@pytest.mark.parametrize("content, message", bad_files())
def test_a_bad_file_gets_upgma_trees_message(tmp_path, monkeypatch, content, message):
    monkeypatch.chdir(tmp_path)
    pathlib.Path("bad.txt").write_bytes(content)
    with pytest.raises(ValueError) as raised:
        upgma.read_matrix("bad.txt")
    assert str(raised.value) == message.replace("OPTION", "format=")
    done = subprocess.run([os.environ["UPGMA_TREE_BINARY"], "bad.txt", "--kind", "dis", "--newick"],
                          capture_output=True)
    assert done.returncode == 1
    assert done.stderr.decode() == "upgma-tree: " + message.replace("OPTION", "--format") + "\n"


def test_a_pipe_and_standard_input_are_read_once(tmp_path):
    csv = tmp_path / "m.csv"
    pandas_free = ",a,b,c\na,0,1,2\nb,1,0,3\nc,2,3,0\n"
    csv.write_text(pandas_free)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    writer = subprocess.Popen(["sh", "-c", f"cat {csv} > {fifo}"])
    cells, labels = upgma.read_matrix(fifo, labels=True)
    writer.wait()
    assert labels == ["a", "b", "c"] and cells[1, 2] == 3
    done = subprocess.run([os.environ["UPGMA_PYTHON"], "-c",
                           "import upgma; print(upgma.read_matrix('-', labels=True)[1])"],
                          input=pandas_free, capture_output=True, text=True, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert done.stdout == "['a', 'b', 'c']\n"


def test_formats_and_counts_are_checked():
    with pytest.raises(ValueError, match=r"^format must be one of dat, csv, .* or lower-diagonal, not 'xlsx'$"):
        upgma.read_matrix("m.csv", format="xlsx")
    with pytest.raises(TypeError, match="^format must be a string, not int$"):
        upgma.read_matrix("m.csv", format=3)


# Three PHYLIP data sets one after another, as seqboot and dnadist write
# them; the last of two things.
DATA_SETS = "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n3\na 0 4 5\nb 4 0 6\nc 5 6 0\n2\nx 0 7\ny 7 0\n"


@pytest.mark.parametrize("data_set, cells, names", [
    (1, [[0, 1, 2], [1, 0, 3], [2, 3, 0]], ["a", "b", "c"]),
    (2, [[0, 4, 5], [4, 0, 6], [5, 6, 0]], ["a", "b", "c"]),
    (3, [[0, 7], [7, 0]], ["x", "y"]),
])
def test_data_set_reads_one_of_a_phylip_files_several(tmp_path, data_set, cells, names):
    (tmp_path / "infile").write_text(DATA_SETS)
    matrix, labels = upgma.read_matrix(tmp_path / "infile", data_set=data_set, labels=True)
    np.testing.assert_array_equal(matrix, cells)
    assert labels == names


@pytest.mark.parametrize("name, content, data_set, error, message", [
    ("infile", DATA_SETS, None, ValueError,
     r"infile: holds 3 data sets, one after another, where one matrix is read: "
     r"data_set=K \(from 1 to 3\) reads data set K$"),
    ("infile", DATA_SETS, 4, ValueError,
     r"infile: has no data set 4 \(it holds 3\): data_set=K \(from 1 to 3\) reads data set K$"),
    ("m.csv", ",a,b\na,0,1\nb,1,0\n", 2, ValueError, r"m\.csv: has no data set 2 \(it holds 1\)$"),
    ("infile", DATA_SETS, 0, ValueError, r"^data_set must be at least 1, not 0$"),
    ("infile", DATA_SETS, "2", TypeError, r"^data_set must be an integer, not str$"),
])
def test_a_file_of_several_data_sets_says_how_to_read_one(tmp_path, name, content, data_set, error, message):
    (tmp_path / name).write_text(content)
    with pytest.raises(error, match=message):
        upgma.read_matrix(tmp_path / name, data_set=data_set)


@pytest.mark.parametrize("n", [2**32, 2**70])
def test_a_count_beyond_the_files_bytes_is_refused_before_its_memory(tmp_path, n):
    (tmp_path / "s.dat").write_text("0 /\n")
    shown = min(n, 2**64 - 1)
    with pytest.raises(ValueError, match=rf"^.*s\.dat: {shown} rows cannot be in 4 bytes: each takes at least 2$"):
        upgma.read_matrix(tmp_path / "s.dat", n, format="dat")


def peak_growth(call):
    """How far the peak of this process's resident memory rises while
    `call` runs, in bytes (the peak is first brought down to the memory now
    in use)."""

    def peak():
        with open("/proc/self/status") as status:
            return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))

    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = peak()
    call()
    return peak() - before


# Rows a slash ends, or a repeat writes, take a few bytes each, so that
# some 50 KB claim a square of 256 MB: a file a row short of its count is
# refused with the memory of a row, before its square is had.
@pytest.mark.parametrize("row", ["0 /\n", "8000*0\n"])
def test_a_count_the_rows_do_not_bear_out_is_refused_before_its_square(tmp_path, row):
    (tmp_path / "s.dat").write_text(row * 7999)

    def read():
        with pytest.raises(ValueError, match=r"^.*s\.dat: the file ends after 7999 of 8000 rows$"):
            upgma.read_matrix(tmp_path / "s.dat", 8000, format="dat")

    assert peak_growth(read) < 16 << 20


def two_reading_cases():
    # The C++ and R tests read the same table.
    table = pathlib.Path(runs.SOURCE_DIR) / "rpackage" / "inst" / "tinytest" / "two_readings.tsv"
    cases = []
    for line in table.read_text(encoding="utf-8").splitlines():
        if not line.startswith("#"):
            name, content, fmt, notice = line.split("\t")
            cases.append((name, _unescaped(content), fmt or None, notice))
    return cases


def test_content_that_two_formats_read_apart_gets_a_format_warning(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    cases = two_reading_cases()
    assert len(cases) >= 8
    for name, content, fmt, notice in cases:
        pathlib.Path("m.txt").write_bytes(content)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            upgma.read_matrix("m.txt", format=fmt)
        told = [(w.category, str(w.message), w.filename) for w in caught]
        python_notice = re.sub(r"--format (\S+?)( |\))", r"format='\1'\2", notice)
        assert told == ([(upgma.FormatWarning, python_notice, __file__)] if notice else []), name
        arguments = ["m.txt", "--kind", "dis", "--newick"] + (["--format", fmt] if fmt else [])
        done = subprocess.run([os.environ["UPGMA_TREE_BINARY"], *arguments], capture_output=True, text=True)
        assert done.returncode == 0, (name, done.stderr)
        lines = [line for line in done.stderr.splitlines() if " reads as " in line]
        assert lines == (["upgma-tree: warning: " + notice] if notice else []), name


# --- labels that hold separators and quotes ---------------------------------

HOSTILE_LABELS = ["Smith; J.", "a,b", 'say "hi"', "x;y,z"]
HOSTILE_UPPER = [1.5, 2, 3, 4, 5, 6.25]


def hostile_label_files():
    """(writer, content, format) of the table the C++ and R tests read too."""
    table = pathlib.Path(runs.SOURCE_DIR) / "rpackage" / "inst" / "tinytest" / "hostile_labels.tsv"
    cases = []
    for line in table.read_text(encoding="utf-8").splitlines():
        if not line.startswith("#"):
            writer, content, fmt = line.split("\t")
            cases.append((writer, _unescaped(content), fmt))
    return cases


def test_labels_that_hold_separators_and_quotes_read_alike_in_the_module_and_upgma_tree(tmp_path):
    cases = hostile_label_files()
    assert len(cases) == 5
    for writer, content, _ in cases:
        (tmp_path / "m.txt").write_bytes(content)
        with warnings.catch_warnings():
            warnings.simplefilter("error", upgma.FormatWarning)
            cells, labels = upgma.read_matrix(tmp_path / "m.txt", labels=True)
        assert labels == HOSTILE_LABELS, writer
        assert cells[np.triu_indices(4, 1)].tolist() == HOSTILE_UPPER, writer
        runs.run_upgma_tree(tmp_path, "m.txt", "--kind", "dis", "--newick")
        # Every label quoted, a " among them.
        assert (tmp_path / "tree.nwk").read_text(encoding="utf-8") == upgma.cluster(cells).newick(labels), writer


def test_the_table_of_hostile_labels_holds_what_r_and_pandas_write(tmp_path):
    expected = {writer: content for writer, content, _ in hostile_label_files()}
    d = np.zeros((4, 4))
    d[np.triu_indices(4, 1)] = HOSTILE_UPPER
    d = d + d.T
    if tool_or_fail_in_ci(runs.imports("pandas"), "pandas for /usr/bin/python3 (Debian python3-pandas)"):
        import pandas as pd

        frame = pd.DataFrame(d, index=HOSTILE_LABELS, columns=HOSTILE_LABELS)
        assert frame.to_csv().encode() == expected["pandas to_csv"]
        assert frame.to_csv(sep=";", decimal=",").encode() == expected["pandas to_csv(sep=';', decimal=',')"]
    if tool_or_fail_in_ci(shutil.which("Rscript") is not None, "Rscript (Debian r-base-core)"):
        names = ", ".join(_r_string(n) for n in HOSTILE_LABELS)
        script = f"""
l <- c({names})
m <- matrix(c({", ".join(repr(float(v)) for v in d.ravel())}), 4, dimnames = list(l, l))
write.csv(m, "r.csv", fileEncoding = "UTF-8")
write.csv2(m, "r2.csv", fileEncoding = "UTF-8")
write.table(m, "r.txt", fileEncoding = "UTF-8")
"""
        (tmp_path / "write.R").write_text(script, encoding="utf-8")
        done = subprocess.run(["Rscript", "write.R"], cwd=tmp_path, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        for name, writer in (("r.csv", "R write.csv"), ("r2.csv", "R write.csv2"), ("r.txt", "R write.table")):
            assert (tmp_path / name).read_bytes() == expected[writer], writer
