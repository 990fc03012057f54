# upgma() beside stats::hclust(d, "average"), and its result in the
# functions that take an hclust object.

# The largest difference relative to the larger value.
relative_difference <- function(a, b) {
  max(abs(a - b) / pmax(abs(a), abs(b), .Machine$double.xmin))
}
single_precision <- 2^-23

# fastcluster's criteria against hclust, as its own test states them: the
# heights within a relative 1e-13, the merge rows identical wherever no tie
# makes them ambiguous, the order identical when every height is distinct.
agrees_with <- function(ours, theirs) {
  if (relative_difference(ours$height, theirs$height) > 1e-13) return("heights")
  steps <- diff(theirs$height)
  unambiguous <- c(steps, 1) != 0 & c(1, steps) != 0
  if (any(unambiguous)) {
    rows <- function(tree) {
      m <- tree$merge[unambiguous, , drop = FALSE]
      m * ifelse(m < 0, 1L, unambiguous[pmax(m, 1L)])
    }
    if (!identical(rows(ours), rows(theirs))) return("merge")
    if (all(unambiguous) && !identical(ours$order, theirs$order)) return("order")
  }
  "agree"
}

# fastcluster's random data: uniform distances over a range from 1e-10 to
# 1e10, and the distances of Gaussian points in 2 to 20 dimensions.
random_dist <- function(i) {
  n <- sample(10:400, 1)
  if (i %% 2 == 1) {
    d <- runif(n * (n - 1) / 2, min = 0, max = 10^runif(1, min = -10, max = 10))
    attributes(d) <- NULL
    return(structure(d, Size = n, class = "dist"))
  }
  dist(matrix(rnorm(n * sample(2:20, 1)), n))
}
set.seed(30)
for (i in 1:30) {
  d <- random_dist(i)
  ours <- upgma(d)
  theirs <- hclust(d, "average")
  expect_identical(agrees_with(ours, theirs), "agree", info = paste("case", i))
  # Without tied heights, all three are hclust's to the bit.
  if (!anyDuplicated(theirs$height)) {
    expect_identical(ours[c("merge", "height", "order")], theirs[c("merge", "height", "order")],
                     info = paste("case", i))
  }
}

# R's data: every k gives hclust's groups but where the cut falls between
# two merges at one height; each merge, height and the order are hclust's.
for (name in c("eurodist", "UScitiesD", "iris", "quakes")) {
  d <- switch(name, iris = dist(iris[, 1:4]), quakes = dist(scale(quakes)),
              get(name, envir = asNamespace("datasets")))
  ours <- upgma(d)
  theirs <- hclust(d, "average")
  n <- attr(d, "Size")
  for (k in 2:(n - 1)) {
    if (theirs$height[n - k] == theirs$height[n - k + 1]) next
    expect_identical(cutree(ours, k), cutree(theirs, k), info = paste(name, "k =", k))
  }
  expect_identical(agrees_with(ours, theirs), "agree", info = name)
  expect_identical(ours$height, theirs$height, info = name)
  expect_identical(ours$labels, labels(d), info = name)
}
# faithful's eruption times, to three decimals, tie at 50 heights, where the
# tie rules part (hclust joins the first of the tied pairs, upgma the last):
# the eleven cuts above the first tie that changes the tree agree.
faithful_d <- dist(scale(faithful))
for (k in 1:11) {
  expect_identical(cutree(upgma(faithful_d), k), cutree(hclust(faithful_d, "average"), k), info = paste("k =", k))
}
# In single precision, as upgma stores them, the heights are floats.
single <- upgma(eurodist, precision = "single")
expect_true(relative_difference(single$height, hclust(eurodist, "average")$height) < single_precision)
expect_false(identical(single$height, hclust(eurodist, "average")$height))

# With ties the two part by the tie rule alone. Things 1, 2 and 3 stand at
# 0, 1 and 2: pairs (1, 2) and (2, 3) are both at distance 1. hclust joins
# the first of them, upgma the last one met in the scan of the cells above
# the diagonal, row by row.
line <- dist(c(0, 1, 2))
ours <- upgma(line)
theirs <- hclust(line, "average")
expect_identical(ours$steps, data.frame(keep = c(2L, 1L), drop = c(3L, 2L),
                                        size = c(2L, 3L), value = c(1, 1.5)))
expect_identical(theirs$merge[1, ], c(-1L, -2L))
expect_identical(cutree(ours, 2), c(1L, 2L, 2L))
expect_identical(cutree(theirs, 2), c(1L, 1L, 2L))
expect_identical(ours$height, theirs$height)

# The object itself: hclust's components, R's merge convention, and the
# leaf order that as.dendrogram() and plot() lay out; with order = "sorted"
# the kept group on the left and upgma's leaf order.
for (order in c("hclust", "sorted")) {
  tree <- upgma(eurodist, order = order)
  expect_identical(order.dendrogram(as.dendrogram(tree)), tree$order, info = order)
  expect_identical(tree$height, hclust(eurodist, "average")$height, info = order)
}
expect_identical(upgma(eurodist, order = "sorted")$merge[5, ], c(1L, -16L))
expect_identical(upgma(eurodist)$merge[5, ], c(-16L, 1L))
tree <- upgma(eurodist)
expect_inherits(tree, "hclust")
expect_identical(class(tree), c("upgma", "hclust"))
expect_identical(tree$method, "average (upgma)")
expect_identical(tree$call, quote(upgma(d = eurodist)))
expect_identical(upgma(dist(matrix(1:6, 3), "manhattan"))$dist.method, "manhattan")
expect_identical(tree$merge[1, ], c(-8L, -13L))
expect_identical(tree$height, tree$values)
expect_identical(order.dendrogram(as.dendrogram(tree)), tree$order)
# rect.hclust() boxes the groups of cutree(), leaves in the plot's order.
grDevices::pdf(NULL)
expect_silent({
  plot(tree)
  boxes <- rect.hclust(tree, k = 3)
  plot(as.dendrogram(tree))
})
grDevices::dev.off()
groups <- cutree(tree, k = 3)
expect_identical(unname(lapply(boxes, function(box) sort(unname(box)))),
                 unname(lapply(split(seq_along(groups), groups)[unique(groups[tree$order])], sort)))
expect_identical(cutree(tree, h = 1000), cutree(hclust(eurodist, "average"), h = 1000))

if (requireNamespace("ape", quietly = TRUE)) {
  # Half the height difference on each branch: the path between two leaves
  # is their cophenetic value.
  phylo <- ape::as.phylo(tree)
  cities <- labels(eurodist)
  expect_equal(ape::cophenetic.phylo(phylo)[cities, cities], as.matrix(cophenetic(tree)))
  expect_true(ape::is.ultrametric(phylo))
}

if (requireNamespace("ape", quietly = TRUE)) {
  # The labels reach ape's tree as they were given, whatever Newick would
  # make of them.
  table <- c("Homo_sapiens", "Br\u00fcssel", "Calais's", "a b", "x(1)", "k:v", "a;b",
             "a,b", "[note]", "123", strrep("L", 200))
  cells <- as.matrix(dist(seq_along(table)^1.5))
  dimnames(cells) <- list(table, table)
  phylo <- ape::as.phylo(upgma::upgma(cells))
  expect_identical(sort(phylo$tip.label), sort(table))
}
