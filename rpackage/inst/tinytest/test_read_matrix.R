# read_matrix() of dat files: upgma's reader of matrix files, its values in
# single precision, and its messages passed on through stop(). (The other
# formats, against upgma-tree and the Python module, are in
# test_formats.R.)

matrix_file <- function(...) {
  path <- tempfile(fileext = ".DAT")
  writeLines(c(...), path)
  path
}

source("helpers.R")

# The cells without the labels ("1" to "N" for a dat file) and without the
# mark of their single precision, which a dat file's matrix always bears.
read_dat <- function(path, ...) {
  cells <- read_matrix(path, ..., format = "dat")
  expect_identical(attr(cells, "precision"), "single")
  attr(cells, "precision") <- NULL
  unname(cells)
}

# The notations of one matrix: commas, a null value and a slash (cells left
# at 0), a repeat count, CR LF line ends; values after the N-th of a row and
# lines after the N-th row are passed over.
expected <- matrix(c(0, 2, 6, 10,
                     2, 0, 5, 9,
                     6, 5, 0, 4,
                     10, 9, 4, 0), 4, byrow = TRUE)
spellings <- list(
  c("0 2 6 10", "2 0 5 9", "6 5 0 4", "10 9 4 0"),
  c("0,2,6,10", "2, 0, 5, 9", "6\t5\t0\t4", "10,9,4,0 77"),
  c(",2,6,10", "2,,5,9", "6 5 0 4", "10 9 4 /"),
  c("0 2 6 10\r", "2 0 5 9\r", "6 5 0 4\r", "10 9 4 0\r")
)
for (lines in spellings) {
  expect_identical(read_dat(matrix_file(lines)), expected, info = paste(lines, collapse = " | "))
}
# With n, a row may run on over several lines.
expect_identical(read_dat(matrix_file("0 2", "6 10", "2 0 5 9", "6 5 0 4", "10 9 4 0", "extra"), n = 4),
                 expected)
expect_identical(read_dat(matrix_file("3*0.5", "0.5 0.5 0.5", "0.5 0.5 0.5")), matrix(0.5, 3, 3))

# Each cell holds the single-precision value that upgma reads.
tenth <- read_dat(matrix_file("0 0.1", "0.1 0"))[1, 2]
expect_identical(sprintf("%.17g", tenth), "0.10000000149011612")

# A NaN or an infinity is read as upgma reads it; upgma() then refuses it.
with_nan <- read_dat(matrix_file("0 NaN 1", "NaN 0 Inf", "1 Inf 0"))
expect_true(is.nan(with_nan[1, 2]))
expect_identical(with_nan[2, 3], Inf)
expect_error(upgma(with_nan), "d has NaN in row 1, column 2", fixed = TRUE)
# The legacy rules join the infinite similarity first: its height has no
# picture, so the tree is refused.
expect_error(upgma(with_nan, kind = "sim", limits = "legacy"), "merge 1 would stand at the height NaN", fixed = TRUE)

bad <- matrix_file("0 1 x", "1 0 2", "x 2 0")
short <- matrix_file("0 1 2", "1 0", "2 3 0")
slash <- matrix_file("0 /")
cases <- list(
  list(quote(read_matrix(bad, format = "dat")), paste0(bad, ":1:5: 'x' is not a number")),
  list(quote(read_matrix(short, format = "dat")), paste0(short, ":2: the line holds 2 of the 3 values of row 2")),
  list(quote(read_matrix(short, n = 4, format = "dat")), paste0(short, ": the file ends in row 2 after 3 of its 4 values")),
  list(quote(read_matrix(file.path(tempdir(), "no such file.DAT"))),
       paste0(file.path(tempdir(), "no such file.DAT"), ": no such file")),
  list(quote(read_matrix(3)), "file must be the path of a matrix file, not 3"),
  list(quote(read_matrix(bad, n = 0)), "n must be one whole number of things from 1 to 2147483647, not 0"),
  list(quote(read_matrix(bad, n = 2.5)), "n must be one whole number of things from 1 to 2147483647, not 2.5"),
  list(quote(read_matrix(bad, format = "xlsx")),
       "format must be one of dat, csv, tsv, phylip, condensed, csv2, lower or lower-diagonal, not 'xlsx'"),
  # Counts no R matrix can have are refused before the file is read; counts
  # beyond what a file of 4 bytes holds, before any memory is had.
  list(quote(read_matrix(slash, n = 2^64, format = "dat")),
       "n must be one whole number of things from 1 to 2147483647, not 18446744073709551616"),
  list(quote(read_matrix(slash, n = 1e300, format = "dat")),
       "n must be one whole number of things from 1 to 2147483647, not 1e+300"),
  list(quote(read_matrix(slash, n = 2^31, format = "dat")),
       "n must be one whole number of things from 1 to 2147483647, not 2147483648"),
  list(quote(read_matrix(slash, n = 2^31 - 1, format = "dat")),
       paste0(slash, ": 2147483647 rows cannot be in 4 bytes: each takes at least 2"))
)
for (case in cases) {
  expect_identical(error_message(eval(case[[1]])), case[[2]], info = deparse1(case[[1]]))
}

# Rows a slash ends, or a repeat writes, take a few bytes each, so that some
# 50 KB claim a square of 256 MB: a file a row short of its count is refused
# with the memory of a row, before its square is had. The peak of the
# resident memory is first brought down to the memory now in use.
peak_bytes <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("^VmHWM:\\s*([0-9]+) kB$", "\\1", grep("^VmHWM:", status, value = TRUE))) * 1024
}
for (row in c("0 /", "8000*0")) {
  short_of_a_row <- matrix_file(rep(row, 7999))
  writeLines("5", "/proc/self/clear_refs")
  before <- peak_bytes()
  expect_identical(error_message(read_matrix(short_of_a_row, n = 8000, format = "dat")),
                   paste0(short_of_a_row, ": the file ends after 7999 of 8000 rows"), info = row)
  expect_true(peak_bytes() - before < 16 * 2^20, info = row)
}
