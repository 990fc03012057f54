# Group-average clustering as the upgma program makes it (see man/upgma.Rd).
upgma <- function(d, kind = c("dis", "sim"), limits = NULL, self = NULL, threads = NULL,
                  precision = NULL, cutoff = NULL, order = c("hclust", "sorted"), tie_rule = "last",
                  metric = NULL, p = 2) {
  call <- sys.call()
  order <- leaf_order(order, call)
  group <- group_rule(tie_rule, call)
  if (group && !is.null(limits)) {
    refuse(call, "tie_rule = \"group\" takes finite values, not the NA and infinity rules of limits = \"legacy\"")
  }
  if (!is.null(metric)) {
    return(upgma_observations(d, kind, limits, self, threads, precision, cutoff, order, group, metric, p, call,
                              match.call()))
  }
  if (is.data.frame(d) || inherits(d, "sparseMatrix")) {
    return(upgma_pairs(d, data_kind(kind, call), limits, self, thread_count(threads, call),
                       cell_precision(precision, FALSE, call), cutoff, order, call, match.call(), group))
  }
  if (!is.null(cutoff)) {
    refuse(call, "cutoff is for pairs (a data frame or a sparse matrix of the Matrix package); ",
           "a dist object or a matrix holds every pair")
  }
  cells <- proximity_cells(d, call)
  kind <- data_kind(kind, call)
  legacy <- legacy_limits(limits, call)
  precision <- cell_precision(precision, identical(attr(d, "precision"), "single"), call)
  self <- self_similarity(self, kind, precision, call)
  threads <- thread_count(threads, call)
  run <- cluster_cells(cells$values, cells$condensed, cells$count, kind, legacy, self, threads, precision, order,
                       group)
  if (!is.null(run$non_finite_cell)) {
    refuse(call, non_finite_message(cells, run$non_finite_cell, precision))
  }
  upgma_tree(run, thing_labels(d), attr(d, "method"), kind, precision, call, match.call())
}

# The rows of x are observations: their distances, computed straight into
# the cells of the run in its precision, are the proximities.
upgma_observations <- function(x, kind, limits, self, threads, precision, cutoff, order, group, metric, p, call,
                               matched_call) {
  if (!is.null(cutoff)) refuse(call, "cutoff is for pairs; observations (metric) give every pair")
  if (!identical(data_kind(kind, call), "dis")) refuse(call, "observations give distances: kind must be \"dis\"")
  if (!is.null(self)) refuse(call, "self applies to similarity data (kind = \"sim\") only")
  rows <- observation_rows(x, metric, p, threads, FALSE, call)
  if (nrow(rows$x) < 2) refuse(call, "d must hold at least 2 things to cluster; it holds ", nrow(rows$x))
  precision <- cell_precision(precision, FALSE, call)
  run <- cluster_observations(rows$x, rows$method, as.double(p), rows$threads, legacy_limits(limits, call),
                              precision, order, group)
  if (attr(run, "non_finite_as_missing")) warning(simpleWarning("treating non-finite values as NA", call))
  if (!is.null(run$non_finite_cell)) {
    cell <- run$non_finite_cell
    refuse(call, "the distance of rows ", min(cell), " and ", max(cell), " of d is ",
           describe_value(run$non_finite_value, precision), ": every pair of things needs a finite proximity ",
           "(limits = \"legacy\" lets such cells take part as in the upgma program)")
  }
  upgma_tree(run, rownames(rows$x), rows$method, "dis", precision, call, matched_call)
}

# The upgma object of a run that made its merges, refused where they were
# stuck or their heights are not finite.
upgma_tree <- function(run, labels, dist_method, kind, precision, call, matched_call) {
  if (!is.null(run$stuck_merge)) {
    refuse(call, "merge ", run$stuck_merge, " finds no pair of groups to join ",
           "within the legacy limits (similarities from -10000, dissimilarities up to 1000000)")
  }
  for (text in run$warnings) warning(simpleWarning(paste("d", text), call))
  unbounded <- which(!is.finite(run$height))
  if (length(unbounded) > 0) {
    m <- unbounded[1]
    refuse(call, "merge ", m, " would stand at the height ", format(run$height[m]),
           ": a tree whose heights are not finite numbers cannot be drawn; give self")
  }
  tree <- list(merge = run$merge, height = run$height, order = run$order,
               labels = labels, method = "average (upgma)",
               call = matched_call, dist.method = dist_method,
               values = run$value, steps = merge_steps(run),
               kind = kind, precision = precision, joined = joined_groups(run))
  structure(tree, class = c("upgma", "hclust"), threads = run$threads)
}

# "last" (the pair met last among tied ones, as the upgma program joins
# them) or "group" (all tied pairs at once); TRUE for "group".
group_rule <- function(tie_rule, call) {
  if (!is.character(tie_rule) || length(tie_rule) != 1 || !(tie_rule %in% c("last", "group"))) {
    refuse(call, "tie_rule must be \"last\" or \"group\", not ", deparse1(tie_rule))
  }
  tie_rule == "group"
}

# The groups joined from three or more parts at once, a row each.
joined_groups <- function(run) {
  j <- run$joined
  structure(list(first = j$first, last = j$last, value = j$value, farthest = j$farthest),
            class = "data.frame", row.names = c(NA_integer_, -length(j$first)))
}

# "single" (the cells and merge values of the upgma program) or "double"
# (those of hclust); NULL for the data's own: single for the floats of a
# dat file (read_matrix() marks its matrix so), double for every other.
cell_precision <- function(precision, data_are_single, call) {
  if (!is.null(precision) &&
      (!is.character(precision) || length(precision) != 1 || !(precision %in% c("single", "double")))) {
    refuse(call, "precision must be NULL, \"single\" or \"double\", not ", deparse1(precision))
  }
  run_precision(as.character(precision), data_are_single)
}

# "hclust" (merge and order as stats::hclust lays them out, the default)
# or "sorted" (each merge's kept group first, the leaves as upgma's
# SORTED.DAT lists them).
leaf_order <- function(order, call) {
  orders <- c("hclust", "sorted")
  if (identical(order, orders)) return("hclust")
  if (!is.character(order) || length(order) != 1 || !(order %in% orders)) {
    refuse(call, "order must be \"hclust\" or \"sorted\", not ", deparse1(order))
  }
  order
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
  } else if (is.matrix(d) && (is.numeric(d) || is.logical(d))) {
    # TRUE and FALSE are 1 and 0, as in a sparse logical matrix.
    if (is.logical(d)) storage.mode(d) <- "integer"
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
self_similarity <- function(self, kind, precision, call) {
  if (is.null(self)) return(numeric(0))
  if (kind != "sim") {
    refuse(call, "self applies to similarity data (kind = \"sim\") only")
  }
  # Stored in the precision of the cells: beyond the range of single
  # precision the self-similarity, and every height, would be infinite.
  single <- precision == "single"
  if (!is.numeric(self) || length(self) != 1 || !is.finite(self) ||
      (single && abs(self) >= single_precision_overflow)) {
    refuse(call, "self must be one finite number", if (single) " in single precision", ", not ", deparse1(self))
  }
  as.double(self)
}

# The smallest magnitude that rounds to infinity in single precision.
single_precision_overflow <- (2 - 2^-24) * 2^127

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

# Pairs of things with their values, every other pair at the cutoff: a
# data frame of two names and a value, or the stored entries of a sparse
# matrix of the Matrix package (explicit zeros included).
upgma_pairs <- function(d, kind, limits, self, threads, precision, cutoff, order, call, matched_call, group) {
  if (!is.null(limits)) refuse(call, "limits is for a dist object or a matrix")
  if (!is.numeric(cutoff) || length(cutoff) != 1 || !is.finite(cutoff)) {
    refuse(call, "pairs need cutoff: one finite number, the value of every pair not given; not ",
           deparse1(cutoff))
  }
  self <- self_similarity(self, kind, precision, call)
  pairs <- if (is.data.frame(d)) pairs_of_data_frame(d, call) else pairs_of_sparse_matrix(d, call)
  if (pairs$count < 2) {
    refuse(call, "pairs must name at least 2 things to cluster; they name ", pairs$count)
  }
  run <- cluster_pairs(pairs$first, pairs$second, pairs$value, pairs$count, kind, cutoff, self, threads,
                       precision, order, group)
  if (!is.null(run$beyond_memory)) refuse(call, "d: ", run$beyond_memory)
  if (!is.null(run$non_finite_cutoff)) {
    refuse(call, "cutoff ", deparse1(cutoff), " is not a finite number in ", precision, " precision")
  }
  if (!is.null(run$non_finite)) {
    refuse(call, "the value of pair ", run$non_finite, " is not a finite number in ", precision, " precision")
  }
  if (!is.null(run$conflict)) {
    refuse(call, "pair ", run$conflict[2], " gives things ", describe_pair(pairs, run$conflict[2]),
           " another value than pair ", run$conflict[1])
  }
  certain <- if (run$certain_merge == 0) Inf else run$value[run$certain_merge]
  tree <- list(merge = run$merge, height = run$height, order = run$order,
               labels = pairs$labels,
               method = "average (upgma)", call = matched_call, dist.method = NULL,
               values = run$value, steps = merge_steps(run),
               kind = kind, precision = precision,
               certain_height = certain, left_out = run$left_out, joined = joined_groups(run))
  structure(tree, class = c("upgma", "hclust"))
}

describe_pair <- function(pairs, entry) {
  # Things without names by their numbers.
  name <- function(thing) if (is.null(pairs$labels)) thing else pairs$labels[thing]
  paste0(name(pairs$first[entry]), " and ", name(pairs$second[entry]))
}

# Things numbered in the order their names first appear, row by row.
pairs_of_data_frame <- function(d, call) {
  if (ncol(d) != 3 || !is.numeric(d[[3]])) {
    refuse(call, "a data frame of pairs has three columns: two names and a numeric value")
  }
  # Names are compared as text, whatever encoding R holds them in.
  a <- enc2utf8(as.character(d[[1]]))
  b <- enc2utf8(as.character(d[[2]]))
  if (anyNA(a) || anyNA(b)) refuse(call, "a data frame of pairs names every thing: NA in row ",
                                   which(is.na(a) | is.na(b))[1])
  empty <- which(!nzchar(a) | !nzchar(b))
  if (length(empty) > 0) refuse(call, "a data frame of pairs names every thing: an empty name in row ", empty[1])
  labels <- unique(as.vector(rbind(a, b)))
  list(first = match(a, labels), second = match(b, labels), value = as.double(d[[3]]), labels = labels,
       count = length(labels))
}

pairs_of_sparse_matrix <- function(d, call) {
  if (nrow(d) != ncol(d)) {
    refuse(call, "d must be square: it has ", nrow(d), " rows and ", ncol(d), " columns")
  }
  if (nrow(d) < 2) refuse(call, "d must hold at least 2 things to cluster; it holds ", nrow(d))
  entries <- methods::as(d, "TsparseMatrix")
  if (!methods::.hasSlot(entries, "x")) refuse(call, "a sparse matrix of pairs holds values, not a pattern")
  labels <- if (!is.null(rownames(d))) rownames(d) else colnames(d)
  if (!is.null(labels)) {
    labels <- enc2utf8(labels)
    empty <- which(is.na(labels) | !nzchar(labels))
    if (length(empty) > 0) refuse(call, "d names every thing: an empty name for thing ", empty[1])
  }
  # Things without names stay unnamed: no name is made for each of them.
  list(first = entries@i + 1L, second = entries@j + 1L, value = as.double(entries@x),
       labels = labels, count = nrow(d))
}
