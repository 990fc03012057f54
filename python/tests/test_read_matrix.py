"""read_matrix reads a MATRIX.DAT file as upgma reads it: the same free-form
notation, the same values, the file left as it was; a file it cannot read
is a ValueError naming the file, line and column."""

import os

import numpy as np
import pytest

import runs
import upgma

WORKED_MATRIX = [[0, 2, 6, 10], [2, 0, 5, 9], [6, 5, 0, 4], [10, 9, 4, 0]]


@pytest.mark.parametrize("name", runs.example_names())
def test_examples_read_as_upgma_reads_them(tmp_path, name):
    path = runs.EXAMPLES / name / "MATRIX.DAT"
    count, answer = runs.example_answers(name)
    before = path.stat().st_mtime_ns
    matrix = upgma.read_matrix(path)
    assert matrix.dtype == np.float32 and matrix.shape == (count, count)
    np.testing.assert_array_equal(matrix, upgma.read_matrix(str(path), count))
    np.testing.assert_array_equal(matrix, np.loadtxt(path).astype(np.float32))
    assert path.stat().st_mtime_ns == before
    run = runs.run_upgma(tmp_path, path.read_text(), count, answer)
    result = upgma.cluster(matrix, answer[:3])
    assert result.merges["keep"].tolist() == run.keep and result.merges["drop"].tolist() == run.drop
    assert result.leaf_order.tolist() == run.leaf_order


def test_free_form_notation_reads_as_upgma_reads_it(tmp_path):
    # Commas, a repeat count, a row run on over two lines, a value beyond
    # the row's four that is passed over, CR LF line ends.
    text = "0,2,6,10\r\n2 0\r\n  5 9\r\n6,5 2*0 \r\n10 9 4 0 99\r\n"
    (tmp_path / "MATRIX.DAT").write_bytes(text.encode())
    matrix = upgma.read_matrix(tmp_path / "MATRIX.DAT", 4)
    expected = np.array(WORKED_MATRIX, dtype=np.float32)
    expected[2, 3] = 0
    np.testing.assert_array_equal(matrix, expected)
    run = runs.run_upgma(tmp_path, text, 4, "DIS")
    assert upgma.cluster(matrix).merges["keep"].tolist() == run.keep
    assert [runs.fixed_field(v, 8, 3) for v in upgma.cluster(matrix).merges["value"]] == run.value_fields


BAD_FILES = [
    # content of m.txt (None: no such file, "/": a folder), n, exception, message
    ("0 1 2\n1 0 x\n2 3 0\n", None, ValueError, r"^m\.txt:2:5: 'x' is not a number$"),
    ("0 1 2\n1 0\n2 3 0\n", None, ValueError, r"^m\.txt:2: the line holds 2 of the 3 values of row 2$"),
    ("0 1 2\n1 0 3\n", 3, ValueError, r"^m\.txt: the file ends after 2 of 3 rows$"),
    ("", None, ValueError, r"^m\.txt: the file holds no values$"),
    (None, None, ValueError, r"^m\.txt: no such file$"),
    ("/", None, ValueError, r"^m\.txt: is a folder$"),
    ("0 1\n1 0\n", 0, ValueError, r"^n must be at least 1, not 0$"),
    ("0 1\n1 0\n", "2", TypeError, r"^n must be an integer, not str$"),
    ("0 1\n1 0\n", 2.0, TypeError, r"^n must be an integer, not float$"),
]


@pytest.mark.parametrize("content, n, error, message", BAD_FILES, ids=[m for *_, m in BAD_FILES])
def test_bad_files_are_refused_with_where_the_reading_stopped(tmp_path, monkeypatch, content, n, error, message):
    monkeypatch.chdir(tmp_path)
    if content == "/":
        os.mkdir("m.txt")
    elif content is not None:
        with open("m.txt", "w") as file:
            file.write(content)
    with pytest.raises(error, match=message):
        upgma.read_matrix("m.txt", n, format="dat")


def test_a_path_that_is_no_path_is_a_type_error():
    with pytest.raises(TypeError, match="expected str, bytes or os.PathLike object, not int"):
        upgma.read_matrix(3)
