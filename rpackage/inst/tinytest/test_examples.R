# upgma() on the shipped examples, read by read_matrix(), against the files
# that the upgma program wrote for them: the merge records of CLUM.DAT and
# the leaf order of SORTED.DAT.

examples <- data.frame(
  folder = c("eurodist", "UScitiesD", "Harman74_cor"),
  kind = c("dis", "dis", "sim")
)

# Records 4 on of CLUM.DAT, split by columns: the labels in 1-3 and 4-6,
# the merge value as written in 8-15.
clum_records <- function(folder) {
  lines <- readLines(file.path("examples", folder, "CLUM.DAT"))
  n <- as.integer(lines[2])
  merges <- lines[3 + seq_len(n - 1)]
  data.frame(keep = as.integer(substr(merges, 1, 3)),
             drop = as.integer(substr(merges, 4, 6)),
             value = substr(merges, 8, 15))
}

# The leaf order after the header and the N - 1 pairs of SORTED.DAT: three
# columns per thing, twenty to a record.
sorted_leaf_order <- function(folder, n) {
  lines <- readLines(file.path("examples", folder, "SORTED.DAT"))
  fields <- paste(lines[-seq_len(n + 2)], collapse = "")
  starts <- seq(1, by = 3, length.out = n)
  as.integer(substring(fields, starts, starts + 2))
}

# A merge value as F8.3 writes it for values below 10000: three decimals,
# halves rounded away from zero, no minus sign on a zero. value * 1000 is
# exact in double for a single-precision value.
f8_3 <- function(value) {
  thousandths <- sign(value) * floor(abs(value) * 1000 + 0.5)
  sprintf("%8.3f", thousandths / 1000 + 0)
}

for (i in seq_len(nrow(examples))) {
  folder <- examples$folder[i]
  records <- clum_records(folder)
  n <- nrow(records) + 1L
  cells <- read_matrix(file.path("examples", folder, "MATRIX.DAT"))
  expect_identical(dim(cells), c(n, n), info = folder)
  # A dat file's floats: single precision, as upgma, by default.
  expect_identical(attr(cells, "precision"), "single", info = folder)
  tree <- upgma(cells, kind = examples$kind[i], order = "sorted")

  expect_identical(tree$steps$keep, records$keep, info = folder)
  expect_identical(tree$steps$drop, records$drop, info = folder)
  expect_identical(f8_3(tree$steps$value), records$value, info = folder)
  expect_identical(tree$values, tree$steps$value, info = folder)
  expect_identical(tree$order, sorted_leaf_order(folder, n), info = folder)
}

# The rounding of the merge values' fields at a half, where sprintf alone
# would round to even.
expect_identical(f8_3(c(158.0625, -0.0625, -0.0004, 237.5)),
                 c(" 158.063", "  -0.063", "   0.000", " 237.500"))
