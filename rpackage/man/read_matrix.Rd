\name{read_matrix}
\alias{read_matrix}
\title{Read a Proximity Matrix File of Any Format upgma-tree Reads}
\description{
  Reads a proximity matrix file with the reader that \command{upgma-tree}
  and the Python module use, with the labels of its things.
}
\usage{
read_matrix(file, n = NULL, format = NULL, data_set = NULL)
}
\arguments{
  \item{file}{the path of the file, which is read once and only read: a
    pipe or a FIFO does, and \code{"-"} is standard input.}
  \item{n}{the number of things \eqn{N}. For \code{"dat"}, the number of
    rows: with \code{NULL} (the default) \eqn{N} is the number of lines
    that hold values, and each row must then stand on a line of its own.
    For the other formats, which give their own count, the count the file
    must have. One whole number from 1 to 2147483647, the most rows an R
    matrix has.}
  \item{format}{one of \code{"dat"}, \code{"csv"} (\code{write.csv}),
    \code{"csv2"} (\code{write.csv2}: semicolons and decimal commas),
    \code{"tsv"} (tabs, or blanks as \code{write.table} writes),
    \code{"phylip"}, \code{"condensed"} (the values above the diagonal,
    row by row), \code{"lower"} or \code{"lower-diagonal"} (a triangle one
    row a line, without or with the diagonal). With \code{NULL} (the
    default) a file named \file{MATRIX.DAT} is dat, and any other's format
    is told from its first lines as \command{upgma-tree} tells it.}
  \item{data_set}{which data set, from 1, of a PHYLIP file that holds
    several one after another (as \command{seqboot} and
    \command{dnadist} write them); such a file is refused without it,
    with the number it holds. \command{upgma-tree} clusters every one.
    Every other file holds one data set.}
}
\details{
  A dat file holds \eqn{N} rows of \eqn{N} numbers in free form, as
  \command{upgma} reads them, through the program's own reader, so that
  every cell holds the very single-precision value that the program reads:
  values separated by blanks, tabs or a comma; each row begins on a new
  line and may run on over several lines (with \code{n} given); whatever
  follows the \eqn{N}-th value of a row on its last line is passed over,
  as are the lines after the \eqn{N}-th row. Two commas with nothing
  between them leave a cell at 0, and a slash ends a row, leaving its
  other cells at 0; \code{r*v} stands for \code{r} copies of \code{v}.
  A last line without its line end is read as \command{upgma} reads it
  with one (\command{upgma} itself refuses such a file).

  In every other format a number becomes the nearest double, as
  \code{read.csv} reads it.
  Names in the file (a header, row names, PHYLIP names) become the labels.

  Some content fits two formats: rows of plain numbers apart by blanks are
  dat (read so) and tsv, which round a long decimal apart near the middle
  of two single-precision values, or take a first column of numbers for
  names; rows of plain numbers apart by commas or tabs are csv or tsv (read
  so) and dat (looked at up to 64 MiB); a lone whole number over a line of
  two values or more is a condensed vector (read so) and a PHYLIP count. Without \code{format}, where the other
  format reads the file into other cells or another count, a warning says
  so, with the first cell where the readings part, both values, and the
  \code{format = "..."} that chooses; where they agree nothing is said.

  A file that cannot be opened, ends before the matrix is complete, or
  holds something that is not a number stops the call with the message
  that \command{upgma-tree} and the Python module give, of the form
  \code{"path:line:column: what is wrong"}.
}
\value{
  An \eqn{N \times N}{N x N} numeric matrix; row \eqn{r} holds the
  proximities of thing \eqn{r} to things 1 to \eqn{N}. Its
  \code{dimnames} are the labels: the names in the file, else
  \code{"1"} to \code{"N"}. For a dat file each cell is the
  single-precision value that \command{upgma} reads, as a double, and the
  attribute \code{"precision"} is \code{"single"}: \code{\link{upgma}}
  then clusters the matrix in single precision by default, giving the
  merges of \command{upgma}'s \file{CLUM.DAT} (an \code{as.dist()} of it
  drops the attribute, and is clustered in double).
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
