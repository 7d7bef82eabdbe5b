#!/bin/sh
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/setup.sh [run|test|video|package|latency|web]
set -e
packages="cmake make g++ pkg-config libsdl2-dev libx11-dev libxmp-dev zlib1g-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev"
if [ "$1" = "test" ]; then
  # Every test runs: the real-window test needs the X tools, the video tests ffmpeg,
  # the fuzz smoke run clang.
  packages="$packages xvfb xauth xdotool ffmpeg clang libclang-rt-14-dev"
fi
if [ "$1" = "test" ] || [ "$1" = "package" ]; then
  # The Debian package: its dependencies (dpkg-shlibdeps, file), its checkers, and man
  # for the manual pages.
  packages="$packages dpkg-dev file lintian desktop-file-utils appstream man-db"
fi
if [ "$1" = "video" ]; then
  packages="$packages ffmpeg"
fi
if [ "$1" = "latency" ]; then
  # scripts/audiolag.sh: a sound server with a null sink, and its client library.
  packages="$packages pulseaudio pulseaudio-utils libpulse-dev"
fi
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
