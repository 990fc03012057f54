# Group-average clustering as the upgma program makes it (see man/upgma.Rd).
upgma <- function(d, kind = c("dis", "sim"), limits = NULL, self = NULL, threads = NULL,
                  precision = "single") {
  call <- sys.call()
  cells <- proximity_cells(d, call)
  kind <- data_kind(kind, call)
  legacy <- legacy_limits(limits, call)
  self <- self_similarity(self, kind, call)
  threads <- thread_count(threads, call)
  precision <- cell_precision(precision, call)
  run <- cluster_cells(cells$values, cells$condensed, cells$count, kind, legacy, self, threads, precision)
  if (!is.null(run$non_finite_cell)) {
    refuse(call, non_finite_message(cells, run$non_finite_cell, precision))
  }
  if (!is.null(run$stuck_merge)) {
    refuse(call, "merge ", run$stuck_merge, " finds no pair of groups to join ",
           "within the legacy limits (similarities from -10000, dissimilarities up to 1000000)")
  }
  for (text in run$warnings) warning(simpleWarning(paste("d", text), call))
  tree <- list(merge = run$merge, height = run$height, order = run$order,
               labels = thing_labels(d), method = "average (upgma)",
               call = match.call(), dist.method = attr(d, "method"),
               values = run$value, steps = merge_steps(run),
               kind = kind, precision = precision)
  structure(tree, class = c("upgma", "hclust"), threads = run$threads)
}

# "single" (the cells and merge values of the upgma program) or "double"
# (those of hclust).
cell_precision <- function(precision, call) {
  if (!is.character(precision) || length(precision) != 1 || !(precision %in% c("single", "double"))) {
    refuse(call, "precision must be \"single\" or \"double\", not ", deparse1(precision))
  }
  precision
}

# 0 (the core chooses) for NULL, else a whole number of at least 1.
thread_count <- function(threads, call) {
  if (is.null(threads)) return(0L)
  if (!is.numeric(threads) || length(threads) != 1 || is.na(threads) || threads < 1 ||
      threads != round(threads)) {
    refuse(call, "threads must be NULL or a whole number of at least 1, not ", deparse1(threads))
  }
  as.integer(min(threads, 1024))
}

# As print.hclust, with what was clustered: the kind of the data and the
# precision of the stored values.
print.upgma <- function(x, ...) {
  if (!is.null(x$call)) cat("\nCall:\n", deparse(x$call), "\n\n", sep = "")
  cat("Cluster method   :", x$method, "\n")
  if (!is.null(x$dist.method)) cat("Distance         :", x$dist.method, "\n")
  if (!is.null(x$kind)) {
    cat("Kind             :", c(dis = "dissimilarities", sim = "similarities")[[x$kind]], "\n")
  }
  if (!is.null(x$precision)) cat("Precision        :", x$precision, "\n")
  cat("Number of objects:", length(x$height) + 1, "\n\n")
  invisible(x)
}

# An error of upgma() that shows the user's call.
refuse <- function(call, ...) {
  stop(simpleError(paste0(...), call))
}

# The proximities as R holds them, for the core to read in place: a dist
# object's vector (the cells below the diagonal, column by column) or a
# square matrix, doubles or integers, neither copied nor converted here.
proximity_cells <- function(d, call) {
  if (inherits(d, "dist")) {
    count <- dist_size(d, call)
    condensed <- TRUE
  } else if (is.matrix(d) && is.numeric(d)) {
    if (nrow(d) != ncol(d)) {
      refuse(call, "d must be square: it has ", nrow(d), " rows and ", ncol(d), " columns")
    }
    count <- nrow(d)
    condensed <- FALSE
  } else {
    refuse(call, "d must be a dist object or a square numeric matrix, not ",
           describe_class(d))
  }
  if (count < 2) {
    refuse(call, "d must hold at least 2 things to cluster; it holds ", count)
  }
  list(values = d, condensed = condensed, count = as.integer(count))
}

# The number of things of a dist object, which the core trusts to read
# its vector: its "Size", n, must be a whole number and the vector must
# hold n(n - 1)/2 numbers.
dist_size <- function(d, call) {
  size <- attr(d, "Size")
  if (!is.numeric(size) || length(size) != 1 || !is.finite(size) || size < 0 ||
      size != round(size) || size > .Machine$integer.max) {
    refuse(call, "d is a dist object without a whole number of things as its Size: ",
           deparse1(size))
  }
  if (!is.numeric(d)) {
    refuse(call, "d is a dist object of ", typeof(d), " values, not of numbers")
  }
  if (length(d) != size * (size - 1) / 2) {
    refuse(call, "d is a dist object of Size ", size, ", which needs ",
           format(size * (size - 1) / 2, scientific = FALSE), " distances, but it holds ", length(d))
  }
  size
}

describe_class <- function(x) {
  if (is.matrix(x)) paste("a", typeof(x), "matrix") else paste0("an object of class ", class(x)[1])
}

# "dis" or "sim", given in any case; the default is "dis".
data_kind <- function(kind, call) {
  kinds <- c("dis", "sim")
  if (identical(kind, kinds)) return("dis")
  if (!is.character(kind) || length(kind) != 1 || !(tolower(kind) %in% kinds)) {
    refuse(call, "kind must be \"dis\" (dissimilarities) or \"sim\" (similarities), in any case, not ",
           deparse1(kind))
  }
  tolower(kind)
}

# NULL for no limits, "legacy" for the start values of the upgma program.
legacy_limits <- function(limits, call) {
  if (is.null(limits)) return(FALSE)
  if (!identical(limits, "legacy")) {
    refuse(call, "limits must be NULL or \"legacy\", not ", deparse1(limits))
  }
  TRUE
}

# The similarity of a thing to itself as a numeric of length 0 (the
# default) or 1, for similarity data only.
self_similarity <- function(self, kind, call) {
  if (is.null(self)) return(numeric(0))
  if (kind != "sim") {
    refuse(call, "self applies to similarity data (kind = \"sim\") only")
  }
  if (!is.numeric(self) || length(self) != 1 || !is.finite(self)) {
    refuse(call, "self must be one finite number, not ", deparse1(self))
  }
  as.double(self)
}

non_finite_message <- function(cells, cell, precision) {
  paste0("d has ", describe_value(cell_value(cells, cell[1], cell[2]), precision), " in row ", cell[1],
         ", column ", cell[2], ": every pair of things needs a finite proximity ",
         "(limits = \"legacy\" lets such cells take part as in the upgma program)")
}

# Cell (row, column) off the diagonal, of a dist object or of a matrix.
cell_value <- function(cells, row, column) {
  if (!cells$condensed) return(cells$values[row, column])
  first <- min(row, column)
  second <- max(row, column)
  n <- cells$count
  cells$values[[(first - 1) * n - (first - 1) * first / 2 + (second - first)]]
}

describe_value <- function(value, precision) {
  if (is.na(value) && !is.nan(value)) return("NA")
  if (is.nan(value)) return("NaN")
  if (is.infinite(value)) return(format(value))
  paste0(format(value), " (beyond ", precision, " precision)")
}

thing_labels <- function(d) {
  if (inherits(d, "dist")) return(attr(d, "Labels"))
  if (!is.null(rownames(d))) rownames(d) else colnames(d)
}

# The merge records of the run, as upgma writes them: the two group
# labels (each group is named by its smallest thing), the size of the
# joined group and the merge value.
merge_steps <- function(run) {
  # What data.frame() makes of these columns, without its checks, which
  # cost more than the rest of the R side of a call on 1,000 things.
  structure(list(keep = run$keep, drop = run$drop, size = run$size, value = run$value),
            class = "data.frame", row.names = c(NA_integer_, -length(run$keep)))
}
