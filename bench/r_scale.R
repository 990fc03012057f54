# The R columns of the scale table: upgma::upgma, stats::hclust and
# fastcluster::hclust (method "average") on the same dist object, in this
# one R process, each the best of REPEATS runs (taking turns), with the peak memory of
# each call beyond what the process held before it (the kernel's peak is
# reset before each call through /proc/self/clear_refs).
#
#   Rscript bench/r_scale.R CELLS N REPEATS OUT [LIBRARY]
#
# CELLS holds the N(N - 1)/2 distances as float64, the cells above the
# diagonal row by row, which is the order of a dist object; LIBRARY is
# where upgma is installed. Prints one line per column, "name seconds
# KiB", and writes each column's heights as float32 to OUT/name.heights.
arguments <- commandArgs(TRUE)
cells <- arguments[1]
n <- as.integer(arguments[2])
repeats <- as.integer(arguments[3])
out <- arguments[4]
if (length(arguments) >= 5) library(upgma, lib.loc = arguments[5]) else library(upgma)

d <- structure(readBin(cells, "double", n * (n - 1) / 2), Size = n, Diag = FALSE, Upper = FALSE,
               method = "euclidean", class = "dist")

status_kib <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(".*:", "", line)), " +")[[1]][1])
}

columns <- list(
  upgma = function(d) upgma::upgma(d),
  hclust = function(d) stats::hclust(d, "average"),
  fastcluster = function(d) fastcluster::hclust(d, "average")
)

# The columns take turns, so that a spell of load on the machine falls on
# all three alike.
least <- setNames(rep(Inf, length(columns)), names(columns))
extra <- setNames(rep(0, length(columns)), names(columns))
for (i in seq_len(repeats)) {
  for (name in names(columns)) {
    tree <- NULL
    invisible(gc())
    before <- status_kib("VmRSS")
    writeLines("5", "/proc/self/clear_refs")
    # Sys.time() counts microseconds; system.time() only milliseconds.
    start <- Sys.time()
    tree <- columns[[name]](d)
    seconds <- as.double(Sys.time() - start, units = "secs")
    extra[[name]] <- max(extra[[name]], status_kib("VmHWM") - before)
    least[[name]] <- min(least[[name]], seconds)
    if (i == repeats) writeBin(tree$height, file.path(out, paste0("r_", name, ".heights")), size = 4)
  }
}
for (name in names(columns)) cat(name, sprintf("%.6f", least[[name]]), extra[[name]], "\n")
