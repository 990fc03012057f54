#!/bin/sh
# Assembles the R package upgma in OUT/upgma from rpackage/, the sources
# that src/front_end_sources.txt names, the version of VERSION, and the
# fixtures its tests compare with, then builds the source package
# OUT/upgma_<version>.tar.gz, which stands alone.
# Usage: rpackage/assemble.sh OUT   (or: make r-package, OUT = build/r)
set -eu

out=${1:?usage: $0 OUT}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
package=$out/upgma

rm -rf "$package" "$out"/upgma_*.tar.gz
mkdir -p "$package"
for part in DESCRIPTION NAMESPACE LICENSE configure cleanup R man tests inst tools; do
  cp -R "$root/rpackage/$part" "$package/"
done
# The glue alone: an install in the checkout may have left other things in
# rpackage/src.
mkdir -p "$package/src"
cp "$root/rpackage/src"/*.cpp "$root/rpackage/src"/*.h "$package/src/"

# The sources the package compiles beside its glue, and the version.
sh "$root/rpackage/tools/take_sources.sh" "$root" "$package"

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
