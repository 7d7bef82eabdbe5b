#!/bin/sh
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/setup.sh [run|test]
set -e
packages="cmake make g++ pkg-config libsdl2-dev libxmp-dev zlib1g-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev"
if [ "$1" = "test" ]; then
  packages="$packages xvfb xauth xdotool clang libclang-rt-14-dev ffmpeg"
fi
if [ "$1" = "video" ]; then
  packages="$packages ffmpeg"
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
