#!/bin/sh
# Rewrites the expected OUTPUT.txt, CLUM.DAT and SORTED.DAT of every example
# from a run of the given program, after a deliberate change of what a run
# writes. Each run happens in a scratch folder, so MATRIX.DAT stays as it is.
# Usage: examples/regenerate.sh PATH/TO/upgma   (or: make regenerate-examples)
set -eu

program=${1:?usage: $0 PATH/TO/upgma}
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
examples=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for example in "$examples"/*/; do
  example=${example%/}
  [ -f "$example/MATRIX.DAT" ] || continue
  name=$(basename "$example")
  rm -rf "${scratch:?}/$name" && mkdir "$scratch/$name"
  cp "$example/MATRIX.DAT" "$scratch/$name/"
  if ! (cd "$scratch/$name" && "$program" < "$example/answers.txt" > console.txt); then
    echo "regenerate: the run of $name failed; its expected files are left as they were" >&2
    exit 1
  fi
  for file in OUTPUT.txt CLUM.DAT SORTED.DAT; do
    cp "$scratch/$name/$file" "$example/$file"
  done
  echo "regenerated examples/$name"
done
echo "Review the change with: git diff --stat examples/"
