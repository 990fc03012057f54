# Loading the package loads no package beyond R's own (the glue is in R's
# C API), in a fresh R process, where nothing else has loaded them first.
script <- tempfile(fileext = ".R")
writeLines(c(sprintf(".libPaths(%s)", deparse1(.libPaths())),
             "before <- loadedNamespaces()",
             "library(upgma)",
             "tree <- upgma(dist(c(0, 1, 3)))",
             "cat(setdiff(loadedNamespaces(), before), sep = '\\n')"), script)
loaded <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE)
expect_identical(loaded, "upgma")
