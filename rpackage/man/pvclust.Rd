\name{pvclust}
\alias{pvclust}
\title{How Sure Is Each Group: pvclust's Multiscale Bootstrap on Every Core}
\description{
  Clusters the columns of \code{data} by group average and finds, for every
  group of the tree, the approximately unbiased p-value (AU), the bootstrap
  probability (BP) and the selective inference p-value (SI) of the
  multiscale bootstrap, as \code{pvclust::pvclust} does: at each relative
  sample size \eqn{r}, \code{nboot} replicates draw \code{floor(n * r)} of
  the \eqn{n} rows with replacement, take the distances between the
  columns over the drawn rows, cluster them and count the groups of the
  full data's tree that their trees have. The z-values
  \eqn{-\Phi^{-1}(BP_r)} are then fitted as \eqn{v \sqrt{r} + c / \sqrt{r}}
  by weighted least squares, as pvclust's \code{msfit} fits them (its
  weights, the scales with \eqn{0.001 < BP_r < 0.999} only, at least three
  of them), and \eqn{AU = 1 - \Phi(v - c)}, \eqn{BP = 1 - \Phi(v + c)}.

  The replicates run on all the machine's cores at once. Each draws its
  rows from a random stream of its own, fixed by the seed, its scale and
  its number, so that a seed gives the same counts on any number of
  threads; the streams are not R's, so the counts are not those of a
  pvclust run with the same seed, but the p-values agree with pvclust's
  within their Monte Carlo error.

  The result is an object of class \code{"pvclust"}, laid out as pvclust
  lays it out, so that pvclust's own \code{plot()}, \code{text()},
  \code{pvrect()}, \code{pvpick()}, \code{print()}, \code{msplot()} and
  \code{seplot()} take it (with \code{library(pvclust)} attached).
}
\usage{
pvclust(data, method.hclust = "average", method.dist = "correlation",
        use.cor = "pairwise.complete.obs", nboot = 1000, parallel = TRUE,
        r = seq(.5, 1.4, by = .1), store = FALSE, weight = FALSE, iseed = NULL,
        quiet = FALSE, threads = NULL)
}
\arguments{
  \item{data}{a numeric matrix or data frame: the columns are the things
    to cluster, the rows what they are measured on. \code{NA} marks a
    missing value.}
  \item{method.hclust}{\code{"average"}, the only method.}
  \item{method.dist}{\code{"correlation"} (\eqn{1 - r}, with \eqn{r}
    Pearson's correlation), \code{"abscor"} (\eqn{1 - |r|}), or a method
    of \code{\link[stats]{dist}} (\code{"euclidean"}, \code{"maximum"},
    \code{"manhattan"}, \code{"canberra"}, \code{"binary"},
    \code{"minkowski"}), whose distances of the columns are those of
    \code{dist(t(data), method)}, \code{NA} by its rule; matched as
    pvclust matches them (\code{"cor"} is \code{"correlation"}).
    Also \code{"uncentered"} (\eqn{1 - x'y / \sqrt{x'x \, y'y}}{1 - x'y / sqrt(x'x y'y)}, the cosine
    distance, rows that hold \code{NA} left out with pvclust's warning
    once before the replicates draw), or a function that pvclust would
    take: called as \code{method.dist(data[rows, ])} on the rows each
    replicate draws, it gives a \code{dist} of the columns; its
    replicates run on one thread.}
  \item{use.cor}{\code{"pairwise.complete.obs"}: the correlation of two
    columns is taken over the rows where both have a value, the rows drawn
    twice counted twice, as pvclust takes it.}
  \item{nboot}{the number of replicates at each scale.}
  \item{parallel}{\code{TRUE} (the default): on as many threads as
    \code{threads} allows; \code{FALSE}: on one thread; a whole number: on
    that many. pvclust's clusters of R processes are not needed.}
  \item{r}{the relative sample sizes. Sizes that give the same number of
    rows are taken once, and each \eqn{r} is then the share of the rows it
    draws, as in pvclust; with one size left, \eqn{r} is 1.}
  \item{store}{\code{FALSE}: the replicates' trees are not kept.}
  \item{weight}{\code{FALSE}; it only matters in pvclust for \eqn{r > 10}.}
  \item{iseed}{the seed, a whole number from 0 below \eqn{2^{53}};
    \code{NULL} draws one from R's random numbers, so that
    \code{set.seed()} makes a run again.}
  \item{quiet}{\code{FALSE} tells when the replicates start and end.}
  \item{threads}{\code{NULL} (as many as the machine has) or the most
    threads to use.}
}
\details{
  A replicate in which the distance of two columns is not a number (a
  column constant over the drawn rows that the pair has, or fewer than two
  rows in common) is left out with a warning, as pvclust leaves it out: it
  holds none of the groups but counts among the \code{nboot} replicates of
  its scale. The full data's distances must all be numbers.
}
\value{
  An object of class \code{"pvclust"}: \code{hclust} (the full data's
  tree, as \code{upgma(..., precision = "double")} makes it on the
  distances), \code{edges} (a data frame of \code{si}, \code{au},
  \code{bp}, \code{se.si}, \code{se.au}, \code{se.bp}, \code{v}, \code{c}
  and \code{pchi}, one row per merge of \code{hclust}), \code{count}
  (the replicates with each group, one column per scale), \code{msfit}
  (the fit of each group, of class \code{"msfit"}, in a list of class
  \code{"mslist"}), \code{nboot} and \code{r} (by scale), \code{store}
  (empty lists) and \code{version} (of this package).
}
\examples{
if (requireNamespace("pvclust", quietly = TRUE)) {
  data(lung, package = "pvclust")
  support <- upgma::pvclust(lung[1:200, 1:20], nboot = 100, iseed = 1, quiet = TRUE)
  library(pvclust)
  plot(support)
  pvrect(support, alpha = 0.95)
  pvpick(support)
}
}
