# upgma() beside stats::hclust(d, "average"), and its result in the
# functions that take an hclust object.

# The largest difference relative to the larger value.
relative_difference <- function(a, b) {
  max(abs(a - b) / pmax(abs(a), abs(b), .Machine$double.xmin))
}
single_precision <- 2^-23

# Without ties every k gives the same groups, and the merge heights differ
# only by single-precision rounding.
for (name in c("eurodist", "UScitiesD")) {
  d <- get(name, envir = asNamespace("datasets"))
  ours <- upgma(d)
  theirs <- hclust(d, "average")
  for (k in seq_len(attr(d, "Size"))) {
    expect_identical(cutree(ours, k), cutree(theirs, k), info = paste(name, "k =", k))
  }
  expect_true(relative_difference(cophenetic(ours), cophenetic(theirs)) < single_precision,
              info = name)
  expect_identical(ours$labels, labels(d), info = name)
}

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

# The object itself: hclust's components, R's merge convention with the
# kept group on the left, and the leaf order that as.dendrogram() and
# plot() lay out.
tree <- upgma(eurodist)
expect_inherits(tree, "hclust")
expect_identical(class(tree), c("upgma", "hclust"))
expect_identical(tree$method, "average (upgma)")
expect_identical(tree$call, quote(upgma(d = eurodist)))
expect_identical(upgma(dist(matrix(1:6, 3), "manhattan"))$dist.method, "manhattan")
expect_identical(tree$merge[1, ], c(-8L, -13L))
expect_identical(tree$merge[5, ], c(1L, -16L))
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
