# The dendrogram page of a tree (see man/write_html.Rd).
write_html <- function(tree, file, labels = tree$labels, title = NULL) {
  call <- sys.call()
  if (!inherits(tree, "hclust")) {
    refuse(call, "tree must be an hclust object, as upgma() or hclust() makes, not ", describe_class(tree))
  }
  if (!is.character(file) || length(file) != 1 || is.na(file)) {
    refuse(call, "file must be one file name, not ", deparse1(file))
  }
  count <- length(tree$height) + 1L
  steps <- if (inherits(tree, "upgma")) tree$steps else hclust_steps(tree$merge, tree$height)
  kind <- if (is.null(tree$kind)) "dis" else tree$kind
  precision <- if (is.null(tree$precision)) "double" else tree$precision
  # upgma() keeps the heights self - value of similarities.
  self <- if (kind == "sim") tree$height[1] + steps$value[1] else 0
  if (is.null(labels)) labels <- as.character(seq_len(count))
  if (length(labels) != count || anyNA(labels)) {
    refuse(call, "labels must be ", count, " names, one a thing, without NA; not ", length(labels))
  }
  refuse_unfit_labels(labels, call)
  if (is.null(title)) title <- paste0("UPGMA dendrogram (", count, " things)")
  if (!is.character(title) || length(title) != 1 || is.na(title)) {
    refuse(call, "title must be one string, not ", deparse1(title))
  }
  certain <- tree$certain_height
  certain <- if (is.null(certain) || !is.finite(certain)) numeric(0) else as.double(certain)
  page <- tree_page(as.integer(steps$keep), as.integer(steps$drop), as.double(steps$value), count, kind,
                    as.double(self), precision, enc2utf8(as.character(labels)), enc2utf8(title), certain)
  writeBin(page, file)
  invisible(file)
}

# The merge records of any hclust object: the groups of each row by their
# smallest things, the smaller one kept, at the row's height.
hclust_steps <- function(merge, height) {
  rows <- nrow(merge)
  keep <- integer(rows)
  drop <- integer(rows)
  smallest <- function(member) if (member < 0) -member else keep[member]
  for (row in seq_len(rows)) {
    a <- smallest(merge[row, 1])
    b <- smallest(merge[row, 2])
    keep[row] <- min(a, b)
    drop[row] <- max(a, b)
  }
  list(keep = keep, drop = drop, value = as.double(height))
}
