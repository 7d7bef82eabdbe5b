#!/bin/sh
# Builds the C libraries of the browser build, zlib, libpng and libxmp, for WebAssembly
# from Debian's own source packages, once per folder: a second run finds them and stops.
# Usage: scripts/web-deps.sh DEPS_DIR      (headers in DEPS_DIR/include, archives in DEPS_DIR/lib)
# Needs emscripten and dpkg-dev (scripts/setup.sh web) and deb-src entries for apt-get source.
set -e
deps=${1:?usage: scripts/web-deps.sh DEPS_DIR}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
stamp="$deps/built"
[ -f "$stamp" ] && exit 0

# emcc runs node, which needs Debian's acorn from /usr/share/nodejs.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
src="$deps/src"
rm -rf "$src" "$deps/include" "$deps/lib"
mkdir -p "$src" "$deps/include" "$deps/lib"
cd "$src"

# The release's own versions: an update suite may list a newer source that the mirror
# does not serve.
echo "web-deps: fetching the zlib, libpng1.6 and libxmp sources of $codename"
apt-get source -qq "zlib/$codename" "libpng1.6/$codename" "libxmp/$codename" >/dev/null 2>apt-source.log || {
  cat apt-source.log >&2
  echo "web-deps: apt-get source failed; scripts/setup.sh web adds the deb-src entries it needs" >&2
  exit 1
}

echo "web-deps: zlib"
cd "$src"/zlib-*/
emconfigure ./configure --static >configure.log 2>&1
emmake make -j "$jobs" libz.a >make.log 2>&1
cp libz.a "$deps/lib/"
cp zlib.h zconf.h "$deps/include/"

# libpng's own configuration header for a default build: no assembly, no configure run.
echo "web-deps: libpng"
cd "$src"/libpng1.6-*/
cp scripts/pnglibconf.h.prebuilt pnglibconf.h
for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite \
  pngwtran pngwutil; do
  echo "$f"
done | xargs -P "$jobs" -I{} emcc -O2 -I"$deps/include" -c {}.c -o {}.o
emar rcs libpng.a png.o pngerror.o pngget.o pngmem.o pngpread.o pngread.o pngrio.o pngrtran.o pngrutil.o \
  pngset.o pngtrans.o pngwio.o pngwrite.o pngwtran.o pngwutil.o
cp libpng.a "$deps/lib/"
cp png.h pngconf.h pnglibconf.h "$deps/include/"

# Without --host, configure would try to run its test programs. The page loads its modules
# from memory, uncompressed: no depackers, no ProWizard converters of other Amiga formats.
echo "web-deps: libxmp"
cd "$src"/libxmp-*/
emconfigure ./configure --host=wasm32-unknown-none --disable-shared --enable-static --disable-depackers \
  --disable-prowizard CFLAGS=-O2 >configure.log 2>&1
emmake make -j "$jobs" >make.log 2>&1
cp lib/libxmp.a "$deps/lib/"
# xmp.h includes <emscripten.h> inside its extern "C" block, which C++ cannot take: the
# header the show finds includes it first, and its guard keeps it out of there.
mkdir -p "$deps/include/libxmp"
cp include/xmp.h "$deps/include/libxmp/"
printf '#pragma once\n#include <emscripten.h>\n#include "libxmp/xmp.h"\n' >"$deps/include/xmp.h"

touch "$stamp"
echo "web-deps: built in $deps"
