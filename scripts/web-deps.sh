#!/bin/sh
# Builds the C libraries of the browser build, zlib, libpng and libxmp, for WebAssembly
# from Debian's own source packages, once per folder: a second run finds them and stops.
# Usage: scripts/web-deps.sh DEPS_DIR      (headers in DEPS_DIR/include, archives in DEPS_DIR/lib)
# Needs emscripten and dpkg-dev (scripts/setup.sh web) and deb-src entries for apt-get source.
set -e
. "$(dirname "$0")/deps-common.sh"
deps_start web-deps "${1:?usage: scripts/web-deps.sh DEPS_DIR}"

# emcc runs node, which needs Debian's acorn from /usr/share/nodejs.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "web-deps: fetching the zlib, libpng1.6 and libxmp sources of $codename"
deps_fetch web zlib libpng1.6 libxmp

echo "web-deps: zlib"
cd "$src"/zlib-*/
emconfigure ./configure --static >configure.log 2>&1
emmake make -j "$jobs" libz.a >make.log 2>&1
cp libz.a "$deps/lib/"
cp zlib.h zconf.h "$deps/include/"

deps_libpng emcc emar -I"$deps/include"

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

deps_done
