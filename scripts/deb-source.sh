#!/bin/sh
# Makes the Debian source package (obuk_VERSION.dsc and obuk_VERSION.tar.xz) in OUT from
# the files git tracks, as they stand in the working tree, so that no build folder or
# stray file gets in. Every file takes the time of the changelog's first entry and plain
# permissions, so that the same tree gives the same source package.
# Usage: scripts/deb-source.sh OUT
set -eu
[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
epoch=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Timestamp)
tree="$out/obuk-$version"
rm -rf "$tree" "$out/obuk_$version.dsc" "$out/obuk_$version.tar.xz"
mkdir -p "$tree"
if ! git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "deb-source: $top is not a git checkout: the source package is made from the files git tracks" >&2
  exit 1
fi
# A tracked file deleted in the working tree is left out.
git -C "$top" ls-files -z --cached | (cd "$top" && tar --null --no-recursion --ignore-failed-read -T - -cf - 2>/dev/null) |
  tar -xf - -C "$tree"
chmod -R u+rwX,go+rX,go-w "$tree"
find "$tree" -exec touch -h -d "@$epoch" {} +
cd "$out"
SOURCE_DATE_EPOCH=$epoch dpkg-source --build "obuk-$version" >/dev/null
rm -rf "$tree"
echo "$out/obuk_$version.dsc"
