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
