# The distances between the rows of x, as stats::dist and vegan::vegdist
# compute them (see man/distances.Rd).
distances <- function(x, method = "euclidean", diag = FALSE, upper = FALSE, p = 2, threads = NULL,
                      na.rm = FALSE) {
  rows_dist(x, method, diag, upper, p, threads, na.rm, sys.call(), match.call())
}

# The rows of x checked for `method` as dist() and vegdist() check them:
# list(x, a double matrix, method, its full name, threads). `call` is the
# user's, for the messages.
observation_rows <- function(x, method, p, threads, na.rm, call) {
  method <- distance_method(method, call)
  x <- as.matrix(x)
  if (!(is.numeric(x) || is.logical(x))) {
    refuse(call, "x must hold numbers (a numeric or logical matrix or data frame), not ", typeof(x), " values")
  }
  if (method == "minkowski" && (!is.numeric(p) || length(p) != 1 || !is.finite(p) || p <= 0)) {
    refuse(call, "p must be one finite number greater than 0, not ", deparse1(p))
  }
  if (method == "bray") check_bray(x, na.rm, call)
  threads <- thread_count(threads, call)
  if (!is.double(x)) storage.mode(x) <- "double"
  list(x = x, method = method, threads = threads)
}

# The dist object of the rows of x. Its attributes are set by the library
# on the vector it made: an attr<- here would copy the whole vector, which
# R takes as shared once the library has kept it from the collector.
rows_dist <- function(x, method, diag, upper, p, threads, na.rm, call, matched_call) {
  rows <- observation_rows(x, method, p, threads, na.rm, call)
  x <- rows$x
  method <- rows$method
  attributes <- c(if (method == "bray") list(maxdist = 1),
                  list(Size = nrow(x), Labels = dimnames(x)[[1L]], Diag = diag, Upper = upper, method = method),
                  if (method == "minkowski") list(p = p),
                  list(call = matched_call, class = "dist"))
  d <- observation_distances(x, method, as.double(p), rows$threads, attributes)
  if (!is.null(attr(d, "non_finite_as_missing"))) {
    attr(d, "non_finite_as_missing") <- NULL
    warning(simpleWarning("treating non-finite values as NA", call))
  }
  if (method == "bray" && anyNA(d)) warning(simpleWarning("missing values in results", call))
  d
}

# dist()'s method, completed as dist() completes it ("euclidian" too), or
# "bray" (any beginning of it that is not also one of dist()'s).
distance_method <- function(method, call) {
  methods <- c("euclidean", "maximum", "manhattan", "canberra", "binary", "minkowski")
  if (!is.character(method) || length(method) != 1 || is.na(method)) {
    refuse(call, "method must be one name, not ", deparse1(method))
  }
  if (!is.na(pmatch(method, "euclidian"))) return("euclidean")
  found <- pmatch(method, methods)
  if (!is.na(found)) return(methods[found])
  if (!is.na(pmatch(method, "bray"))) return("bray")
  refuse(call, "method must be one of ", paste0("\"", c(methods, "bray"), "\"", collapse = ", "),
         " (or the beginning of one), not ", deparse1(method))
}

# vegdist's refusal and warnings for Bray-Curtis.
check_bray <- function(x, na.rm, call) {
  if (!isTRUE(na.rm) && !isFALSE(na.rm)) refuse(call, "na.rm must be TRUE or FALSE, not ", deparse1(na.rm))
  if (!na.rm && anyNA(x)) {
    refuse(call, "missing values are not allowed with argument 'na.rm = FALSE'")
  }
  if (any(rowSums(x, na.rm = TRUE) == 0)) {
    warning(simpleWarning("you have empty rows: their dissimilarities may be meaningless in method \"bray\"", call))
  }
  if (any(x < 0, na.rm = TRUE)) {
    warning(simpleWarning("results may be meaningless because data have negative entries in method \"bray\"", call))
  }
}
