# Run by test_interrupt.R in an R of its own: Rscript interrupted_pairs.R
# LIBRARY RUNNING SENT LEAST_GROWTH. A sparse upgma() of a million things
# in a chain of eight neighbours, seconds of setting up and merges. A
# helper in the background sends this R an interrupt 1 s in, once its
# resident memory has grown by LEAST_GROWTH KiB (the run's long stage,
# which a loaded machine may take longer to reach), and then every 0.5 s
# while the file RUNNING is there, noting in SENT each time the resident memory
# of this R. Prints how the call ended and the resident memory (KiB) before
# it and after the interrupt.
arguments <- commandArgs(trailingOnly = TRUE)
library(upgma, lib.loc = arguments[1])
running <- arguments[2]
sent <- arguments[3]
least_growth <- as.numeric(arguments[4])
resident_kib <- function() {
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", readLines("/proc/self/status"), value = TRUE)))
}
n <- 1000000
k <- 8
first <- rep(seq_len(n - k), each = k)
second <- first + rep(seq_len(k), n - k)
set.seed(29)
chain <- Matrix::sparseMatrix(i = first, j = second, x = runif(length(first)), dims = c(n, n), repr = "T")
rm(first, second)
invisible(gc())
before <- resident_kib()
file.create(running)
status <- paste0("/proc/", Sys.getpid(), "/status")
helper <- paste0("sleep 1; ",
                 "while [ -e '", running, "' ] && [ $(($(grep VmRSS ", status, " | tr -dc 0-9) - ", sprintf("%.0f", before), ")) -lt ",
                 sprintf("%.0f", least_growth), " ]; do sleep 0.01; done; ",
                 "while [ -e '", running, "' ]; do grep VmRSS ", status, " >> '", sent, "'; kill -INT ",
                 Sys.getpid(), "; sleep 0.5; done")
system2("sh", c("-c", shQuote(helper)), wait = FALSE)
ended <- tryCatch({
  upgma(chain, cutoff = 1)
  unlink(running)
  "finished"
}, interrupt = function(condition) {
  unlink(running)
  "interrupted"
})
# Interrupts that come late are taken in here.
for (quiet in 1:3) tryCatch(Sys.sleep(0.4), interrupt = function(condition) NULL)
invisible(gc())
cat(ended, before, resident_kib(), "\n")
