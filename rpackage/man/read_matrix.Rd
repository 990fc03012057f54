\name{read_matrix}
\alias{read_matrix}
\title{Read a Proximity Matrix in the Notation of MATRIX.DAT}
\description{
  Reads the square proximity matrix of a \file{MATRIX.DAT} file with the
  reader of the \command{upgma} program, so that every cell holds the very
  single-precision value that the program reads.
}
\usage{
read_matrix(file, n = NULL)
}
\arguments{
  \item{file}{the path of the file, which is only read.}
  \item{n}{the number of things \eqn{N}. With \code{NULL} (the default)
    \eqn{N} is the number of lines that hold values, and each row must
    then stand on a line of its own. Otherwise one whole number from 1 to
    2147483647, the most rows an R matrix has.}
}
\details{
  The file holds \eqn{N} rows of \eqn{N} numbers in free form, as
  \command{upgma} reads them: values separated by blanks, tabs or a comma;
  each row begins on a new line and may run on over several lines (with
  \code{n} given); whatever follows the \eqn{N}-th value of a row on its
  last line is passed over, as are the lines after the \eqn{N}-th row.
  Two commas with nothing between them leave a cell at 0, and a slash
  ends a row, leaving its other cells at 0; \code{r*v} stands for
  \code{r} copies of \code{v}. A value beginning with \code{N} or
  \code{I} is read as not-a-number or infinity. Every line that holds
  values must end with a line end, the last one too; LF and CR LF are
  both taken.

  A file that cannot be opened, ends before the matrix is complete, or
  holds something that is not a number stops the call with a message of
  the form \code{"path:line:column: what is wrong"}.
}
\value{
  An \eqn{N \times N}{N x N} numeric matrix, each cell the
  single-precision value read, as a double; row \eqn{r} holds the
  proximities of thing \eqn{r} to things 1 to \eqn{N}.
}
\seealso{
  \code{\link{upgma}}, which takes the matrix as it is.
}
\examples{
file <- tempfile(fileext = ".DAT")
writeLines(c("0 2 6 10", "2, 0, 5, 9", "6 5 0 4", "10,9,4,0"), file)
d <- read_matrix(file)
upgma(d)$steps
unlink(file)
}
\keyword{file}
