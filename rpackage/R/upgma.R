# Group-average clustering as the upgma program makes it (see man/upgma.Rd).
upgma <- function(d, kind = c("dis", "sim"), limits = NULL, self = NULL) {
  call <- sys.call()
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
  for (text in run$warnings) warning(simpleWarning(paste("d", text), call))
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
