# precision = "double" beside hclust(d, "average"), and the cut by height
# in both precisions.

# How many units in the last place of b the two differ by, at most.
ulps <- function(a, b) {
  max(abs(a - b) / 2^(floor(log2(pmax(abs(b), .Machine$double.xmin))) - 52))
}

# Data without ties: in double the heights are hclust's within 4 units in
# the last place, and every k gives hclust's groups.
without_ties <- list(eurodist = eurodist, UScitiesD = UScitiesD,
                     USArrests = dist(scale(USArrests)), mtcars = dist(scale(mtcars)))
for (name in names(without_ties)) {
  d <- without_ties[[name]]
  ours <- upgma(d)  # R's doubles: double by default
  theirs <- hclust(d, "average")
  expect_true(isTRUE(all.equal(ours$height, theirs$height)), info = name)
  expect_true(ulps(ours$height, theirs$height) <= 4, info = name)
  for (k in seq_len(attr(d, "Size"))) {
    expect_identical(cutree(ours, k), cutree(theirs, k), info = paste(name, "k =", k))
  }
}
# In single precision the averages are rounded to floats: not all.equal.
expect_false(isTRUE(all.equal(upgma(eurodist, precision = "single")$height, hclust(eurodist, "average")$height,
                              tolerance = 1e-10)))

# Values that one float holds stay apart in double.
close <- matrix(c(0, 1 + 1e-12, 1, 1 + 1e-12, 0, 3, 1, 3, 0), 3)
expect_identical(upgma(close, precision = "double")$height, c(1, (1 + 1e-12 + 3) / 2))
expect_identical(upgma(close)$height, c(1, (1 + 1e-12 + 3) / 2))
expect_identical(upgma(close, precision = "single")$height, c(1, 2))
expect_identical(error_message(upgma(close, precision = "float64")),
                 "precision must be NULL, \"single\" or \"double\", not \"float64\"")
# 1e300 is beyond single precision (test_errors.R), not beyond double.
expect_identical(upgma(matrix(c(0, 1e300, 1e300, 0), 2), precision = "double")$height, 1e300)

# The groups of the merges whose height is at most h, from the merge rows.
groups_below <- function(tree, h) {
  n <- length(tree$order)
  group <- seq_len(n)
  members <- vector("list", n - 1)
  for (m in seq_len(n - 1)) {
    sides <- lapply(tree$merge[m, ], function(x) if (x < 0) -x else members[[x]])
    members[[m]] <- unlist(sides)
    if (tree$height[m] <= h) group[members[[m]]] <- group[members[[m]][1]]
  }
  match(group, unique(group))
}

# cutree(h = h) takes every merge at height h or below, in both precisions:
# at the heights of the merges, halfway between them and at a decimal near
# each (which lies above a merge at its float in single precision).
cut_data <- list(iris = dist(iris[, 1:4]), eurodist = eurodist, USArrests = dist(scale(USArrests)),
                 mtcars = dist(scale(mtcars)))
for (name in names(cut_data)) {
  for (precision in c("single", "double")) {
    tree <- upgma(cut_data[[name]], precision = precision)
    heights <- unique(tree$height)
    for (h in c(heights, (heights[-1] + heights[-length(heights)]) / 2, signif(heights, 3))) {
      expect_identical(unname(cutree(tree, h = h)), groups_below(tree, h),
                       info = paste(name, precision, "h =", format(h, digits = 17)))
    }
  }
}
# The stored float of 0.1 lies above 0.1: a cut there leaves its merge out.
two <- upgma(matrix(c(0, 0.1, 0.1, 0), 2), precision = "single")
expect_true(two$height > 0.1)
expect_identical(unname(cutree(two, h = 0.1)), 1:2)
expect_identical(unname(cutree(upgma(matrix(c(0, 0.1, 0.1, 0), 2), precision = "double"), h = 0.1)), c(1L, 1L))
