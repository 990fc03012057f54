# Pairs below a cutoff, as a data frame or a sparse matrix: the merges of
# the dense matrix with every other pair at the cutoff, bit for bit, and
# the certain height.

set.seed(25)
n <- 60
upper <- matrix(sample(0:7, n * n, replace = TRUE) / 4, n, n)
full <- upper
full[lower.tri(full)] <- t(upper)[lower.tri(full)]
diag(full) <- 0
cutoff <- 1
filled <- pmin(full, cutoff)
diag(filled) <- 0
dense <- upgma(filled)

given <- which(upper.tri(full) & full < cutoff, arr.ind = TRUE)
names <- paste0("t", seq_len(n))
pairs <- data.frame(a = names[given[, 1]], b = names[given[, 2]], value = full[given])
# The things in the order of their first appearance in the pairs.
first_seen <- unique(as.vector(rbind(pairs$a, pairs$b)))
expect_equal(length(first_seen), n)
from_frame <- upgma(pairs, cutoff = cutoff)
renumbered <- upgma(filled[match(first_seen, names), match(first_seen, names)])
expect_identical(from_frame$merge, renumbered$merge)
expect_identical(from_frame$height, renumbered$height)
expect_identical(from_frame$labels, first_seen)
expect_true(from_frame$certain_height <= cutoff)

in_ci <- !(Sys.getenv("CI") %in% c("", "0", "false"))
has_matrix <- requireNamespace("Matrix", quietly = TRUE)
if (in_ci) expect_true(has_matrix, info = "CI lacks R's Matrix (Debian package r-cran-matrix)")
if (has_matrix) {
  sparse <- Matrix::sparseMatrix(i = given[, 1], j = given[, 2], x = full[given], dims = c(n, n))
  from_matrix <- upgma(sparse, cutoff = cutoff)
  expect_identical(from_matrix$merge, dense$merge)
  expect_identical(from_matrix$height, dense$height)
  expect_identical(from_matrix$values, dense$values)
  expect_null(from_matrix$labels)
  # Both triangles, where they agree.
  both <- Matrix::sparseMatrix(i = c(given[, 1], given[, 2]), j = c(given[, 2], given[, 1]),
                               x = rep(full[given], 2), dims = c(n, n))
  expect_identical(upgma(both, cutoff = cutoff)$merge, dense$merge)
}

# Every pair given: no merge depends on a pair left out.
complete <- data.frame(a = c("x", "x", "y"), b = c("y", "z", "z"), value = c(0.1, 0.2, 0.3))
expect_identical(upgma(complete, cutoff = 1)$certain_height, Inf)
expect_equal(upgma(complete[1:2, ], cutoff = 1)$certain_height, (0.2 + 1) / 2, tolerance = 1e-6)

expect_error(upgma(data.frame(a = c("x", "y"), b = c("y", "x"), value = c(0.1, 0.2)), cutoff = 1),
             "pair 2 gives things y and x another value than pair 1")
expect_error(upgma(complete), "pairs need cutoff")
expect_error(upgma(dist(1:3), cutoff = 1), "cutoff is for pairs")

# Values that part only beyond a float's digits: in single precision a-b
# and b-c tie and the tie rule joins b and c first, in double a and b come
# first. In double the run is the dense double run on the filled matrix
# (a-d and b-d at the cutoff), bit for bit; for similarities the largest
# value is also the similarity of a thing to itself.
parting <- list(
  dis = list(cutoff = 5, values = c(1.00000000001, 1.00000000002, 3, 2.00000000003)),
  sim = list(cutoff = 0.5, values = c(2.00000000002, 2.00000000001, 1.5, 1.8)))
for (kind in names(parting)) {
  case <- parting[[kind]]
  frame <- data.frame(a = c("a", "b", "a", "c"), b = c("b", "c", "c", "d"), value = case$values)
  filled <- matrix(case$cutoff, 4, 4, dimnames = list(letters[1:4], letters[1:4]))
  filled[cbind(match(frame$a, letters), match(frame$b, letters))] <- case$values
  filled[cbind(match(frame$b, letters), match(frame$a, letters))] <- case$values
  diag(filled) <- 0
  dense <- upgma(filled, kind = kind, precision = "double")
  ours <- upgma(frame, kind = kind, cutoff = case$cutoff, precision = "double")
  expect_identical(ours$precision, "double", info = kind)
  expect_identical(ours$merge, dense$merge, info = kind)
  expect_identical(ours$height, dense$height, info = kind)
  expect_identical(ours$values, dense$values, info = kind)
  expect_identical(ours$certain_height, dense$values[3], info = kind)
  expect_identical(ours$steps$drop[1], 2L, info = kind)
  expect_identical(upgma(frame, kind = kind, cutoff = case$cutoff, precision = "single")$steps$drop[1], 3L,
                   info = kind)
  # R's doubles are clustered in double unless told.
  expect_identical(upgma(frame, kind = kind, cutoff = case$cutoff)$steps, ours$steps, info = kind)
  if (has_matrix) {
    sparse <- Matrix::sparseMatrix(i = match(frame$a, letters), j = match(frame$b, letters), x = case$values,
                                   dims = c(4, 4))
    expect_identical(upgma(sparse, kind = kind, cutoff = case$cutoff, precision = "double")$height, dense$height,
                     info = kind)
  }
}
# A self given for similarities is taken in the precision asked for.
expect_identical(upgma(complete, kind = "sim", cutoff = 0, self = 1 + 1e-12, precision = "double")$height,
                 1 + 1e-12 - c(0.3, (0.1 + 0.2) / 2))
# What a float cannot hold, a double can.
expect_identical(upgma(complete, cutoff = 1e300, precision = "double")$height, c(0.1, 0.25))
expect_identical(upgma(data.frame(a = "x", b = "y", value = 1e300), cutoff = 1e301, precision = "double")$height,
                 1e300)

source("helpers.R")

# Names are compared as text: "café" held in latin1 and in UTF-8 is one
# thing; an empty name is refused, as a labels file refuses it.
utf8 <- enc2utf8("caf\u00e9")
latin1 <- iconv(utf8, "UTF-8", "latin1")
expect_identical(Encoding(latin1), "latin1")
two_spellings <- upgma(data.frame(a = c(utf8, "x", "y"), b = c("x", "y", latin1), value = c(0.1, 0.2, 0.3)),
                       cutoff = 1)
expect_identical(two_spellings$labels, c(utf8, "x", "y"))
expect_identical(error_message(upgma(data.frame(a = c("x", "y"), b = c("y", ""), value = c(0.1, 0.2)), cutoff = 1)),
                 "a data frame of pairs names every thing: an empty name in row 2")

# A logical matrix is taken alike dense and sparse: TRUE and FALSE as 1 and 0.
yes_no <- matrix(c(FALSE, TRUE, TRUE, FALSE,
                   TRUE, FALSE, FALSE, TRUE,
                   TRUE, FALSE, FALSE, FALSE,
                   FALSE, TRUE, FALSE, FALSE), 4)
expect_identical(upgma(yes_no)$merge, upgma(yes_no + 0)$merge)
expect_identical(upgma(yes_no)$height, upgma(yes_no + 0)$height)
if (has_matrix) {
  as_sparse <- function(m) methods::as(Matrix::Matrix(m, sparse = TRUE), "CsparseMatrix")
  expect_true(methods::is(as_sparse(yes_no), "lsparseMatrix"))
  expect_identical(upgma(as_sparse(yes_no), cutoff = 2)$merge, upgma(as_sparse(yes_no + 0), cutoff = 2)$merge)
  named <- as_sparse(yes_no + 0)
  dimnames(named) <- list(c("a", "", "c", "d"), c("a", "", "c", "d"))
  expect_identical(error_message(upgma(named, cutoff = 2)), "d names every thing: an empty name for thing 2")
}

# One pair among 10^9 things: the need, stated before any memory is taken
# for the things (in double precision, the default for R's doubles), is far
# beyond what can be held, and the call says so.
if (has_matrix) {
  # Held as triplets: a compressed form would hold a pointer for each of its columns.
  huge <- Matrix::sparseMatrix(i = 1, j = 2, x = 0.5, dims = c(1e9, 1e9), repr = "T")
  expect_true(grepl(paste0("^d: 1000000000 things and 1 pair need 164000000080 bytes for their merges, more than [0-9]+ ",
                           "bytes, half of the memory this process can have: number only the things that the pairs ",
                           "name, or run where more memory is free$"), error_message(upgma(huge, cutoff = 1))))
}
