#!/bin/sh
# Copies into PACKAGE/src/ the folders of ROOT/src/ that tools/sources
# names (their .h and .cpp files), and writes ROOT/VERSION, the one version
# of the program, the Python module and this package, into
# PACKAGE/DESCRIPTION.
# Usage: sh tools/take_sources.sh ROOT PACKAGE
set -eu

root=${1:?usage: $0 ROOT PACKAGE}
package=${2:?usage: $0 ROOT PACKAGE}

for folder in $(grep -v '^#' "$package/tools/sources"); do
  rm -rf "$package/src/$folder"
  mkdir -p "$package/src/$folder"
  cp "$root/src/$folder"/*.h "$root/src/$folder"/*.cpp "$package/src/$folder/"
done

version=$(cat "$root/VERSION")
grep -v '^Version:' "$package/DESCRIPTION" > "$package/DESCRIPTION.new"
echo "Version: $version" >> "$package/DESCRIPTION.new"
if cmp -s "$package/DESCRIPTION.new" "$package/DESCRIPTION"; then
  rm "$package/DESCRIPTION.new"
else
  mv "$package/DESCRIPTION.new" "$package/DESCRIPTION"
fi
