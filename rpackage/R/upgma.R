# Group-average clustering as the upgma program makes it (see man/upgma.Rd).
upgma <- function(d, kind = c("dis", "sim"), limits = NULL, self = NULL, cutoff = NULL) {
  call <- sys.call()
  if (is.data.frame(d) || inherits(d, "sparseMatrix")) {
    return(upgma_pairs(d, data_kind(kind, call), limits, self, cutoff, call, match.call()))
  }
  if (!is.null(cutoff)) {
    refuse(call, "cutoff is for pairs (a data frame or a sparse matrix of the Matrix package); ",
           "a dist object or a matrix holds every pair")
  }
  cells <- proximity_cells(d, call)
  kind <- data_kind(kind, call)
  legacy <- legacy_limits(limits, call)
  self <- self_similarity(self, kind, call)
  run <- cluster_cells(cells, kind, legacy, self)
  if (!is.null(run$non_finite_cell)) {
    refuse(call, non_finite_message(cells, run$non_finite_cell))
  }
  if (!is.null(run$stuck_merge)) {
    refuse(call, "merge ", run$stuck_merge, " finds no pair of groups to join ",
           "within the legacy limits (similarities from -10000, dissimilarities up to 1000000)")
  }
  tree <- list(merge = run$merge, height = run$height, order = run$order,
               labels = thing_labels(d), method = "average (upgma)",
               call = match.call(), dist.method = attr(d, "method"),
               values = run$value, steps = merge_steps(run))
  structure(tree, class = "hclust")
}

# An error of upgma() that shows the user's call.
refuse <- function(call, ...) {
  stop(simpleError(paste0(...), call))
}

# The full square matrix of proximities, as doubles: row r holds the
# proximities of thing r to things 1 to N.
proximity_cells <- function(d, call) {
  if (inherits(d, "dist")) {
    cells <- as.matrix(d)
  } else if (is.matrix(d) && is.numeric(d)) {
    cells <- d
  } else {
    refuse(call, "d must be a dist object or a square numeric matrix, not ",
           describe_class(d))
  }
  if (nrow(cells) != ncol(cells)) {
    refuse(call, "d must be square: it has ", nrow(cells), " rows and ",
           ncol(cells), " columns")
  }
  if (nrow(cells) < 2) {
    refuse(call, "d must hold at least 2 things to cluster; it holds ", nrow(cells))
  }
  storage.mode(cells) <- "double"
  dimnames(cells) <- NULL
  cells
}

describe_class <- function(x) {
  if (is.matrix(x)) paste("a", typeof(x), "matrix") else paste0("an object of class ", class(x)[1])
}

# "dis" or "sim"; the default is "dis".
data_kind <- function(kind, call) {
  kinds <- c("dis", "sim")
  if (identical(kind, kinds)) return("dis")
  if (!is.character(kind) || length(kind) != 1 || !(kind %in% kinds)) {
    refuse(call, "kind must be \"dis\" (dissimilarities) or \"sim\" (similarities), not ",
           deparse1(kind))
  }
  kind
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

non_finite_message <- function(cells, cell) {
  value <- cells[cell[1], cell[2]]
  paste0("d has ", describe_value(value), " in row ", cell[1], ", column ", cell[2],
         ": every pair of things needs a finite proximity ",
         "(limits = \"legacy\" lets such cells take part as in the upgma program)")
}

describe_value <- function(value) {
  if (is.na(value) && !is.nan(value)) return("NA")
  if (is.nan(value)) return("NaN")
  if (is.infinite(value)) return(format(value))
  paste(format(value), "(beyond single precision)")
}

thing_labels <- function(d) {
  if (inherits(d, "dist")) return(attr(d, "Labels"))
  if (!is.null(rownames(d))) rownames(d) else colnames(d)
}

# The merge records of the run, as upgma writes them: the two group
# labels (each group is named by its smallest thing), the size of the
# joined group and the merge value.
merge_steps <- function(run) {
  data.frame(keep = run$keep, drop = run$drop, size = run$size, value = run$value)
}

# Pairs of things with their values, every other pair at the cutoff: a
# data frame of two names and a value, or the stored entries of a sparse
# matrix of the Matrix package (explicit zeros included).
upgma_pairs <- function(d, kind, limits, self, cutoff, call, matched_call) {
  if (!is.null(limits)) refuse(call, "limits is for a dist object or a matrix")
  if (!is.numeric(cutoff) || length(cutoff) != 1 || !is.finite(cutoff)) {
    refuse(call, "pairs need cutoff: one finite number, the value of every pair not given; not ",
           deparse1(cutoff))
  }
  self <- self_similarity(self, kind, call)
  pairs <- if (is.data.frame(d)) pairs_of_data_frame(d, call) else pairs_of_sparse_matrix(d, call)
  run <- cluster_pairs(pairs$first, pairs$second, pairs$value, length(pairs$labels), kind, cutoff, self)
  if (length(pairs$labels) < 2) {
    refuse(call, "pairs must name at least 2 things to cluster; they name ", length(pairs$labels))
  }
  if (!is.null(run$non_finite)) {
    refuse(call, "the value of pair ", run$non_finite, " is not a finite number in single precision")
  }
  if (!is.null(run$conflict)) {
    refuse(call, "pair ", run$conflict[2], " gives things ", describe_pair(pairs, run$conflict[2]),
           " another value than pair ", run$conflict[1])
  }
  certain <- if (run$certain_merge == 0) Inf else run$value[run$certain_merge]
  tree <- list(merge = run$merge, height = run$height, order = run$order,
               labels = if (isTRUE(pairs$unlabelled)) NULL else pairs$labels,
               method = "average (upgma)", call = matched_call, dist.method = NULL,
               values = run$value, steps = merge_steps(run),
               certain_height = certain, left_out = run$left_out)
  structure(tree, class = "hclust")
}

describe_pair <- function(pairs, entry) {
  paste0(pairs$labels[pairs$first[entry]], " and ", pairs$labels[pairs$second[entry]])
}

# Things numbered in the order their names first appear, row by row.
pairs_of_data_frame <- function(d, call) {
  if (ncol(d) != 3 || !is.numeric(d[[3]])) {
    refuse(call, "a data frame of pairs has three columns: two names and a numeric value")
  }
  a <- as.character(d[[1]])
  b <- as.character(d[[2]])
  if (anyNA(a) || anyNA(b)) refuse(call, "a data frame of pairs names every thing: NA in row ",
                                   which(is.na(a) | is.na(b))[1])
  labels <- unique(as.vector(rbind(a, b)))
  list(first = match(a, labels), second = match(b, labels), value = as.double(d[[3]]), labels = labels)
}

pairs_of_sparse_matrix <- function(d, call) {
  if (nrow(d) != ncol(d)) {
    refuse(call, "d must be square: it has ", nrow(d), " rows and ", ncol(d), " columns")
  }
  if (nrow(d) < 2) refuse(call, "d must hold at least 2 things to cluster; it holds ", nrow(d))
  entries <- methods::as(d, "TsparseMatrix")
  if (!methods::.hasSlot(entries, "x")) refuse(call, "a sparse matrix of pairs holds values, not a pattern")
  labels <- if (!is.null(rownames(d))) rownames(d) else colnames(d)
  list(first = entries@i + 1L, second = entries@j + 1L, value = as.double(entries@x),
       labels = if (is.null(labels)) as.character(seq_len(nrow(d))) else labels,
       unlabelled = is.null(labels))
}
