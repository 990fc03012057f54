# distances() against stats::dist and vegan::vegdist: every value the same
# double (identical(), so that R's NA is told from NaN), the same
# attributes but the call, on tables with zeros, equal rows, a zero row,
# NA, NaN and infinities, on one thread and on several.

without_call <- function(d) {
  attr(d, "call") <- NULL
  d
}

# Values of seven magnitudes, a fifth of them 0, a row repeated, a zero
# row, infinities and, if `missing`, NA and NaN here and there.
observations <- function(rows, columns, missing, seed) {
  set.seed(seed)
  x <- matrix(rnorm(rows * columns) * 10^sample(-3:3, rows * columns, TRUE), rows, columns)
  x[runif(rows * columns) < 0.2] <- 0
  x[3, ] <- x[1, ]
  x[5, ] <- 0
  x[7, columns] <- Inf
  x[8, 1] <- -Inf
  if (missing) {
    x[runif(rows * columns) < 0.05] <- NA
    x[6, 1] <- NaN
  }
  x
}

# Enough pairs for threads to pay, one feature, an odd count.
tables <- list(observations(700, 20, FALSE, 1), observations(700, 21, TRUE, 2),
               observations(40, 1, TRUE, 3), observations(57, 7, TRUE, 4))
rownames(tables[[4]]) <- paste0("t", 1:57)
methods <- list(list("euclidean"), list("maximum"), list("manhattan"), list("canberra"), list("binary"),
                list("minkowski", 3), list("minkowski", 0.5), list("minkowski", 2))

for (x in tables) {
  for (m in methods) {
    p <- if (length(m) > 1) m[[2]] else 2
    expected <- without_call(suppressWarnings(stats::dist(x, m[[1]], p = p)))
    for (threads in c(1, 4)) {
      got <- without_call(suppressWarnings(distances(x, m[[1]], p = p, threads = threads)))
      expect_identical(got, expected, info = paste(m[[1]], p, nrow(x), ncol(x), threads))
    }
  }
}

# diag, upper and a data frame, as dist() takes them.
frame <- as.data.frame(tables[[4]])
expect_identical(without_call(distances(frame, "manhattan", diag = TRUE, upper = TRUE)),
                 without_call(stats::dist(frame, "manhattan", diag = TRUE, upper = TRUE)))
# Integers and logicals, and dist()'s abbreviations.
counts <- matrix(rpois(300, 2), 30)
expect_identical(without_call(distances(counts, "can")), without_call(stats::dist(counts, "can")))
expect_identical(without_call(distances(counts > 1, "binary")), without_call(stats::dist(counts > 1, "binary")))
expect_identical(without_call(distances(counts, "euclidian")), without_call(stats::dist(counts)))
expect_identical(attr(distances(counts, "man"), "call"), quote(distances(x = counts, method = "man")))

# dist()'s warning for an infinite value of a binary distance.
expect_warning(distances(tables[[1]], "binary"), "treating non-finite values as NA")
expect_silent(distances(counts > 1, "binary"))

# vegan's Bray-Curtis: its values (cells below 1e-15 set to 0) and its
# attributes, maxdist among them.
if (requireNamespace("vegan", quietly = TRUE)) {
  abundances <- abs(tables[[1]])
  abundances[7, 20] <- 1e300
  # Pairs a hair apart (vegdist sets a cell below 1e-15 to 0) and two
  # empty rows (0 / 0).
  abundances[9, ] <- abundances[10, ] <- abundances[2, ]
  abundances[9, 1] <- abundances[9, 1] + sum(abundances[2, ]) * 1e-15
  abundances[10, 1] <- abundances[10, 1] + sum(abundances[2, ]) * 4e-15
  abundances[11, ] <- 0
  rownames(abundances) <- paste0("site", seq_len(nrow(abundances)))
  for (threads in c(1, 4)) {
    expect_identical(without_call(suppressWarnings(distances(abundances, "bray", threads = threads))),
                     without_call(suppressWarnings(vegan::vegdist(abundances, "bray"))))
  }
  with_na <- abs(tables[[2]])
  expect_identical(without_call(suppressWarnings(distances(with_na, "bray", na.rm = TRUE))),
                   without_call(suppressWarnings(vegan::vegdist(with_na, "bray", na.rm = TRUE))))
  expect_warning(distances(abundances, "bray"), "empty rows")
  expect_warning(distances(abundances, "bray"), "missing values in results")
  expect_warning(distances(-abundances[-5, ], "bray"), "negative entries")
} else if (nzchar(Sys.getenv("CI")) && !(Sys.getenv("CI") %in% c("0", "false"))) {
  stop("CI lacks the R package vegan")
}

# Refusals.
expect_error(distances(counts, "nosuch"), "method must be one of")
expect_identical(attr(distances(counts, "b"), "method"), "binary")  # as in dist(), not "bray"
expect_error(distances(matrix(letters, 13), "euclidean"), "x must hold numbers")
expect_error(distances(counts, "minkowski", p = 0), "p must be one finite number greater than 0")
expect_error(distances(tables[[2]], "bray"), "missing values are not allowed")
expect_error(distances(counts, threads = 0), "threads")

# upgma() on the rows of a matrix or data frame: the tree of their distances.
set.seed(5)
species <- matrix(rpois(40 * 6, 3), 40, dimnames = list(paste0("plot", 1:40), NULL))
tree <- upgma(species, metric = "bray")
expect_identical(tree$merge, upgma(distances(species, "bray"))$merge)
expect_identical(tree$height, upgma(distances(species, "bray"))$height)
expect_identical(tree$labels, rownames(species))
expect_identical(tree$dist.method, "bray")
expect_identical(upgma(as.data.frame(species), metric = "euclidean", precision = "double")$height,
                 upgma(stats::dist(species), precision = "double")$height)
expect_error(upgma(species, metric = "nosuch"), "method must be one of")

# upgma(x, metric =) in both precisions and with Minkowski's p: the tree of
# dist()'s doubles, each rounded once in single precision.
rough <- observations(60, 5, FALSE, 6)[-c(3, 5, 7, 8), ]
for (m in list(list("euclidean", 2), list("minkowski", 3), list("minkowski", 0.5), list("manhattan", 2))) {
  for (precision in c("single", "double")) {
    got <- upgma(rough, metric = m[[1]], p = m[[2]], precision = precision)
    expected <- upgma(stats::dist(rough, m[[1]], p = m[[2]]), precision = precision)
    expect_identical(got$merge, expected$merge, info = paste(m[[1]], m[[2]], precision))
    expect_identical(got$height, expected$height, info = paste(m[[1]], m[[2]], precision))
    expect_identical(got$values, expected$values, info = paste(m[[1]], m[[2]], precision))
  }
}
expect_error(upgma(rough[1, , drop = FALSE], metric = "euclidean"), "at least 2 things")
expect_error(upgma(rbind(a = c(1, NA), b = c(NA, 2)), metric = "euclidean"),
             "the distance of rows 1 and 2 of d is NA")
