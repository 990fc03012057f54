# What upgma() and read_matrix() refuse before they start: a
# self-similarity beyond single precision, heights the legacy rules make
# infinite, a path that is no string; and Ctrl-C during the merges. (Counts
# read_matrix() refuses are with its other refusals, in test_read_matrix.R,
# and a dist whose Size does not fit its values with upgma()'s, in
# test_errors.R.)

source("helpers.R")

similarities <- matrix(c(0, 1, 2, 1, 0, 3, 2, 3, 0), 3)
for (self in c(1e39, -1e300, 3.5e38)) {
  expect_equal(error_message(upgma(similarities, "sim", self = self, precision = "single")),
               paste("self must be one finite number in single precision, not", deparse1(self)))
  # Double precision holds it.
  expect_identical(upgma(similarities, "sim", self = self)$height[2], self - 1.5)
}
expect_equal(upgma(similarities, "sim", self = 3.4e38, precision = "single")$height[2], as.double(3.4e38) - 1.5,
             tolerance = 1e-6)

# The legacy rules let the infinite similarity in; the default self
# similarity is then infinite, and so is every height.
infinite <- similarities
infinite[3, 1] <- Inf
expect_equal(error_message(upgma(infinite, "sim", limits = "legacy")),
             paste("merge 1 would stand at the height Inf:",
                   "a tree whose heights are not finite numbers cannot be drawn; give self"))
expect_true(all(is.finite(upgma(infinite, "sim", limits = "legacy", self = 4)$height)))

# A path is a character string, and R's strings cannot hold a NUL: the
# bytes of one are refused as what they are.
expect_true(grepl("^file must be the path of a matrix file", error_message(read_matrix(as.raw(c(0x61, 0, 0x62))))))

# Ctrl-C during the merges: a -inf dissimilarity takes the full scans of the
# legacy rules, seconds of merges for 3000 things. A helper in the
# background sends an interrupt 1 s in (when the merges have begun) and
# then every 0.5 s for as long as the call has not
# taken one in, noting each: merges that stop at the first leave one or
# two notes, merges that run to their end (and an interrupt then taken in
# after the call) many. Late interrupts are taken in after the test.
slow <- matrix(runif(3000 * 3000), 3000)
slow <- (slow + t(slow)) / 2
slow[1, 2] <- slow[2, 1] <- -Inf
running <- tempfile()
sent <- tempfile()
file.create(running)
helper <- paste0("sleep 1; while [ -e '", running, "' ]; do echo >> '", sent, "'; kill -INT ", Sys.getpid(),
                 "; sleep 0.5; done")
system2("sh", c("-c", shQuote(helper)), wait = FALSE)
ended <- tryCatch({
  upgma(slow, limits = "legacy")
  unlink(running)
  "finished"
}, interrupt = function(condition) {
  unlink(running)
  "interrupted"
})
for (quiet in 1:3) tryCatch(Sys.sleep(0.4), interrupt = function(condition) NULL)
expect_equal(ended, "interrupted")
expect_true(length(readLines(sent)) <= 2)
rm(slow)
