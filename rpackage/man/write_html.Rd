\name{write_html}
\alias{write_html}
\title{Write a Dendrogram Page to Explore in a Browser}
\description{
  Writes a tree as one HTML file, the page that \command{upgma-tree --html}
  writes: a dendrogram drawn to scale that stays smooth for a million
  leaves, to zoom, cut, search and explore in any modern browser.
}
\usage{
write_html(tree, file, labels = tree$labels, title = NULL)
}
\arguments{
  \item{tree}{an \code{hclust} object: one that \code{upgma()} makes
    (its merges, data kind, precision and certain height are used as they
    are), or any other, such as \code{hclust(d, "average")} makes, taken
    as dissimilarities at its heights.}
  \item{file}{the name of the file to write.}
  \item{labels}{the names of the things, one a thing in their order
    (default: the tree's labels, else the thing numbers), shown as text.
    A label that is empty or not UTF-8 text, or that holds a control
    character, is refused as \code{upgma()} refuses it.}
  \item{title}{the title shown above the tree (default:
    \code{"UPGMA dendrogram (N things)"}).}
}
\details{
  The page stands alone: its script and styles are inline and it asks
  for nothing over the network, so it opens from a file (double-click it,
  or \code{browseURL(file)}) as well as from a server. Zoom with the wheel
  (shift or alt and the wheel for the heights), a pinch or the keys + and
  -; pan by dragging or with the arrow keys; 0 fits the tree to the
  window and o turns the root from the left to the top. A cut by a number
  of groups or by a height colours the groups and shows their count; the
  search box marks the labels that hold its text, ignoring case, and says
  how many. Hovering a node shows its height, size and first members;
  clicking offers the members of the group (with a cut) or of the node as
  text or CSV. The certain height of a run on pairs is drawn as a line. The
  address's fragment keeps the cut, the search and the view, so that a
  view can be shared.

  In the page, \code{window.dendrogram} has \code{cut({k})} and
  \code{cut({height})} (a value in the data's units), which return the
  number of groups, \code{groups()}, the group of every thing in input
  order numbered by first appearance as \command{upgma-tree} numbers them,
  and \code{search(text)}, which returns the number of labels that match.
}
\value{\code{file}, invisibly.}
\examples{
tree <- upgma(eurodist)
page <- tempfile(fileext = ".html")
write_html(tree, page)
file.size(page) > 0
}
