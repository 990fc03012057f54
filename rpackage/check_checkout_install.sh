#!/bin/sh
# The test of R CMD INSTALL rpackage in a checkout: on a copy of the
# checkout's VERSION, src/ and rpackage/ in OUT (so that the worktree keeps
# no build files), installs the package into OUT/library, then clusters
# eurodist with it and checks its version against VERSION, and that the
# install left rpackage/DESCRIPTION as it was.
# Usage: rpackage/check_checkout_install.sh OUT
set -eu

out=${1:?usage: $0 OUT}
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out/checkout" "$out/library"
cp -R "$root/VERSION" "$root/src" "$root/rpackage" "$out/checkout/"
(cd "$out/checkout/rpackage" && sh ./cleanup)

if ! (cd "$out/checkout" && MAKEFLAGS=-j4 R CMD INSTALL -l "$out/library" rpackage) > "$out/install.log" 2>&1; then
  cat "$out/install.log"
  exit 1
fi
# The install leaves the checkout's own files as they were: DESCRIPTION
# already holds the version of VERSION.
if ! cmp -s "$root/rpackage/DESCRIPTION" "$out/checkout/rpackage/DESCRIPTION"; then
  echo "R CMD INSTALL rpackage rewrote rpackage/DESCRIPTION:"
  diff "$root/rpackage/DESCRIPTION" "$out/checkout/rpackage/DESCRIPTION" || true
  exit 1
fi
Rscript -e '
  arguments <- commandArgs(TRUE)
  library(upgma, lib.loc = arguments[1])
  stopifnot(identical(as.character(packageVersion("upgma", lib.loc = arguments[1])), readLines(arguments[2])))
  tree <- upgma(eurodist)
  stopifnot(identical(cutree(tree, 3), cutree(hclust(eurodist, "average"), 3)))
  cat("installed from the checkout:", as.character(packageVersion("upgma", lib.loc = arguments[1])), "\n")
' "$out/library" "$root/VERSION"
