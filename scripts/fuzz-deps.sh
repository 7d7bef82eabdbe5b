#!/bin/sh
# Builds libxmp for the fuzz build from Debian's own source package, with the fuzzer's
# coverage and AddressSanitizer, once per folder: a second run finds it and stops. The
# module fuzz target then sees into the player and its loaders (the system's libxmp
# would be a black box to it) and catches any read or write outside their buffers.
# UndefinedBehaviorSanitizer is left out: libxmp shifts negative values all over, which
# would stop every run at once.
# Usage: scripts/fuzz-deps.sh DEPS_DIR      (DEPS_DIR/lib/pkgconfig/libxmp.pc for pkg-config)
# Needs clang and deb-src entries for apt-get source (scripts/setup.sh test adds them).
set -e
. "$(dirname "$0")/deps-common.sh"
deps_start fuzz-deps "${1:?usage: scripts/fuzz-deps.sh DEPS_DIR}"
echo "fuzz-deps: fetching the libxmp source of $codename"
deps_fetch test libxmp
echo "fuzz-deps: libxmp with the fuzzer's instrumentation"
cd "$src"/libxmp-*/
CC=clang CFLAGS="-O1 -g -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer" \
  ./configure --prefix="$deps" --disable-shared --enable-static >configure.log 2>&1
make -j "$jobs" >make.log 2>&1
make install >install.log 2>&1
deps_done
