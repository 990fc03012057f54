# A matrix file in any format upgma-tree reads, through the same reader
# (see man/read_matrix.Rd).
read_matrix <- function(file, n = NULL, format = NULL, data_set = NULL) {
  call <- sys.call()
  if (!is.character(file) || length(file) != 1 || is.na(file)) {
    refuse(call, "file must be the path of a matrix file, not ", deparse1(file))
  }
  if (!is.null(format) && (!is.character(format) || length(format) != 1 || is.na(format))) {
    refuse(call, "format must be the name of a format, not ", deparse1(format))
  }
  if (!is.null(data_set) && (!is.numeric(data_set) || length(data_set) != 1 || !is.finite(data_set) ||
                             data_set < 1 || data_set != round(data_set))) {
    refuse(call, "data_set must be one whole number from 1, not ", deparse1(data_set))
  }
  read <- read_matrix_cells(path.expand(file), thing_count(n, call), as.character(format), as.double(data_set))
  if (!is.null(read$error)) refuse(call, read$error)
  if (!is.null(read$notice)) warning(simpleWarning(read$notice, call))
  read$cells
}

# n as a numeric of length 0 (count the rows from the file) or 1.
thing_count <- function(n, call) {
  if (is.null(n)) return(numeric(0))
  # An R matrix has at most .Machine$integer.max rows; a larger n (2^64,
  # 1e300) has no count of things to convert to.
  if (!is.numeric(n) || length(n) != 1 || !is.finite(n) || n < 1 || n != round(n) ||
      n > .Machine$integer.max) {
    refuse(call, "n must be one whole number of things from 1 to ", .Machine$integer.max,
           ", not ", deparse1(n))
  }
  as.double(n)
}
