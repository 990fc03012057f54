# upgma::pvclust against pvclust itself: the same tree, p-values within
# their Monte Carlo error of pvclust's own run, msfit's fit to the digit
# from the same counts, an object pvclust's functions take, the same counts
# on any threads, and what it refuses.

source("helpers.R")

# Three clear groups of four columns, each group's columns a common
# profile plus noise, over 40 rows.
clear_groups <- local({
  generator <- function() {
    profiles <- matrix(rnorm(40 * 3), 40, 3)
    data <- profiles[, rep(1:3, each = 4)] + matrix(rnorm(40 * 12, sd = 0.6), 40, 12)
    colnames(data) <- paste0(rep(c("a", "b", "c"), each = 4), 1:4)
    data
  }
  old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  set.seed(35)
  data <- generator()
  if (!is.null(old)) assign(".Random.seed", old, globalenv())
  data
})

# A few values missing.
holes_in <- function(data) {
  data[cbind(c(1, 5, 9, 30), c(2, 2, 7, 11))] <- NA
  data
}

# Each merge's columns, as one text.
groups_of <- function(tree) {
  pattern <- character(nrow(tree$merge))
  members <- vector("list", nrow(tree$merge))
  for (m in seq_len(nrow(tree$merge))) {
    sides <- lapply(tree$merge[m, ], function(k) if (k < 0) -k else members[[k]])
    members[[m]] <- sort(unlist(sides))
    pattern[m] <- paste(members[[m]], collapse = " ")
  }
  pattern
}

if (requireNamespace("pvclust", quietly = TRUE)) {
  data("lung", package = "pvclust", envir = environment())
  # The tree of the full data is hclust's on pvclust's distances, group for
  # group in the same order (the edges of pvclust's object are its merges).
  ours <- upgma::pvclust(lung, nboot = 10, iseed = 1, quiet = TRUE)
  theirs <- hclust(as.dist(1 - cor(lung, use = "pairwise.complete.obs")), "average")
  expect_identical(groups_of(ours$hclust), groups_of(theirs))
  expect_equal(ours$hclust$height, theirs$height, tolerance = 1e-12)
  expect_identical(ours$hclust$labels, colnames(lung))

  # Monte Carlo agreement with pvclust's run, 10,000 replicates a scale on
  # four scales: a part of lung (its missing values included) whose
  # pvclust run takes seconds, and the clear groups. Each BP_r, AU and BP
  # must lie within 5 standard errors of the difference of two independent
  # runs (sqrt(se_ours^2 + se_theirs^2); for BP_r the binomial one), or
  # within 0.005 where a run had too few scales between 0.001 and 0.999 to
  # fit (its p-values are then 0 or 1, with no error).
  scales <- c(0.5, 0.8, 1.1, 1.4)
  agree <- function(data, label, method = "correlation") {
    ours <- upgma::pvclust(data, method.dist = method, nboot = 10000, r = scales, iseed = 7, quiet = TRUE)
    theirs <- pvclust::pvclust(data, method.dist = method, nboot = 10000, r = scales, iseed = 7, quiet = TRUE,
                               parallel = 4L)
    expect_identical(groups_of(ours$hclust), groups_of(theirs$hclust), info = label)
    expect_equal(ours$r, theirs$r, info = label)
    bp_ours <- as.matrix(ours$count) / 10000
    bp_theirs <- as.matrix(theirs$count) / 10000
    spread <- sqrt(2 * pmax(bp_theirs * (1 - bp_theirs), 1e-4) / 10000)
    expect_true(all(abs(bp_ours - bp_theirs) <= 5 * spread), info = paste(label, "BP_r"))
    for (p in c("au", "bp")) {
      se <- sqrt(ours$edges[[paste0("se.", p)]]^2 + theirs$edges[[paste0("se.", p)]]^2)
      unfitted <- ours$edges[[paste0("se.", p)]] == 0 | theirs$edges[[paste0("se.", p)]] == 0
      bound <- ifelse(unfitted, 0.005, 5 * se)
      off <- abs(ours$edges[[p]] - theirs$edges[[p]])
      expect_true(all(off <= bound), info = paste(label, p, "edges", paste(which(off > bound), collapse = " ")))
    }
  }
  agree(lung[1:300, 1:24], "lung")
  agree(clear_groups, "clear groups")
  agree(holes_in(clear_groups), "clear groups with holes, manhattan", "manhattan")

  # The clear groups are sure: AU and BP near 1 for each.
  support <- upgma::pvclust(clear_groups, nboot = 1000, iseed = 3, quiet = TRUE)
  sizes <- vapply(strsplit(groups_of(support$hclust), " "), length, integer(1))
  expect_true(all(support$edges$au[sizes == 4] > 0.95))

  # From the same counts, msfit's fit, to 1e-9.
  for (g in seq_len(nrow(ours$edges))) {
    fit <- pvclust::msfit(as.numeric(ours$count[g, ]) / ours$nboot, ours$r, ours$nboot)
    mine <- ours$msfit[[g]]
    for (part in c("p", "se", "coef", "df", "rss", "pchi", "use", "r", "zz")) {
      expect_equal(mine[[part]], fit[[part]], tolerance = 1e-9, info = paste("edge", g, part))
    }
  }
  expect_equal(ours$edges$au, vapply(ours$msfit, function(f) f$p[["au"]], 0))

  # pvclust's own functions take the object.
  library(pvclust)
  grDevices::pdf(NULL)
  plot(support)
  pvrect(support, alpha = 0.9)
  msplot(support, edges = c(1, 5))
  seplot(support)
  grDevices::dev.off()
  picked <- pvpick(support, alpha = 0.95)
  picked_groups <- lapply(picked$clusters, sort)
  expect_true(all(c(list(paste0("a", 1:4)), list(paste0("b", 1:4)), list(paste0("c", 1:4))) %in% picked_groups))
  printed <- capture.output(print(support))
  expect_true(any(grepl("Distance      : correlation", printed, fixed = TRUE)))
  expect_true(any(grepl("Estimates on edges", printed, fixed = TRUE)))
}

# A seed gives the same counts on any number of threads.
one <- upgma::pvclust(clear_groups, nboot = 300, iseed = 11, quiet = TRUE, parallel = FALSE)
for (threads in list(4L, NULL)) {
  again <- upgma::pvclust(clear_groups, nboot = 300, iseed = 11, quiet = TRUE, threads = threads)
  expect_identical(again$count, one$count)
  expect_identical(again$edges, one$edges)
}
# Another seed, other counts; set.seed() makes a run without iseed again.
expect_false(identical(upgma::pvclust(clear_groups, nboot = 300, iseed = 12, quiet = TRUE)$count, one$count))
set.seed(5); first <- upgma::pvclust(clear_groups, nboot = 50, quiet = TRUE)
set.seed(5); second <- upgma::pvclust(clear_groups, nboot = 50, quiet = TRUE)
expect_identical(first$count, second$count)

# A column constant over the rows a replicate draws has no correlation:
# the replicate is left out with pvclust's warning, and counts as one
# without any group.
sparse <- clear_groups[1:8, ]
sparse[, "a1"] <- c(1, rep(0, 7))
expect_warning(left <- upgma::pvclust(sparse, nboot = 200, iseed = 2, quiet = TRUE),
               "inappropriate distance matrices are omitted in computation: r =  0.5", fixed = TRUE)
root <- nrow(left$count)
expect_true(all(left$count[root, ] <= 200))
expect_true(left$count[root, 1] < 200)

# What it refuses.
constant <- clear_groups
constant[, "b2"] <- 3
cases <- list(
  list(quote(upgma::pvclust(constant, quiet = TRUE)),
       "the correlation distance of columns a1 and b2 of data is not a number"),
  list(quote(upgma::pvclust(clear_groups[1, , drop = FALSE], quiet = TRUE)),
       "data must have at least 2 rows to draw from; it has 1"),
  list(quote(upgma::pvclust(clear_groups[, 1, drop = FALSE], quiet = TRUE)),
       "data must have at least 2 columns to cluster; it has 1"),
  list(quote(upgma::pvclust(clear_groups, r = c(0.5, 0), quiet = TRUE)), "a scale must be a finite number above 0"),
  list(quote(upgma::pvclust(clear_groups, r = c(0.5, -1), quiet = TRUE)), "a scale must be a finite number above 0"),
  list(quote(upgma::pvclust(clear_groups, r = 0.01, quiet = TRUE)), "draws no feature of 40"),
  list(quote(upgma::pvclust(clear_groups, r = NA, quiet = TRUE)), "r must be a vector of relative sample sizes"),
  list(quote(upgma::pvclust(clear_groups, nboot = 0, quiet = TRUE)), "nboot must be a whole number"),
  list(quote(upgma::pvclust(clear_groups, method.dist = "m", quiet = TRUE)),
       "method.dist must be \"correlation\", \"abscor\", \"uncentered\", a method of dist()"),
  list(quote(upgma::pvclust(clear_groups, method.dist = function(x) dist(x), quiet = TRUE)),
       "method.dist must give the distances of the 12 columns of data, not of 40"),
  list(quote(upgma::pvclust(clear_groups, method.dist = function(x) stop("no distance here"), quiet = TRUE)),
       "no distance here"),
  list(quote(upgma::pvclust(clear_groups, method.hclust = "ward.D", quiet = TRUE)),
       "method.hclust must be \"average\""),
  list(quote(upgma::pvclust(clear_groups, use.cor = "complete.obs", quiet = TRUE)),
       "use.cor must be \"pairwise.complete.obs\""),
  list(quote(upgma::pvclust(clear_groups, store = TRUE, quiet = TRUE)), "store = TRUE is not offered"),
  list(quote(upgma::pvclust(clear_groups, iseed = -1, quiet = TRUE)), "iseed must be NULL or a whole number"),
  list(quote(upgma::pvclust(letters, quiet = TRUE)), "data must be a numeric matrix or data frame")
)
for (case in cases) {
  expect_true(grepl(case[[2]], error_message(eval(case[[1]])), fixed = TRUE), info = deparse1(case[[1]]))
}
# A method of dist() and "uncentered": the tree of the distances pvclust
# computes (dist(t(data), method), NA by R's rule; "uncentered" without
# the rows that hold NA).
if (requireNamespace("pvclust", quietly = TRUE)) {
  for (method in c("euclidean", "manhattan", "maximum", "canberra", "binary", "minkowski", "uncentered")) {
    data <- holes_in(clear_groups)
    if (method == "binary") data <- data > 0.5
    storage.mode(data) <- "double"
    seen <- character()
    tree <- withCallingHandlers(upgma::pvclust(data, method.dist = method, nboot = 10, iseed = 1, quiet = TRUE),
                                warning = function(w) {
                                  seen <<- c(seen, conditionMessage(w))
                                  invokeRestart("muffleWarning")
                                })$hclust
    expect_identical(seen, if (method == "uncentered") "Rows including NAs were omitted" else character(),
                     info = method)
    expected <- hclust(suppressWarnings(pvclust:::dist.pvclust(data, method)), "average")
    # Binary distances of 40 rows tie often, and hclust chooses among tied
    # pairs otherwise: there the heights alone are the same.
    if (method != "binary") expect_identical(groups_of(tree), groups_of(expected), info = method)
    expect_equal(tree$height, expected$height, tolerance = 1e-12, info = method)
    expect_identical(tree$dist.method, method)
  }
}
# A function of the data gives the distances: called on the rows each
# replicate draws, the counts those of the method it computes.
by_name <- upgma::pvclust(holes_in(clear_groups), method.dist = "manhattan", nboot = 100, iseed = 4, quiet = TRUE)
by_function <- upgma::pvclust(holes_in(clear_groups), method.dist = function(x) dist(t(x), "manhattan"),
                              nboot = 100, iseed = 4, quiet = TRUE)
expect_identical(by_function$count, by_name$count)
expect_identical(by_function$edges, by_name$edges)
expect_identical(by_function$hclust$dist.method, "manhattan")

# NA: the correlation of two columns over the rows both have, as pvclust
# takes it; a pair with fewer than two rows in common has none.
holes <- clear_groups
holes[1:20, "a1"] <- NA
with_holes <- upgma::pvclust(holes, nboot = 100, iseed = 1, quiet = TRUE)
expect_equal(with_holes$hclust$height,
             hclust(as.dist(1 - cor(holes, use = "pairwise.complete.obs")), "average")$height, tolerance = 1e-12)
apart <- clear_groups[1:4, 1:3]
apart[1:3, 1] <- NA
apart[3:4, 2] <- NA
expect_true(grepl("of columns a1 and a2 of data is not a number", error_message(upgma::pvclust(apart, quiet = TRUE)),
                  fixed = TRUE))

# Ctrl-C: a SIGINT into the replicates reaches R as its interrupt soon
# after (they ask every tenth of a second), in an Rscript of its own. The
# bound is generous: this is behaviour, not speed.
if (.Platform$OS.type == "unix") local({
  folder <- tempfile("interrupt")
  dir.create(folder)
  started <- file.path(folder, "started")
  outcome <- file.path(folder, "outcome")
  script <- file.path(folder, "run.R")
  writeLines(c(sprintf(".libPaths(c(%s, .libPaths()))", deparse(dirname(find.package("upgma")))),
               "data <- matrix(rnorm(400 * 60), 400, 60)",
               "said <- tryCatch({",
               sprintf("  writeLines(as.character(Sys.getpid()), %s)", deparse(started)),
               "  upgma::pvclust(data, nboot = 1e5, iseed = 1, quiet = TRUE, parallel = 2L)",
               "  'finished'",
               "}, interrupt = function(condition) 'interrupted')",
               sprintf("writeLines(said, %s)", deparse(outcome))), script)
  system2(file.path(R.home("bin"), "Rscript"), shQuote(script), wait = FALSE)
  waited_for <- function(path, seconds) {
    for (k in seq_len(seconds * 10)) {
      if (file.exists(path) && length(readLines(path)) == 1) return(TRUE)
      Sys.sleep(0.1)
    }
    FALSE
  }
  expect_true(waited_for(started, 60))
  pid <- as.integer(readLines(started))
  Sys.sleep(1)
  tools::pskill(pid, tools::SIGINT)
  stopped <- waited_for(outcome, 20)
  if (!stopped) tools::pskill(pid, tools::SIGKILL)
  expect_true(stopped)
  if (stopped) expect_identical(readLines(outcome), "interrupted")
})
