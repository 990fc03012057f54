# How sure is each group of the tree of the columns of `data`: pvclust's
# multiscale bootstrap on the clustering core (see man/pvclust.Rd).
pvclust <- function(data, method.hclust = "average", method.dist = "correlation",
                    use.cor = "pairwise.complete.obs", nboot = 1000, parallel = TRUE,
                    r = seq(.5, 1.4, by = .1), store = FALSE, weight = FALSE, iseed = NULL,
                    quiet = FALSE, threads = NULL) {
  call <- sys.call()
  data <- observation_matrix(data, call)
  bootstrap_method(method.hclust, call)
  distance <- bootstrap_distance(method.dist, call)
  given <- NULL
  if (is.function(distance)) {
    given <- given_distances(distance, data)
    distance <- "given"
  }
  if (distance == "uncentered" && anyNA(data)) {
    # pvclust omits them from the data of each replicate; here they are
    # omitted once, before the replicates draw.
    data <- data[stats::complete.cases(data), , drop = FALSE]
    warning("Rows including NAs were omitted")
    if (nrow(data) < 2) refuse(call, "data must have at least 2 rows without NA for \"uncentered\"; it has ", nrow(data))
  }
  if (!identical(use.cor, "pairwise.complete.obs")) {
    refuse(call, "use.cor must be \"pairwise.complete.obs\" (the correlation of two columns over the rows ",
           "both have), not ", deparse1(use.cor))
  }
  nboot <- replicate_count(nboot, call)
  if (!is.numeric(r) || length(r) == 0 || anyNA(r)) {
    refuse(call, "r must be a vector of relative sample sizes, numbers above 0, not ", deparse1(r))
  }
  if (!isFALSE(store)) refuse(call, "store = TRUE is not offered: the replicates' trees are not kept")
  if (!isFALSE(weight) && any(r > 10)) refuse(call, "weight = TRUE is not offered")
  threads <- bootstrap_threads(parallel, threads, call)
  seed <- bootstrap_seed(iseed, call)
  if (!quiet) cat("Multiscale bootstrap... ")
  run <- bootstrap_cells(data, distance, as.double(r), nboot, seed, threads, given$distances)
  if (!quiet) cat("Done.\n")
  if (!is.null(run$error)) refuse(call, run$error)
  if (!is.null(run$not_finite)) {
    names <- column_names(data, run$not_finite)
    if (is.null(given)) {
      refuse(call, "the ", distance, " distance of columns ", names[1], " and ", names[2], " of data is not a ",
             "number: a column is constant over the rows both have, or they have fewer than 2 rows in common")
    }
    refuse(call, "method.dist's distance of columns ", names[1], " and ", names[2], " of data is not a finite number")
  }
  if (length(run$r) == 1 && !identical(as.double(r), 1)) {
    warning("Relative sample size r is set to 1.0. AU p-values are not calculated\n")
  }
  for (s in which(run$left_out > 0)) {
    warning(paste("inappropriate distance matrices are omitted in computation: r = ", run$r[s]), call. = FALSE)
  }
  pvclust_object(run, data, if (is.null(given)) distance else given$name(), nboot, match.call())
}

# pvclust's distance function: method(data[rows, ]), a dist of the
# columns, its values in dist's order; no rows: every row, the call that
# names the distance of the tree (its "method" attribute, as hclust's
# dist.method takes it). pvclust calls the replicates' without warnings.
given_distances <- function(method, data) {
  force(method)
  name <- NULL
  distances <- function(rows) {
    if (length(rows) == 0) {
      d <- method(data)
      name <<- attr(d, "method")
    } else {
      d <- suppressWarnings(method(data[rows, , drop = FALSE]))
    }
    d <- stats::as.dist(d)
    if (attr(d, "Size") != ncol(data)) {
      stop("method.dist must give the distances of the ", ncol(data), " columns of data, not of ", attr(d, "Size"),
           call. = FALSE)
    }
    as.double(d)
  }
  list(distances = distances, name = function() name)
}

# The object pvclust makes, which its plot(), text(), pvrect(), pvpick(),
# print(), msplot() and seplot() take.
pvclust_object <- function(run, data, distance, nboot, call) {
  groups <- length(run$fit$au)
  scales <- length(run$r)
  tree <- structure(list(merge = run$tree$merge, height = run$tree$height, order = run$tree$order,
                         labels = colnames(data), method = "average", call = call, dist.method = distance),
                    class = "hclust")
  fit <- run$fit
  edges <- data.frame(si = fit$si, au = fit$au, bp = fit$bp, se.si = fit$se.si, se.au = fit$se.au,
                      se.bp = fit$se.bp, v = fit$v, c = fit$c, pchi = fit$pchi)
  count <- as.data.frame(run$counts)
  names(count) <- paste("r", seq_len(scales), sep = "")
  row.names(edges) <- row.names(count) <- seq_len(groups)
  msfit <- lapply(seq_len(groups), function(g) group_fit(fit, g, run$r))
  class(msfit) <- "mslist"
  structure(list(hclust = tree, edges = edges, count = count, msfit = msfit, nboot = rep(nboot, scales),
                 r = run$r, store = rep(list(list()), scales), version = utils::packageVersion("upgma")),
            class = "pvclust")
}

# msfit's object for group g.
group_fit <- function(fit, g, r) {
  three <- function(si, au, bp) c(si = si, au = au, bp = bp)
  a <- list(p = three(fit$si[g], fit$au[g], fit$bp[g]), se = three(fit$se.si[g], fit$se.au[g], fit$se.bp[g]),
            coef = c(v = fit$v[g], c = fit$c[g]), df = fit$df[g], rss = fit$rss[g], pchi = fit$pchi[g])
  if (fit$fitted[g]) {
    use <- fit$used[g, ]
    a$use <- use
    a$r <- r[use]
    a$zz <- fit$z[g, use]
  }
  class(a) <- "msfit"
  a
}

# A numeric matrix of doubles, the things its columns, as pvclust takes a
# matrix or a data frame.
observation_matrix <- function(data, call) {
  if (is.data.frame(data)) {
    if (!all(vapply(data, is.numeric, logical(1)))) {
      refuse(call, "data must be numeric: a column of the data frame is not")
    }
    data <- as.matrix(data)
  }
  if (!is.matrix(data) || !(is.numeric(data) || is.logical(data))) {
    refuse(call, "data must be a numeric matrix or data frame, not ", describe_class(data))
  }
  if (ncol(data) < 2) refuse(call, "data must have at least 2 columns to cluster; it has ", ncol(data))
  if (nrow(data) < 2) refuse(call, "data must have at least 2 rows to draw from; it has ", nrow(data))
  storage.mode(data) <- "double"
  data
}

bootstrap_method <- function(method, call) {
  if (!is.character(method) || length(method) != 1 || is.na(pmatch(method, "average"))) {
    refuse(call, "method.hclust must be \"average\": upgma clusters by group average, not ", deparse1(method))
  }
}

# pvclust's names, matched as pvclust matches them: its correlations and
# "uncentered", or a method of dist(), which pvclust hands dist() to
# match; or a function of the data, given back as it is.
bootstrap_distance <- function(method, call) {
  if (is.function(method)) return(method)
  if (is.character(method) && length(method) == 1 && !is.na(method)) {
    for (own in c("correlation", "abscor", "uncentered")) if (!is.na(pmatch(method, own))) return(own)
    methods <- c("euclidean", "maximum", "manhattan", "canberra", "binary", "minkowski")
    matched <- pmatch(method, methods)
    if (!is.na(matched)) return(methods[matched])
  }
  refuse(call, "method.dist must be \"correlation\", \"abscor\", \"uncentered\", a method of dist() ",
         "(\"euclidean\", \"maximum\", \"manhattan\", \"canberra\", \"binary\", \"minkowski\") or a ",
         "function, not ", deparse1(method))
}

replicate_count <- function(nboot, call) {
  if (!is.numeric(nboot) || length(nboot) != 1 || is.na(nboot) || nboot < 1 || nboot != round(nboot) ||
      nboot > .Machine$integer.max) {
    refuse(call, "nboot must be a whole number of replicates of at least 1, not ", deparse1(nboot))
  }
  as.double(nboot)
}

# pvclust's parallel: FALSE runs on one thread, TRUE on as many as the
# machine has (or `threads`), a whole number on that many.
bootstrap_threads <- function(parallel, threads, call) {
  if (isFALSE(parallel)) return(1L)
  if (isTRUE(parallel)) return(thread_count(threads, call))
  if (is.numeric(parallel) && length(parallel) == 1 && !is.na(parallel) && parallel >= 1 &&
      parallel == round(parallel)) {
    return(as.integer(min(parallel, 1024)))
  }
  refuse(call, "parallel must be TRUE, FALSE or a whole number of threads, not ", deparse1(parallel))
}

# iseed as given, or drawn from R's random numbers, so that set.seed()
# makes a run again.
bootstrap_seed <- function(iseed, call) {
  if (is.null(iseed)) return((sample.int(2^20, 1) - 1) * 2^31 + (sample.int(2^31 - 1, 1) - 1))
  if (!is.numeric(iseed) || length(iseed) != 1 || is.na(iseed) || iseed < 0 || iseed != round(iseed) ||
      iseed >= 2^53) {
    refuse(call, "iseed must be NULL or a whole number from 0 below 2^53, not ", deparse1(iseed))
  }
  as.double(iseed)
}

column_names <- function(data, columns) {
  if (is.null(colnames(data))) as.character(columns) else colnames(data)[columns]
}
