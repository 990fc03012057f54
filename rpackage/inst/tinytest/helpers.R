# The message of the error that `expr` raises, or "no error".
error_message <- function(expr) {
  tryCatch({
    expr
    "no error"
  }, error = conditionMessage)
}
