# threads = N: above the size where the core starts threads of its own,
# N threads share the merges, and every count gives the same tree.

points <- matrix(runif(2100 * 3), ncol = 3)
d <- dist(points)
one <- upgma(d, threads = 1)
three <- upgma(d, threads = 3)
expect_equal(attr(one, "threads"), 1L)
expect_equal(attr(three, "threads"), 3L)
expect_identical(three$merge, one$merge)
expect_identical(three$height, one$height)
# Below that size no thread beside R's own is started.
expect_equal(attr(upgma(dist(points[1:50, ]), threads = 3), "threads"), 1L)
# The default: as many as pay, never more than the CPUs the process may
# use, here two of them as under taskset -c.
allowed <- parallel::mcaffinity()
if (length(allowed) >= 3) {
  parallel::mcaffinity(allowed[1:2])
  confined <- upgma(d)
  parallel::mcaffinity(allowed)
  expect_equal(attr(confined, "threads"), 2L)
  expect_true(attr(upgma(d), "threads") > 2L)
}

# The sparse route reports no count: its threads are counted from outside,
# in /proc, while a child process of its own runs it. Confined to two CPUs
# the child has at most one thread beside its own; free, it has more, which
# shows that the count sees them.
most_threads <- function(run) {
  job <- parallel::mcparallel({ run(); TRUE })
  most <- 0L
  repeat {
    most <- max(most, length(list.files(sprintf("/proc/%d/task", job$pid))))
    if (!is.null(parallel::mccollect(job, wait = FALSE))) break
  }
  most
}
if (length(allowed) >= 3 && dir.exists("/proc/self/task")) {
  set.seed(29)
  count <- 200000
  first <- sample.int(count, 10 * count, TRUE)
  second <- sample.int(count, 10 * count, TRUE)
  keep <- first < second
  pairs <- data.frame(a = paste0("t", first[keep]), b = paste0("t", second[keep]), value = runif(sum(keep)))
  pairs <- pairs[!duplicated(pairs[1:2]), ]
  sparse_run <- function() upgma(pairs, cutoff = 1)
  parallel::mcaffinity(allowed[1:2])
  confined <- most_threads(sparse_run)
  parallel::mcaffinity(allowed)
  expect_true(confined >= 1L && confined <= 2L, info = paste("threads of the confined sparse run:", confined))
  free <- most_threads(sparse_run)
  expect_true(free > 2L, info = paste("threads of the free sparse run:", free))
}
