# pvclust(parallel = TRUE) takes as many threads as pay, never more than
# the CPUs the process may use: confined to two of them (as under
# taskset -c), the replicates run on at most two threads, counted from
# outside the forked R that runs them.

most_threads_of <- function(run) {
  job <- parallel::mcparallel(run())
  task <- file.path("/proc", job$pid, "task")
  most <- 0L
  while (is.null(parallel::mccollect(job, wait = FALSE))) most <- max(most, length(list.files(task)))
  most
}

allowed <- parallel::mcaffinity()
if (length(allowed) >= 3 && dir.exists("/proc/self/task")) {
  set.seed(29)
  data <- matrix(rnorm(20 * 60), nrow = 20)
  replicates <- function() upgma::pvclust(data, nboot = 2000, iseed = 1, quiet = TRUE, parallel = TRUE)
  confined <- most_threads_of(function() {
    parallel::mcaffinity(allowed[1:2])
    replicates()
  })
  # The forked R's own thread and one beside it.
  expect_true(confined <= 2L, info = paste(confined, "threads under two CPUs"))
  # Where the process may use more, the default takes more.
  free <- most_threads_of(replicates)
  expect_true(free > 2L, info = paste(free, "threads on", length(allowed), "CPUs"))
}
