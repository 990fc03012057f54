# Ctrl-C during a sparse upgma(), in an R of its own (interrupted_pairs.R):
# a run that stops within the bound leaves a few notes of interrupts sent,
# one that runs to its end many; once interrupted, that R holds again about
# what it held before the call. Its allocator gives every block of 128 KiB
# or more back to the system when it is freed, so that its resident memory
# is the memory in use.

in_ci <- !(Sys.getenv("CI") %in% c("", "0", "false"))
has_matrix <- requireNamespace("Matrix", quietly = TRUE)
if (in_ci) expect_true(has_matrix, info = "CI lacks R's Matrix (Debian package r-cran-matrix)")
if (has_matrix) {
  least_growth <- 100 * 1024
  running <- tempfile()
  sent <- tempfile()
  said <- system2(file.path(R.home("bin"), "Rscript"),
                  c("interrupted_pairs.R", dirname(system.file(package = "upgma")), running, sent, least_growth),
                  stdout = TRUE, env = "MALLOC_MMAP_THRESHOLD_=131072")
  words <- strsplit(said[length(said)], " ")[[1]]
  expect_equal(words[1], "interrupted")
  before <- as.numeric(words[2])
  after <- as.numeric(words[3])
  notes <- as.numeric(gsub("[^0-9]", "", readLines(sent)))
  # Stopped within 2 s of the first interrupt.
  expect_true(length(notes) <= 4, info = paste(length(notes), "interrupts sent"))
  # The run held hundreds of megabytes when it was interrupted, and let
  # them go.
  grown <- notes[1] - before
  expect_true(grown > least_growth, info = paste(grown, "KiB grown"))
  expect_true(after - before < grown / 4, info = paste(after - before, "KiB left of", grown))
}
