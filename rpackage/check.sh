#!/bin/sh
# The R package's test: assembles and builds the source package in OUT,
# then runs R CMD check --no-manual on it, which installs it, runs its
# examples and its tests. Fails on an ERROR or a WARNING; exits 77 (skipped)
# when R lacks a package that building or testing needs, except in CI (CI
# set, and not 0 or false), where a missing package fails the test.
# Usage: rpackage/check.sh OUT
set -eu

out=${1:?usage: $0 OUT}
here=$(cd "$(dirname "$0")" && pwd)

# ape, vegan, pvclust and Matrix, which the tests use when they are there, are
# needed as well in CI.
in_ci=true
case ${CI:-} in '' | 0 | false) in_ci=false ;; esac
needs="tinytest"
if $in_ci; then needs="$needs ape vegan pvclust Matrix"; fi
for needed in $needs; do
  if ! Rscript -e "quit(status = !requireNamespace('$needed', quietly = TRUE))" >/dev/null 2>&1; then
    if $in_ci; then
      echo "CI lacks the R package $needed"
      exit 1
    fi
    echo "skipped: the R package $needed is not installed"
    exit 77
  fi
done

sh "$here/assemble.sh" "$out" >/dev/null
cd "$out"

# R CMD check asks the package repositories for their index; an empty local
# one keeps it off the network.
mkdir -p no-repository/src/contrib
: > no-repository/src/contrib/PACKAGES
echo "options(repos = c(none = 'file://$(pwd)/no-repository'))" > Rprofile

status=0
R_PROFILE_USER=$(pwd)/Rprofile MAKEFLAGS=-j2 R CMD check --no-manual upgma_*.tar.gz > check.log 2>&1 || status=$?
result=$(grep '^Status:' check.log || echo "Status: none")
echo "$result"
if [ "$status" -ne 0 ] || echo "$result" | grep -q -e ERROR -e WARNING -e none; then
  cat check.log
  for log in upgma.Rcheck/00install.out upgma.Rcheck/tests/*.Rout.fail; do
    [ -f "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
fi
