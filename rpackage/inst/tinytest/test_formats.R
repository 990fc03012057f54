# read_matrix() of the files R writes and of every other format: the same
# cells bit for bit as the Python module and upgma-tree read (their test is
# python/tests/test_formats.py, on the same cells), the labels as dimnames,
# and the messages of the table of bad files that all three give.

source("helpers.R")

# Cells near the middle of two floats, each written as its double's 17
# digits; read, each is that double again (every format but dat keeps
# R's doubles).
upper <- c(948.6495056152344, 0.7310586273670197, 3.333333373069763, 12.5, 0.1, 0.7310586273670198)
labels <- c("Aachen", "a\"b", "Z\u00fcrich", "Bonn")
square <- function(values) {
  d <- matrix(0, 4, 4, dimnames = list(labels, labels))
  d[upper.tri(d)] <- values[c(1, 2, 4, 3, 5, 6)]
  d + t(d)
}
d <- square(upper)
expected <- d
texts <- matrix(sprintf("%.17g", d), 4, dimnames = dimnames(d))

folder <- tempfile()
dir.create(folder)
at <- function(name) file.path(folder, name)
write.csv(texts, at("write_csv.csv"), fileEncoding = "UTF-8")
write.csv2(chartr(".", ",", texts), at("write_csv2.csv"), fileEncoding = "UTF-8")
write.table(texts, at("write_table.txt"), fileEncoding = "UTF-8")
write.table(texts, at("write_table.tsv"), sep = "\t", fileEncoding = "UTF-8")
m <- as.matrix(as.dist(d))
write.csv(matrix(sprintf("%.17g", m), 4, dimnames = dimnames(m)), at("as_matrix_dist.csv"), fileEncoding = "UTF-8")
writeLines(sprintf("%.17g", upper), at("condensed.txt"))
writeLines(c("4", paste(labels, apply(texts, 1, paste, collapse = " "))), at("square.phy"), useBytes = TRUE)
# The upper triangles, without the diagonal (the last row a name alone) and with it.
right_of <- function(r, from) paste(texts[r, seq_len(4)[seq_len(4) >= from]], collapse = " ")
writeLines(c("4", trimws(sapply(1:4, function(r) paste(labels[r], right_of(r, r + 1))), "right")),
           at("upper.phy"), useBytes = TRUE)
writeLines(c("4", sapply(1:4, function(r) paste(labels[r], right_of(r, r)))), at("upper_diagonal.phy"),
           useBytes = TRUE)
for (name in c("write_csv.csv", "write_csv2.csv", "write_table.txt", "write_table.tsv", "as_matrix_dist.csv",
               "square.phy", "upper.phy", "upper_diagonal.phy")) {
  expect_identical(read_matrix(at(name)), expected, info = name)
}
unnamed <- unname(expected)
dimnames(unnamed) <- list(as.character(1:4), as.character(1:4))
expect_identical(read_matrix(at("condensed.txt")), unnamed)

# The bad files, with the message every front end gives.
unescaped <- function(text) {
  bytes <- charToRaw(enc2utf8(text))
  out <- raw(0)
  k <- 1
  while (k <= length(bytes)) {
    if (bytes[k] == charToRaw("\\") && k < length(bytes)) {
      code <- rawToChar(bytes[k + 1])
      if (code == "n") { out <- c(out, charToRaw("\n")); k <- k + 2; next }
      if (code == "t") { out <- c(out, charToRaw("\t")); k <- k + 2; next }
      if (code == "x") { out <- c(out, as.raw(strtoi(rawToChar(bytes[(k + 2):(k + 3)]), 16L))); k <- k + 4; next }
    }
    out <- c(out, bytes[k])
    k <- k + 1
  }
  out
}
table <- readLines("bad_matrix_files.tsv", encoding = "UTF-8")
old <- setwd(folder)
for (line in table) {
  if (startsWith(line, "#")) next
  fields <- strsplit(line, "\t", fixed = TRUE)[[1]]
  writeBin(unescaped(fields[2]), "bad.txt")
  expect_identical(error_message(read_matrix("bad.txt")), gsub("OPTION", "format =", fields[3], fixed = TRUE),
                   info = fields[1])
}
setwd(old)

# The files that two formats fit, with the warning every front end gives
# where the two read them apart, and none elsewhere.
warning_messages <- function(expr) {
  told <- character(0)
  withCallingHandlers(expr, warning = function(w) {
    told <<- c(told, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  told
}
table <- readLines("two_readings.tsv", encoding = "UTF-8")
old <- setwd(folder)
for (line in table) {
  if (startsWith(line, "#")) next
  fields <- strsplit(paste0(line, "\t"), "\t", fixed = TRUE)[[1]]
  writeBin(unescaped(fields[2]), "m.txt")
  format <- if (nzchar(fields[3])) fields[3] else NULL
  expected <- gsub("--format (\\S+?)( |\\))", "format = \"\\1\"\\2", fields[4], perl = TRUE)
  expect_identical(warning_messages(read_matrix("m.txt", format = format)),
                   if (nzchar(expected)) expected else character(0), info = fields[1])
}
setwd(old)

# Labels that hold the separators and quotes, as R and pandas write them
# (the table the C++ and Python tests read too): each file read whole.
hostile <- c("Smith; J.", "a,b", "say \"hi\"", "x;y,z")
hostile_cells <- matrix(c(0, 1.5, 2, 3,
                          1.5, 0, 4, 5,
                          2, 4, 0, 6.25,
                          3, 5, 6.25, 0), 4, dimnames = list(hostile, hostile))
files <- 0
for (line in readLines("hostile_labels.tsv", encoding = "UTF-8")) {
  if (startsWith(line, "#")) next
  fields <- strsplit(line, "\t", fixed = TRUE)[[1]]
  path <- at("hostile.txt")
  writeBin(unescaped(fields[2]), path)
  expect_identical(read_matrix(path), hostile_cells, info = fields[1])
  files <- files + 1
}
expect_identical(files, 5)

# A PHYLIP file of several data sets, as seqboot and dnadist write them:
# data_set reads one; without it, or beyond them, the error says how many
# there are and how to read one.
infile <- at("infile")
writeLines(c("3", "a 0 1 2", "b 1 0 3", "c 2 3 0", "3", "a 0 4 5", "b 4 0 6", "c 5 6 0", "2", "x 0 7", "y 7 0"),
           infile)
abc <- c("a", "b", "c")
expect_identical(read_matrix(infile, data_set = 2),
                 matrix(c(0, 4, 5, 4, 0, 6, 5, 6, 0), 3, dimnames = list(abc, abc)))
expect_identical(read_matrix(infile, data_set = 3), matrix(c(0, 7, 7, 0), 2, dimnames = list(c("x", "y"), c("x", "y"))))
for (case in list(
  list(quote(read_matrix(infile)), paste0(infile, ": holds 3 data sets, one after another, where one matrix is read: ",
                                          "data_set = K (from 1 to 3) reads data set K")),
  list(quote(read_matrix(infile, data_set = 4)),
       paste0(infile, ": has no data set 4 (it holds 3): data_set = K (from 1 to 3) reads data set K")),
  list(quote(read_matrix(infile, data_set = 0)), "data_set must be one whole number from 1, not 0"),
  list(quote(read_matrix(infile, data_set = "2")), "data_set must be one whole number from 1, not \"2\"")
)) {
  expect_identical(error_message(eval(case[[1]])), case[[2]], info = deparse1(case[[1]]))
}
