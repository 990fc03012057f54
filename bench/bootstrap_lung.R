# upgma::pvclust against pvclust::pvclust on pvclust's lung (916 genes x
# 73 tumours, correlation, 10 scales x NBOOT replicates), side by side in
# one run: pvclust with parallel = FALSE, then ours on all the cores it
# may use. Prints one Markdown row each, with the load average.
# Usage: Rscript bench/bootstrap_lung.R LIBRARY [NBOOT]
args <- commandArgs(TRUE)
.libPaths(c(args[1], .libPaths()))
nboot <- if (length(args) >= 2) as.integer(args[2]) else 1000L
data(lung, package = "pvclust")
load <- function() paste(readLines("/proc/loadavg", n = 1), collapse = "")
timed <- function(expr) system.time(expr)[["elapsed"]]
theirs_seconds <- timed(theirs <- pvclust::pvclust(lung, nboot = nboot, parallel = FALSE, iseed = 1, quiet = TRUE))
theirs_load <- load()
ours_seconds <- timed(ours <- upgma::pvclust(lung, nboot = nboot, iseed = 1, quiet = TRUE))
ours_load <- load()
same <- identical(pvclust:::hc2split(ours$hclust)$pattern, pvclust:::hc2split(theirs$hclust)$pattern)
cat(sprintf("| pvclust::pvclust(lung, nboot = %d, parallel = FALSE) | %.2f s | 1 | %s |\n", nboot, theirs_seconds,
            theirs_load))
cat(sprintf("| upgma::pvclust(lung, nboot = %d) | %.3f s | %.4f | %s |\n", nboot, ours_seconds,
            ours_seconds / theirs_seconds, ours_load))
cat(sprintf("same groups: %s; largest |AU difference| %.3f (AU standard errors up to %.3f)\n", same,
            max(abs(ours$edges$au - theirs$edges$au)), max(ours$edges$se.au, theirs$edges$se.au)))
