# upgma::distances against stats::dist and vegan::vegdist in one R
# process, the best of REPEATS each, after checking that the values are
# identical. Prints "method peer peer_seconds upgma_seconds" lines.
# Usage: Rscript bench/r_distances.R LIBRARY ROWS FEATURES REPEATS
arguments <- commandArgs(trailingOnly = TRUE)
library(upgma, lib.loc = arguments[1])
rows <- as.integer(arguments[2])
features <- as.integer(arguments[3])
repeats <- as.integer(arguments[4])

set.seed(1)
x <- matrix(runif(rows * features), rows)
x[x < 0.1] <- 0

best_of <- function(expr) {
  expr <- substitute(expr)
  min(replicate(repeats, system.time(eval(expr, parent.frame()))[["elapsed"]]))
}
without_call <- function(d) {
  attr(d, "call") <- NULL
  d
}

for (method in c("euclidean", "manhattan")) {
  stopifnot(identical(without_call(distances(x, method)), without_call(stats::dist(x, method))))
  peer <- best_of(stats::dist(x, method))
  ours <- best_of(distances(x, method))
  cat(method, "stats::dist", peer, ours, "\n")
}
if (requireNamespace("vegan", quietly = TRUE)) {
  stopifnot(identical(without_call(distances(x, "bray")), without_call(vegan::vegdist(x, "bray"))))
  peer <- best_of(vegan::vegdist(x, "bray"))
  ours <- best_of(distances(x, "bray"))
  cat("bray", "vegan::vegdist", peer, ours, "\n")
}
