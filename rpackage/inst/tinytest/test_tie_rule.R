# tie_rule = "group": the pairs tied at the closest value join at once, so
# that the tree is the same in every order of the things; merge resolves
# a joined group into rows at one height that hclust's tools take.

source("helpers.R")

# 2 is as close to 1 as to 3: {1, 2, 3} join at once at 1, their band
# reaching the 3 between 1 and 3.
chain <- as.dist(matrix(c(0, 1, 3, 9,
                          1, 0, 1, 9,
                          3, 1, 0, 9,
                          9, 9, 9, 0), 4, 4))
tree <- upgma(chain, tie_rule = "group")
expect_identical(tree$height, c(1, 1, 9))
expect_identical(tree$joined$first, 1L)
expect_identical(tree$joined$last, 2L)
expect_identical(tree$joined$farthest, 3)
expect_identical(unname(cutree(tree, h = 1)), c(1L, 1L, 1L, 2L))
expect_identical(nrow(upgma(chain)$joined), 0L)

# Another order of the things: the same cophenetic values, thing by thing.
set.seed(33)
for (precision in c("single", "double")) {
  for (trial in 1:20) {
    n <- 25
    m <- matrix(sample(1:4, n * n, replace = TRUE) / 3, n, n)
    m[lower.tri(m)] <- t(m)[lower.tri(m)]
    diag(m) <- 0
    order <- sample(n)
    base <- as.matrix(cophenetic(upgma(m, tie_rule = "group", precision = precision)))
    permuted <- as.matrix(cophenetic(upgma(m[order, order], tie_rule = "group", precision = precision)))
    back <- permuted[order(order), order(order)]
    expect_identical(unname(back), unname(base))
  }
}

# Pairs below a cutoff: the run of the filled matrix under the same rule.
given <- which(upper.tri(m) & m < 1, arr.ind = TRUE)
pairs <- data.frame(a = given[, 1], b = given[, 2], value = m[given])
from_pairs <- upgma(pairs, cutoff = 1, tie_rule = "group")
filled <- pmin(m, 1)
first_seen <- unique(as.vector(rbind(pairs$a, pairs$b)))
dense <- upgma(filled[first_seen, first_seen], tie_rule = "group")
expect_identical(from_pairs$merge, dense$merge)
expect_identical(from_pairs$height, dense$height)
expect_identical(from_pairs$joined, dense$joined)

expect_true(grepl("tie_rule must be", error_message(upgma(chain, tie_rule = "first"))))
expect_true(grepl("finite values", error_message(upgma(chain, tie_rule = "group", limits = "legacy"))))
