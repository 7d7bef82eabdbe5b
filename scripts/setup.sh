#!/bin/sh
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/setup.sh [run|test|video|package|deb|latency|web|windows]
set -e
# What building the programs needs; the tests and benchmarks add GoogleTest and Google
# Benchmark (every build but the package's has them).
programs="cmake make g++ pkg-config libsdl2-dev libx11-dev libxmp-dev zlib1g-dev libpng-dev"
packages="$programs libgtest-dev libgmock-dev libbenchmark-dev"
# The browser build: Emscripten, and dpkg-dev for the zlib, libpng and libxmp sources it
# compiles; its tests drive Chromium through Selenium.
web="emscripten dpkg-dev chromium chromium-driver python3-selenium"
# The Windows build: MinGW-w64 with its zlib, dpkg-dev for the SDL2, libpng and libxmp
# sources it compiles; its tests run under Wine (wine64 for 64-bit programs).
windows="mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine wine64 unzip"
if [ "$1" = "test" ]; then
  # Every test runs: the real-window test needs the X tools, the video tests ffmpeg,
  # the fuzz smoke run clang, the browser tests the web set and Firefox, their second
  # engine, the Windows tests the Windows set.
  packages="$packages xvfb xauth xdotool ffmpeg clang libclang-rt-14-dev $web firefox-esr $windows"
fi
if [ "$1" = "package" ]; then
  packages=$programs
fi
if [ "$1" = "test" ] || [ "$1" = "package" ]; then
  # The Debian package: its dependencies (dpkg-shlibdeps, file), its checkers, and man
  # for the manual pages; the source package's tests need dpkg-source and git.
  packages="$packages dpkg-dev file lintian desktop-file-utils appstream man-db git"
fi
if [ "$1" = "deb" ]; then
  # The source package, the clean chroot it is built in, its checkers, and diffoscope to
  # show how two builds differ if they ever do.
  packages="dpkg-dev git mmdebstrap lintian devscripts diffoscope-minimal"
fi
if [ "$1" = "video" ]; then
  packages="$packages ffmpeg"
fi
if [ "$1" = "latency" ]; then
  # scripts/audiolag.sh: a sound server with a null sink, and its client library.
  packages="$packages pulseaudio pulseaudio-utils libpulse-dev"
fi
if [ "$1" = "web" ]; then
  packages="$packages $web"
fi
if [ "$1" = "windows" ]; then
  packages="$packages $windows"
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
updated=""
# apt-get source needs deb-src entries for the suites the binary packages come from: made
# from this machine's own deb entries of its release (same URIs, suites, components and
# keys), so that a mirror, a proxy or a local archive of its own serves the sources too.
case "$1" in
  test|web|windows)
    if ! grep -rqs '^[[:space:]]*\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
      entries=$("$(dirname "$0")/apt-entries.sh" | awk -v codename="$codename" '{
        i = 2
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        s = $(i + 1)
        if (codename != "" && (s == codename || index(s, codename "-") == 1)) { $1 = "deb-src"; print }
      }')
      if [ -n "$entries" ]; then
        echo "Adding source entries (deb-src) beside this machine's deb entries, for apt-get source"
        printf '%s\n' "$entries" | $sudo tee /etc/apt/sources.list.d/obuk-sources.list >/dev/null
        $sudo apt-get update -qq || true
        updated=1
      else
        echo "No deb entry of this release to add source entries beside; apt-get source may fail" >&2
      fi
    fi
    ;;
esac
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
[ -n "$updated" ] || $sudo apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
