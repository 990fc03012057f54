# The dendrogram page: what write_html() writes and what it refuses.

page_of <- function(...) {
  file <- tempfile(fileext = ".html")
  write_html(..., file = file)
  readChar(file, file.size(file), useBytes = TRUE)
}

# The tree packed as the page's script reads it: the labels as JSON text
# that no label can end the script element with.
page <- page_of(upgma(eurodist), labels = c("</script><b>", labels(eurodist)[-1]))
expect_true(startsWith(page, "<!DOCTYPE html>"))
expect_true(grepl("\"count\":21", page, fixed = TRUE))
expect_true(grepl("\\u003c/script\\u003e\\u003cb\\u003e", page, fixed = TRUE))
expect_false(grepl("</script><b>", page, fixed = TRUE))
expect_true(grepl("\"Barcelona\"", page, fixed = TRUE))

# A tree of hclust() is taken as dissimilarities, its groups by their smallest things.
expect_identical(upgma:::hclust_steps(rbind(c(-2L, -3L), c(-1L, 1L)), c(1, 2)),
                 list(keep = c(2L, 1L), drop = c(3L, 2L), value = c(1, 2)))
expect_true(grepl("\"kind\":\"dis\"", page_of(hclust(eurodist, "average")), fixed = TRUE))

expect_error(write_html(list(), tempfile()), "hclust object")
expect_error(write_html(upgma(eurodist), tempfile(), labels = c("a", "b")), "21 names")
