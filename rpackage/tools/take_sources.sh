#!/bin/sh
# Copies into PACKAGE/src/ the parts of ROOT/src/ that
# ROOT/src/front_end_sources.txt names, the list the Python module reads
# too (a folder's .h and .cpp files, or one file; "!file" leaves out a
# file that a folder brought), and writes ROOT/VERSION, the one version
# of the program, the Python module and this package, into
# PACKAGE/DESCRIPTION.
# Usage: sh tools/take_sources.sh ROOT PACKAGE
set -eu

root=${1:?usage: $0 ROOT PACKAGE}
package=${2:?usage: $0 ROOT PACKAGE}

parts=$(grep -v '^#' "$root/src/front_end_sources.txt")
# Each folder afresh, so that a file the list no longer names goes.
for part in $parts; do
  folder=${part#!}
  folder=${folder%%/*}
  rm -rf "${package:?}/src/$folder"
done
for part in $parts; do
  case $part in
    !*) rm "$package/src/${part#!}" ;;
    */*)
      mkdir -p "$package/src/${part%/*}"
      cp "$root/src/$part" "$package/src/$part"
      ;;
    *)
      mkdir -p "$package/src/$part"
      cp "$root/src/$part"/*.h "$root/src/$part"/*.cpp "$package/src/$part/"
      ;;
  esac
done

version=$(cat "$root/VERSION")
grep -v '^Version:' "$package/DESCRIPTION" > "$package/DESCRIPTION.new"
echo "Version: $version" >> "$package/DESCRIPTION.new"
if cmp -s "$package/DESCRIPTION.new" "$package/DESCRIPTION"; then
  rm "$package/DESCRIPTION.new"
else
  mv "$package/DESCRIPTION.new" "$package/DESCRIPTION"
fi
