# Similarity data: the largest similarity joins first, heights are measured
# down from the similarity of a thing to itself, and the values are taken as
# they are.

correlations <- Harman74.cor$cov
tree <- upgma(correlations, kind = "sim")
expect_true(all(diff(tree$values) <= 0))
expect_identical(tree$height, 1 - tree$values)
expect_identical(upgma(correlations, kind = "sim", self = 2)$height, 2 - tree$values)
expect_identical(tree$labels, rownames(correlations))

# Without a self similarity, a similarity above 1 raises the top to the
# largest one.
counts <- matrix(c(0, 5, 1,
                   5, 0, 2,
                   1, 2, 0), 3, byrow = TRUE)
expect_identical(upgma(counts, kind = "sim")$height, c(0, 3.5))

# hclust on 1 - r makes the same groups.
theirs <- hclust(as.dist(1 - correlations), "average")
for (k in seq_len(nrow(correlations))) {
  expect_identical(cutree(tree, k), cutree(theirs, k), info = paste("k =", k))
}

# The cells are taken as given, not made symmetric: the search compares
# the cells above the diagonal, and a merge averages the columns of its
# two groups, below the diagonal too, and copies them to the kept row.
lopsided <- matrix(c(0, 1, 4,
                     9, 0, 2,
                     6, 8, 0), 3, byrow = TRUE)
expect_identical(upgma(lopsided)$steps,
                 data.frame(keep = c(1L, 1L), drop = c(2L, 3L), size = c(2L, 3L),
                            value = c(1, 7)))

# The legacy limits: a similarity below -10000 is never joined; a NaN
# similarity is taken, and so is the next cell of the scan, whatever it
# holds (here 0.1, after 0.9 at (1, 2)); the NaN then spreads through the
# averages.
far <- matrix(-20000, 2, 2)
expect_identical(upgma(far, kind = "sim")$values, -20000)
expect_error(upgma(far, kind = "sim", limits = "legacy"), "merge 1 finds no pair")
with_nan <- matrix(c(0, 0.9, NaN, 0.1,
                     0.9, 0, 0.05, 0.02,
                     NaN, 0.05, 0, 0.03,
                     0.1, 0.02, 0.03, 0), 4, byrow = TRUE)
# The legacy rules join 1 and 4 at 0.1, 2 and 3 at 0.05, and the two groups
# at the NaN last: that height has no picture, so the tree is refused.
expect_error(upgma(with_nan, kind = "sim", limits = "legacy"), "merge 3 would stand at the height NaN", fixed = TRUE)
