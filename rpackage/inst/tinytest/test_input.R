# A dist object is read as it is, a square matrix in place, doubles and
# integers alike: the same distances give the same tree bit for bit.

same_tree <- function(a, b, info) {
  for (part in c("merge", "height", "order", "values", "steps")) {
    expect_identical(a[[part]], b[[part]], info = paste(info, part))
  }
}

# Distances that tie all over (whole numbers from 0 to 3), where the order
# in which the cells are read decides every merge; and, past 2048 things,
# a dist converted in bands of rows on threads of their own.
set.seed(22)
ties <- as.dist(matrix(sample(0:3, 40 * 40, replace = TRUE), 40))
same_tree(upgma(ties), upgma(as.matrix(ties)), "ties: dist and matrix")
whole <- structure(as.integer(ties), Size = 40L, class = "dist")
expect_identical(typeof(whole), "integer")
same_tree(upgma(whole), upgma(ties), "ties: integer dist")
same_tree(upgma(as.matrix(whole)), upgma(ties), "ties: integer matrix")

# Similarities above 1 as a dist object: the default self similarity is
# the largest of them, wherever it lies, as for the same matrix.
counts <- as.matrix(ties) * 2
counts[3, 17] <- counts[17, 3] <- 9
similar <- upgma(as.dist(counts), kind = "sim")
same_tree(similar, upgma(counts, kind = "sim"), "similarities: dist and matrix")
expect_identical(similar$height[length(similar$height)], 9 - similar$values[length(similar$values)])

points <- dist(matrix(runif(2100 * 3), ncol = 3))
same_tree(upgma(points), upgma(as.matrix(points)), "2100 points")

# print() says what was clustered, as print.hclust does.
expect_identical(capture.output(print(upgma(eurodist))),
                 c("", "Call:", "upgma(d = eurodist)", "",
                   "Cluster method   : average (upgma) ",
                   "Kind             : dissimilarities ",
                   "Precision        : double ",
                   "Number of objects: 21 ", ""))
shown <- capture.output(print(upgma(Harman74.cor$cov, kind = "Sim")))
expect_identical(shown[grep("^Kind", shown)], "Kind             : similarities ")
shown <- capture.output(print(upgma(dist(matrix(1:6, 3), "manhattan"))))
expect_identical(shown[grep("^Distance", shown)], "Distance         : manhattan ")
