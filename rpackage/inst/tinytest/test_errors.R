# What upgma() refuses, and the message that says why.

source("helpers.R")

finite <- matrix(c(0, 1, 2,
                   1, 0, 3,
                   2, 3, 0), 3, byrow = TRUE)
with_cell <- function(row, column, value) {
  cells <- finite
  cells[row, column] <- value
  cells
}
bad_kind <- "kind must be \"dis\" (dissimilarities) or \"sim\" (similarities), in any case, not"
needs_finite <- paste(": every pair of things needs a finite proximity",
                      "(limits = \"legacy\" lets such cells take part as in the upgma program)")

cases <- list(
  list(quote(upgma(matrix(1:6, 2))), "d must be square: it has 2 rows and 3 columns"),
  list(quote(upgma(matrix(0, 1, 1))), "d must hold at least 2 things to cluster; it holds 1"),
  list(quote(upgma(dist(1))), "d must hold at least 2 things to cluster; it holds 1"),
  list(quote(upgma(matrix("a", 2, 2))),
       "d must be a dist object or a square numeric matrix, not a character matrix"),
  # A data frame holds pairs, which need a cutoff.
  list(quote(upgma(data.frame(a = 1:2, b = 1:2))),
       "pairs need cutoff: one finite number, the value of every pair not given; not NULL"),
  list(quote(upgma(data.frame(a = 1:2, b = 1:2), cutoff = 1)),
       "a data frame of pairs has three columns: two names and a numeric value"),
  list(quote(upgma(data.frame(a = 1, b = 2, value = 0.5), cutoff = 1, precision = "float64")),
       "precision must be NULL, \"single\" or \"double\", not \"float64\""),
  list(quote(upgma(data.frame(a = 1, b = 2, value = 0.5), cutoff = 1e300, precision = "single")),
       "cutoff 1e+300 is not a finite number in single precision"),
  list(quote(upgma(data.frame(a = 1, b = 2, value = 1e300), cutoff = 1, precision = "single")),
       "the value of pair 1 is not a finite number in single precision"),
  list(quote(upgma(data.frame(a = 1, b = 2, value = Inf), cutoff = 1)),
       "the value of pair 1 is not a finite number in double precision"),
  list(quote(upgma(data.frame(a = 1, b = 2, value = 0.5), kind = "sim", cutoff = 0, self = 1e300,
                   precision = "single")),
       "self must be one finite number in single precision, not 1e+300"),
  list(quote(upgma(with_cell(2, 3, NA))), paste0("d has NA in row 2, column 3", needs_finite)),
  list(quote(upgma(with_cell(3, 1, NaN))), paste0("d has NaN in row 3, column 1", needs_finite)),
  list(quote(upgma(with_cell(1, 2, -Inf))), paste0("d has -Inf in row 1, column 2", needs_finite)),
  list(quote(upgma(with_cell(2, 1, 1e300), precision = "single")),
       paste0("d has 1e+300 (beyond single precision) in row 2, column 1", needs_finite)),
  list(quote(upgma(dist(c(1, NA, 3)))), paste0("d has NA in row 1, column 2", needs_finite)),
  list(quote(upgma(finite, kind = "similarity")), paste(bad_kind, "\"similarity\"")),
  list(quote(upgma(finite, kind = "di")), paste(bad_kind, "\"di\"")),
  list(quote(upgma(finite, kind = c("DIS", "SIM"))), paste(bad_kind, "c(\"DIS\", \"SIM\")")),
  list(quote(upgma(finite, kind = 1)), paste(bad_kind, "1")),
  # A dist object is read in place, so its Size and length must agree.
  list(quote(upgma(structure(c(1, 2), Size = 3L, class = "dist"))),
       "d is a dist object of Size 3, which needs 3 distances, but it holds 2"),
  list(quote(upgma(structure(c(1, 2, 3, 4), Size = 3L, class = "dist"))),
       "d is a dist object of Size 3, which needs 3 distances, but it holds 4"),
  list(quote(upgma(structure(1, Size = 2.5, class = "dist"))),
       "d is a dist object without a whole number of things as its Size: 2.5"),
  list(quote(upgma(structure(1, class = "dist"))),
       "d is a dist object without a whole number of things as its Size: NULL"),
  list(quote(upgma(structure("a", Size = 2L, class = "dist"))),
       "d is a dist object of character values, not of numbers"),
  list(quote(upgma(dist(c(1, 2, 3))[-1])),
       "d must be a dist object or a square numeric matrix, not an object of class numeric"),
  # The first cell in the scan of the rows names the place.
  list(quote(upgma(as.dist(with_cell(3, 2, 1e300)), precision = "single")),
       paste0("d has 1e+300 (beyond single precision) in row 2, column 3", needs_finite)),
  list(quote(upgma(as.dist(matrix(c(0L, 1L, NA, 1L, 0L, 2L, NA, 2L, 0L), 3)))),
       paste0("d has NA in row 1, column 3", needs_finite)),
  list(quote(upgma(matrix(c(0L, NA, 1L, 1L), 2))), paste0("d has NA in row 2, column 1", needs_finite)),
  list(quote(upgma(finite, limits = "none")), "limits must be NULL or \"legacy\", not \"none\""),
  list(quote(upgma(finite, self = 1)), "self applies to similarity data (kind = \"sim\") only"),
  list(quote(upgma(finite, kind = "sim", self = NA)), "self must be one finite number, not NA"),
  list(quote(upgma(finite, kind = "sim", self = c(1, 2), precision = "single")),
       "self must be one finite number in single precision, not c(1, 2)"),
  list(quote(upgma(finite, order = "upgma")), "order must be \"hclust\" or \"sorted\", not \"upgma\""),
  list(quote(upgma(matrix(c(0, NaN, NaN, 0), 2), limits = "legacy")),
       paste("merge 1 finds no pair of groups to join within the legacy limits",
             "(similarities from -10000, dissimilarities up to 1000000)"))
)

for (case in cases) {
  expect_identical(error_message(eval(case[[1]])), case[[2]], info = deparse1(case[[1]]))
}

# The error names the call of upgma(), not an inner function.
condition <- tryCatch(upgma(matrix(1:6, 2)), error = identity)
expect_identical(conditionCall(condition), quote(upgma(matrix(1:6, 2))))

# The diagonal is never used, so it may hold anything; and the legacy
# limits let a NaN dissimilarity through, where it is never joined.
expect_identical(upgma(with_cell(2, 2, NA))$values, c(1, 2.5))
expect_identical(upgma(with_cell(1, 2, NaN), limits = "legacy")$steps$drop, c(3L, 2L))

# The kind in any case, as upgma's answer DIS and upgma-tree's --kind.
for (kind in c("dis", "DIS", "Dis")) {
  expect_identical(upgma(finite, kind = kind)$merge, upgma(finite)$merge, info = kind)
}
for (kind in c("SIM", "Sim")) {
  expect_identical(upgma(finite, kind = kind)[c("merge", "height", "kind")],
                   upgma(finite, kind = "sim")[c("merge", "height", "kind")], info = kind)
}

# threads: NULL or a whole number of at least 1.
for (threads in list(0, -1, 2.5, NA, "2", c(1, 2))) {
  expect_error(upgma(finite, threads = threads), "threads must be NULL or a whole number of at least 1")
}

# A warning for each fault of a matrix that still makes a tree, none for a
# matrix without one.
distances <- matrix(c(0, 2, 6, 2, 0, 5, 6, 5, 0), 3)
correlations <- matrix(c(1, 0.5, 0.25, 0.5, 1, 0.375, 0.25, 0.375, 1), 3)
warning_of <- function(expr) {
  tryCatch({
    expr
    "no warning"
  }, warning = conditionMessage)
}
expect_silent(upgma::upgma(distances))
expect_silent(upgma::upgma(correlations, kind = "sim"))
expect_silent(upgma::upgma(eurodist))
expect_identical(
  warning_of(upgma::upgma(matrix(c(0, 2.5, 6, 2, 0, 4, 6, 5, 0), 3))),
  paste("d is not symmetric: 2 cells above the diagonal differ from their mirrors below it, the first",
        "row 1, column 2, which holds 2 where row 2, column 1 holds 2.5; the tree is that of the cells as they stand"))
expect_identical(
  warning_of(upgma::upgma(correlations)),
  paste("d looks like similarities, not dissimilarities: in every row the diagonal is above every other cell,",
        "as row 1, column 1 holds 1 and the largest other cell of its row 0.5"))
expect_identical(
  warning_of(upgma::upgma(distances, kind = "sim")),
  paste("d looks like dissimilarities, not similarities: in every row the diagonal is below every other cell,",
        "as row 1, column 1 holds 0 and the smallest other cell of its row 2"))
negative <- matrix(c(0, 2, -6, 2, 0, 5, -6, 5, 0), 3)
expect_identical(
  warning_of(upgma::upgma(negative)),
  paste("d holds negative dissimilarities, the first -6 in row 1, column 3: merges below 0 give negative",
        "heights and branch lengths"))
# A dist object holds one triangle: symmetric, without a diagonal.
expect_identical(
  warning_of(upgma::upgma(as.dist(negative))),
  paste("d holds negative dissimilarities, the first -6 in row 1, column 3: merges below 0 give negative",
        "heights and branch lengths"))
