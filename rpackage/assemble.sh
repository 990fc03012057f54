#!/bin/sh
# Assembles the R package upgma in OUT/upgma from rpackage/, the sources of
# the core, the front ends' readers and the record layer beneath them, and the fixtures its tests
# compare with, then builds the source package OUT/upgma_<version>.tar.gz,
# which stands alone.
# Usage: rpackage/assemble.sh OUT   (or: make r-package, OUT = build/r)
set -eu

out=${1:?usage: $0 OUT}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
package=$out/upgma

rm -rf "$package" "$out"/upgma_*.tar.gz
mkdir -p "$package"
for part in DESCRIPTION NAMESPACE LICENSE configure cleanup R man src tests inst; do
  cp -R "$root/rpackage/$part" "$package/"
done

# The core, and the front ends' readers with the record layer beneath them,
# each whole: the package compiles what the glue needs from them.
for library in core io records system; do
  mkdir -p "$package/src/$library"
  cp "$root/src/$library"/*.h "$root/src/$library"/*.cpp "$package/src/$library/"
done

# The R functions and C entry points of the glue's exported functions.
Rscript -e 'Rcpp::compileAttributes(commandArgs(TRUE)[1])' "$package" >/dev/null

# R compiles only the sources at the top of src/ unless told otherwise, so
# the objects are listed here; configure fills in the flag that keeps the
# compiler from fusing multiplications and additions.
objects=$(cd "$package/src" && ls ./*/*.cpp ./*.cpp | sed 's|^\./||; s|\.cpp$|.o|' | sort | tr '\n' ' ')
cat > "$package/src/Makevars.in" <<MAKEVARS
CXX_STD = CXX20
PKG_CPPFLAGS = -I.
PKG_CXXFLAGS = @NO_CONTRACTION@
OBJECTS = $objects
MAKEVARS

# The examples' matrices and the merge history and leaf order that upgma
# wrote for them.
for example in eurodist UScitiesD Harman74_cor; do
  mkdir -p "$package/inst/tinytest/examples/$example"
  for file in MATRIX.DAT CLUM.DAT SORTED.DAT; do
    cp "$root/examples/$example/$file" "$package/inst/tinytest/examples/$example/"
  done
done

(cd "$out" && R CMD build --no-manual upgma)
ls "$out"/upgma_*.tar.gz
