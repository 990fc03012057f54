\name{upgma}
\alias{upgma}
\alias{print.upgma}
\title{Group-Average (UPGMA) Clustering as the upgma Program Makes It}
\description{
  Clusters \eqn{N} things by group-average linkage: every thing starts as a
  group of its own, and the two closest groups (the largest similarity, or
  the smallest dissimilarity) are joined again and again until one group is
  left. The proximity between a joined group and any other group is the
  size-weighted average of the proximities of its two parts.

  By default the proximities keep their own precision. R's doubles (a
  \code{"dist"} object, a numeric matrix) are stored in double precision,
  each average being \eqn{(n_a d_a + n_b d_b) / (n_a + n_b)}, as
  \code{\link[stats]{hclust}} evaluates it, and the result is laid out as
  \code{hclust} lays it out: on data without tied heights \code{merge},
  \code{height} and \code{order} are \code{identical()} to those of
  \code{hclust(d, "average")}, so that \code{plot}, \code{as.dendrogram},
  \code{cutree} and \code{ape::as.phylo} give what they give for it. The
  matrix that \code{\link{read_matrix}} reads from the \command{upgma}
  program's \file{MATRIX.DAT} holds that program's single-precision values
  and says so (its attribute \code{"precision"} is \code{"single"}): it is
  clustered in single precision, as the program clusters it (each average
  evaluated in double precision and rounded once), so that the merges and
  merge values are those that \command{upgma} writes to \file{CLUM.DAT}.
  \code{precision} chooses either for any data.

  Among equally close pairs the one met last wins, reading the cells above
  the diagonal row by row, in both precisions: the tie rule of
  \command{upgma}, where \code{hclust} takes the first.
}
\usage{
upgma(d, kind = c("dis", "sim"), limits = NULL, self = NULL, threads = NULL,
      precision = NULL, cutoff = NULL, order = c("hclust", "sorted"), tie_rule = "last",
      metric = NULL, p = 2)
\method{print}{upgma}(x, \dots)
}
\arguments{
  \item{d}{a \code{"dist"} object, or a square numeric matrix whose row
    \eqn{r} holds the proximities of thing \eqn{r} to things 1 to \eqn{N},
    of doubles or integers (a logical matrix is taken as integers, TRUE
    as 1 and FALSE as 0, as a sparse one is). Either is read as it is, in place: a
    \code{"dist"} object's vector (the cells below the diagonal, column by
    column) is converted once into the cells the merges work on, with no
    \code{as.matrix} and no other copy: the upper triangle of an
    \eqn{N \times N}{N x N} matrix, which in single precision takes half
    the bytes of the \code{"dist"} object's vector, in double as many.
    The matrix need not be symmetric: the search compares the cells above
    the diagonal, and a merge averages the columns of its two groups (the
    cells below the diagonal too) and gives the kept group's row the same
    values. The diagonal is never used. Labels are the \code{"Labels"} of a
    \code{"dist"} object, or the row names (else the column names) of a
    matrix.}
  \item{metric}{\code{NULL} (\code{d} holds proximities), or a method of
    \code{\link{distances}} (\code{dist}'s, or \code{"bray"}): the rows of
    \code{d}, a numeric matrix or data frame, are then the things, labelled
    by its row names, and \code{distances(d, metric)} their dissimilarities
    (the values of \code{dist(d, metric)}, or of \pkg{vegan}'s
    \code{vegdist(d, "bray")}), computed on the threads that
    \code{threads} allows, each straight into the cells of the run in its
    \code{precision} (rounded once from \code{dist}'s double in single
    precision; no \code{dist} object is made).}
  \item{p}{the power of the Minkowski distance, \code{metric =
    "minkowski"}, as \code{dist(d, "minkowski", p = p)} takes it.}
  \item{kind}{\code{"dis"} for dissimilarities (smaller means closer, the
    default) or \code{"sim"} for similarities (larger means closer), in
    any case (\code{"DIS"}, \code{"Sim"}).}
  \item{limits}{\code{NULL}: every cell off the diagonal must be a finite
    number within the range of the run's precision. \code{"legacy"}: the
    searches start from the values of the \command{upgma} program, so that a
    similarity below -10000 or a dissimilarity above 1000000 is never
    joined, and \code{NA}, \code{NaN} and infinite cells take part as they
    do in that program (a \code{NaN} similarity is taken, and so is the cell
    that the search meets next, whatever it holds; a \code{NaN}
    dissimilarity is never taken). A tree whose heights are then not all
    finite numbers (a \code{NaN} or infinite merge value, or an infinite
    default \code{self}) is refused.}
  \item{cutoff}{for pairs only, and then needed: the value of every pair
    of things that \code{d} does not give. \code{d} may then be a data
    frame of two names and a value, one pair a row (things numbered in the
    order in which their names first appear, row by row, and labelled by
    them), or a sparse matrix of the \pkg{Matrix} package whose stored
    entries are the pairs (explicit zeros included; one triangle, or both
    where they agree). Names are compared as text in UTF-8, whatever
    encoding R holds them in (an accented name in latin1 and in UTF-8 is one
    thing); an empty name is refused. Pairs at the cutoff or beyond it (for
    dissimilarities at or above it, for similarities at or below it) are
    left out. The merges are those of the full matrix with every pair left
    out at the cutoff, bit for bit, made from the pairs alone, so that
    memory grows with the pairs, not with \eqn{N^2}. The cutoff and the
    values are stored in double precision unless \code{precision} says
    otherwise. A pair given twice with two values stops the call.}
  \item{self}{for similarities, the similarity of a thing to itself, from
    which the heights are measured: one number, finite in the precision
    asked for. The default is 1, or the largest similarity off the diagonal
    when that is larger (for pairs, of the matrix they describe, every pair
    left out at the cutoff).}
  \item{threads}{the most threads that share the merges of thousands of
    things (the walks down the joined columns, the searches of long rows,
    the passes over the whole matrix). \code{NULL}, the default, lets the
    clustering core choose: as many as pay, never more than the CPUs the
    process may use (its affinity mask and its control group's CPU quota),
    and none beside R's own below 2048 things. Every count gives the same result.}
  \item{precision}{\code{NULL} (the default): the data's own, single
    precision for a matrix whose attribute \code{"precision"} is
    \code{"single"} (\code{read_matrix} of a dat file), double for every
    other. \code{"single"}: proximities and merge values are stored in
    single precision, as the \command{upgma} program stores them; choose it
    to reproduce \command{upgma} and its archived files. \code{"double"}:
    they are stored in double precision, as \code{hclust} stores them.}
  \item{order}{\code{"hclust"} (the default): \code{merge} and
    \code{order} as \code{hclust} lays them out. \code{"sorted"}: each
    row of \code{merge} holds the kept group first and \code{order} is the
    leaf order of \command{upgma}'s \file{SORTED.DAT} (and of its
    dendrogram chart), which \code{plot} then draws; choose it to draw the
    tree as \command{upgma} draws it, or to compare with an archived
    \file{SORTED.DAT}. The merges, heights and groups are the same either
    way.}
  \item{tie_rule}{which pairs a merge joins when several are equally close.
    \code{"last"} (the default): the one met last, as the \command{upgma}
    program joins them; the tree then depends on the order of the things.
    \code{"group"}: all of them at once. The groups the tied pairs link
    (through a chain of ties too) join into one group at that value, and
    its proximity to any other group is the size-weighted average over all
    its parts, summed in an order fixed by the values, so that the tree is
    the same in every order of the things (the multidendrograms of
    Fernandez and Gomez). \code{merge} gives such a group as rows at one
    height, its first part joined by each other part in turn, so that
    \code{cutree(tree, h = )} takes it whole; \code{joined} lists the
    groups of three or more parts. On data without ties both rules make
    the same merges. Not with \code{limits = "legacy"}.}
  \item{x}{a result of \code{upgma}.}
  \item{\dots}{not used.}
}
\value{
  An object of class \code{c("upgma", "hclust")} (see
  \code{\link[stats]{hclust}}), printed as \code{print.hclust} prints one,
  with the kind and the precision besides,
  which \code{plot}, \code{\link[stats]{cutree}},
  \code{\link[stats]{cophenetic}}, \code{\link[stats]{as.dendrogram}} and
  \code{ape::as.phylo} take as they take the result of \code{hclust}:
  \item{merge}{an \eqn{(N-1) \times 2}{(N-1) x 2} integer matrix; row
    \eqn{i} holds the two groups joined at step \eqn{i}, a thing \eqn{j} as
    \eqn{-j} and the group formed at an earlier step \eqn{k} as \eqn{k}.
    With \code{order = "hclust"} as \code{hclust} writes a row: a thing
    before a group, of two things the smaller number first, of two groups
    the earlier one first. With \code{order = "sorted"} the group that
    keeps its label (the one holding the smaller thing number) comes
    first.}
  \item{height}{the height of each merge: its merge value for
    dissimilarities, \code{self} minus its merge value for similarities.}
  \item{order}{the leaves from left to right, every group formed in
    consecutive positions: the rows of \code{merge} read from the last
    one, left member first, as \code{hclust} builds its order and
    \code{as.dendrogram} lays the leaves out. With \code{order =
    "sorted"} this is \command{upgma}'s leaf order.}
  \item{labels}{the labels of the things, or \code{NULL}.}
  \item{method}{\code{"average (upgma)"}.}
  \item{call}{the call.}
  \item{dist.method}{the \code{"method"} of a \code{"dist"} object, else
    \code{NULL}.}
  \item{values}{the merge values as stored, in the precision asked for, given as
    doubles.}
  \item{kind}{\code{"dis"} or \code{"sim"}.}
  \item{precision}{\code{"single"} or \code{"double"}: the precision of the
    stored values.}
  \item{certain_height}{for pairs: the merge value of the first merge whose
    two groups hold a pair of things left out (\code{Inf} when there is
    none). The merges below it do not depend on the values of the pairs
    left out, whatever they are beyond the cutoff; cut below it, as with
    \code{cutree(tree, h = h)} for an \code{h} under it (dissimilarities),
    for groups that the pairs left out cannot change.}
  \item{left_out}{for pairs: the number of distinct pairs given at the
    cutoff or beyond it, which the run leaves out.}
  \item{joined}{a data frame, a row for each group that
    \code{tie_rule = "group"} joined from three or more parts at once:
    \code{first} and \code{last}, the rows of \code{merge} that make it
    (all at one height), \code{value}, their merge value, and
    \code{farthest}, the largest dissimilarity (or the least similarity)
    between two of its parts, where its band ends. No rows under
    \code{tie_rule = "last"}.}
  \item{steps}{a data frame of the merge records as \command{upgma} writes
    them, one row per merge: \code{keep} and \code{drop}, the labels of the
    two groups (a group is named by its smallest thing number, and the
    joined group keeps the smaller label), \code{size}, the number of things
    in the joined group, and \code{value}, the merge value.}
  The attribute \code{"threads"} tells how many threads shared the merges.
}
\details{
  With \code{limits = NULL} the call stops when \code{d} holds an
  \code{NA}, \code{NaN}, infinite cell or a value beyond the run's
  precision off the diagonal, and names its row and column. It also stops for a
  \code{d} that is not square, holds fewer than two things, is a
  \code{"dist"} object whose \code{"Size"} does not match its length, or
  for an unknown \code{kind}. The merges can be interrupted (Ctrl-C, or
  Esc in a GUI).

  For a symmetric dissimilarity matrix the heights never decrease from one
  merge to the next. A matrix that is not symmetric can give a merge below
  the one before it; \code{cutree(h = )} refuses such a tree, while
  \code{cutree(k = )} still cuts it.

  The package \pkg{phangorn} also exports a function \code{upgma}, which
  returns a \code{"phylo"} object. With both attached, call this one as
  \code{upgma::upgma(d)}; \code{ape::as.phylo(upgma::upgma(d))} gives its
  tree as a \code{"phylo"} object.

  A warning, which \code{suppressWarnings()} silences, tells of a matrix
  that is not symmetric (how many cells above the diagonal differ from
  their mirrors, and the first), of values that look like the other kind
  (in every row the diagonal above every other cell for
  \code{kind = "dis"}, below them for \code{kind = "sim"}) and of negative
  dissimilarities; the tree is the same with or without it.

  Where no two pairs are equally close, the groups are those of
  \code{hclust(d, "average")}; where pairs tie, \code{hclust} joins the pair
  it meets first, \code{upgma} the pair it meets last.
}
\examples{
tree <- upgma(eurodist)
tree
tree$steps[1:3, ]
cutree(tree, k = 3)
plot(tree)

# Similarities: heights are 1 minus the correlation.
tests <- upgma(Harman74.cor$cov, kind = "sim")
head(tests$height)

# Without ties, hclust's result.
identical(upgma(eurodist)$merge, hclust(eurodist, "average")$merge)

# Ties: hclust joins the first of the equally close pairs, upgma the last.
d <- dist(c(0, 1, 2))
upgma(d)$merge
hclust(d, "average")$merge

# upgma's leaf order, as SORTED.DAT holds it.
upgma(eurodist, order = "sorted")$order

# As a phylo object (the package ape).
if (requireNamespace("ape", quietly = TRUE)) ape::as.phylo(upgma::upgma(eurodist))
}
\keyword{cluster}
