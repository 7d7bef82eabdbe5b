#!/bin/sh
# Builds the binary package from the source package in DIR/source (scripts/deb-source.sh)
# in a clean Debian 12 chroot made by mmdebstrap, twice, and checks the result:
#  - the two builds differ in their folder, user, time zone, umask, locale, job count and
#    time of day, and must give the same bytes in every .deb;
#  - lintian passes the .changes (with the .dsc and the .deb it lists), and
#    hardening-check every program;
#  - the autopkgtest passes in a second clean chroot with only the package installed.
# The mirror is this machine's own: its apt entries for Debian's suites, with the suite
# names of Debian 12 when the machine runs another release. Downloaded packages are kept
# in DIR/cache for the next run. Results: DIR/first (the .dsc, .changes, .buildinfo and
# .deb files) and DIR/second. Runs as root (mmdebstrap's root mode, plain chroot).
# Usage: scripts/deb-build.sh DIR
set -eu
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "$1" && pwd)
dsc=$(ls "$dir"/source/obuk_*.dsc)
name=$(basename "$dsc" .dsc)
version=${name#obuk_}
suite=bookworm
arch=$(dpkg --print-architecture)
jobs=$(nproc 2>/dev/null || echo 2)
fewer=$((jobs > 1 ? jobs - 1 : 1))

host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirrors=$("$top/scripts/apt-entries.sh" | awk -v host="$host" -v suite="$suite" '{
  i = 2
  if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
  s = $(i + 1)
  if (s == host || s == suite) s = suite
  else if (host != "" && index(s, host "-") == 1) s = suite substr(s, length(host) + 1)
  else if (index(s, suite "-") != 1) next
  $(i + 1) = s
  print
}')
if ! printf '%s\n' "$mirrors" | awk -v suite="$suite" '{ for (i = 3; i <= NF; i++) if ($i == suite) found = 1 } END { exit !found }'; then
  echo "deb-build: this machine's apt sources have no Debian entry to make a $suite chroot from" >&2
  exit 1
fi
echo "Mirror (from this machine's apt sources):"
printf '%s\n' "$mirrors" | sed 's/^/  /'

mkdir -p "$dir/cache"
rm -rf "$dir/first" "$dir/second" "$dir/autopkgtest"
mkdir -p "$dir/first" "$dir/second" "$dir/autopkgtest"
started=$(date +%s)
elapsed() { echo "$(($(date +%s) - started)) s"; }

# The apt cache in and out of a chroot, so that packages are downloaded once.
cache_in="sync-in '$dir/cache' /var/cache/apt/archives/"
cache_out="sync-out /var/cache/apt/archives '$dir/cache'"

# One build: unpacked as user $1 under the folder $2 and built there, without network,
# with $3 jobs; the rest of the arguments are the environment.
build='set -e; user=$2; path=$3; jobs=$4; shift 4
  chroot "$root" useradd --create-home "$user"
  chroot "$root" install -d -o "$user" "$path"
  chroot "$root" runuser -u "$user" -- dpkg-source --extract /build/source/'"$name"'.dsc "$path/obuk-'"$version"'" >/dev/null
  chroot "$root" unshare --net runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="/home/$user" "$@" \
    sh -c "cd \"$path/obuk-'"$version"'\" && dpkg-buildpackage --unsigned-source --unsigned-changes -j$jobs"
  chroot "$root" sh -c "mkdir -p /build/results/$user && cd \"$path\" && mv *.dsc *.tar.xz *.changes *.buildinfo *.deb /build/results/$user/"'

echo "Building $name twice in a clean $suite chroot"
printf '%s\n' "$mirrors" | mmdebstrap --variant=buildd --architectures="$arch" --skip=essential/unlink \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' --setup-hook="$cache_in" \
  --customize-hook='mkdir -p "$1/build/source"' \
  --customize-hook="copy-in '$dsc' '$dir/source/$name.tar.xz' /build/source/" \
  --customize-hook='chroot "$1" sh -c "cd /build/source && apt-get build-dep --yes --quiet ./'"$name"'.dsc"' \
  --customize-hook="$cache_out" \
  --customize-hook='root=$1; set -- - builder /build/obuk '"$jobs"' TZ=UTC LANG=C.UTF-8; '"$build" \
  --customize-hook='root=$1; set -- - other-builder "/build/a much/longer path/than the first" '"$fewer"' TZ=Pacific/Kiritimati LC_ALL=C; umask 0002; '"$build" \
  --customize-hook="sync-out /build/results/builder '$dir/first'" \
  --customize-hook="sync-out /build/results/other-builder '$dir/second'" \
  "$suite" /dev/null -
echo "Built twice in $(elapsed)"

different=""
for deb in "$dir"/first/*.deb; do
  other="$dir/second/$(basename "$deb")"
  if ! cmp -s "$deb" "$other"; then
    different="$different $(basename "$deb")"
    if command -v diffoscope >/dev/null; then diffoscope --text - "$deb" "$other" | head -n 200 || true; fi
  fi
done
if [ -n "$different" ]; then
  echo "deb-build: the two builds differ in:$different" >&2
  exit 1
fi
echo "The two builds are bit-identical: $(cd "$dir/first" && sha256sum ./*.deb | sed 's/  \.\// /')"

changes="$dir/first/${name}_$arch.changes"
lintian --fail-on error,warning --info "$changes"
echo "lintian passes $(basename "$changes") and the files it lists"

unpacked=$(mktemp -d)
dpkg-deb --extract "$dir/first/${name}_$arch.deb" "$unpacked"
# Debian 12's C start files carry no branch-target marks, so no program linked with
# them can have control-flow protection: that one check is left out.
hardening-check --nocfprotection "$unpacked/usr/games/obuk-capture" "$unpacked/usr/games/obuk-makedata" \
  "$unpacked/usr/lib/games/obuk/obuk"
rm -rf "$unpacked"

echo "Running the autopkgtest in a clean $suite chroot"
printf '%s\n' "$mirrors" | mmdebstrap --variant=apt --architectures="$arch" --skip=essential/unlink \
  --include=autopkgtest,dpkg-dev \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' --setup-hook="$cache_in" \
  --customize-hook='mkdir -p "$1/build"' \
  --customize-hook="copy-in '$dsc' '$dir/source/$name.tar.xz' '$dir/first/${name}_$arch.deb' /build/" \
  --customize-hook='chroot "$1" autopkgtest --output-dir /build/autopkgtest-out /build/'"${name}_$arch.deb"' /build/'"$name"'.dsc -- null' \
  --customize-hook="$cache_out" \
  --customize-hook="sync-out /build/autopkgtest-out '$dir/autopkgtest'" \
  "$suite" /dev/null -
echo "The autopkgtest passes; all done in $(elapsed)"
