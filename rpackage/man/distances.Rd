\name{distances}
\alias{distances}
\title{Distances Between the Rows of a Matrix, as dist() and vegdist() Compute Them}
\description{
  The distances between the rows of a numeric matrix or data frame, as a
  \code{"dist"} object: the values of \code{\link[stats]{dist}(x, method)},
  every one the same double (\code{identical()}), and with
  \code{method = "bray"} those of \pkg{vegan}'s
  \code{vegdist(x, "bray")}. The pairs are computed on several threads at
  once, and many pairs side by side on each, each pair's sum in the order
  in which \code{dist} and \code{vegdist} add it, so that the bits agree.
}
\usage{
distances(x, method = "euclidean", diag = FALSE, upper = FALSE, p = 2,
          threads = NULL, na.rm = FALSE)
}
\arguments{
  \item{x}{a numeric or logical matrix or data frame: the things are its
    rows, labelled by its row names.}
  \item{method}{one of \code{dist}'s methods, \code{"euclidean"},
    \code{"maximum"}, \code{"manhattan"}, \code{"canberra"},
    \code{"binary"} or \code{"minkowski"}, or \code{"bray"} for
    Bray-Curtis; a beginning of a name is enough, as for \code{dist}.}
  \item{diag, upper}{how \code{print} shows the result, as for \code{dist}.}
  \item{p}{the power of the Minkowski distance, one finite number greater
    than 0.}
  \item{threads}{\code{NULL} (as many as pay, never more than the CPUs the
    process may use) or the most threads that compute the distances.
    Every count gives the same distances.}
  \item{na.rm}{for \code{"bray"} only, as for \code{vegdist}: \code{FALSE}
    refuses missing values, \code{TRUE} passes over the features where
    either value is missing.}
}
\details{
  Missing values follow \code{dist}: a feature where either row is
  \code{NA} or \code{NaN} (or where their difference is not a number, as
  \code{Inf - Inf}) is passed over, and the sum over the features that
  remain is scaled up to all of them; a pair with none left is \code{NA}.
  \code{"binary"} passes over an infinite value too and warns, once
  (\code{dist} warns for each). \code{"bray"} is
  \eqn{\sum |x_i - y_i| / \sum (x_i + y_i)}, a value below
  \eqn{10^{-15}} set to 0, with \code{vegdist}'s warnings for empty rows,
  negative entries and missing values in the result.
}
\value{
  A \code{"dist"} object with the attributes of \code{dist}'s (or of
  \code{vegdist}'s for \code{"bray"}, its \code{maxdist} among them), the
  call being this one.
}
\seealso{
  \code{\link{upgma}}, whose \code{metric} clusters the rows of a matrix
  through these distances.
}
\examples{
x <- matrix(c(1, 2, 0, 4, 6, 0, 1, 2, 3), 3, byrow = TRUE)
d <- distances(x, "canberra")
d2 <- dist(x, "canberra")
attr(d2, "call") <- attr(d, "call") <- NULL
identical(d, d2)
distances(x, "bray")
}
