#!/bin/sh
# Builds the C libraries of the Windows build, SDL2, libpng and libxmp, as static
# libraries for x86_64-w64-mingw32 from Debian's own source packages, once per folder:
# a second run finds them and stops. zlib is Debian's libz-mingw-w64-dev.
# Usage: scripts/windows-deps.sh DEPS_DIR   (headers in DEPS_DIR/include, archives in DEPS_DIR/lib)
# Needs the MinGW-w64 compilers and dpkg-dev (scripts/setup.sh windows) and deb-src
# entries for apt-get source.
set -e
. "$(dirname "$0")/deps-common.sh"
deps_start windows-deps "${1:?usage: scripts/windows-deps.sh DEPS_DIR}"

host=x86_64-w64-mingw32
# The -posix compilers: their C++ library has std::thread on winpthreads.
cc=$host-gcc-posix

echo "windows-deps: fetching the libsdl2, libpng1.6 and libxmp sources of $codename"
deps_fetch windows libsdl2 libpng1.6 libxmp

# SDL2 with its Windows drivers only (about 1.5 minutes on two cores).
echo "windows-deps: SDL2"
cd "$src"/libsdl2-*/
./configure --host=$host CC=$cc --prefix="$deps" --disable-shared --enable-static >configure.log 2>&1
make -j "$jobs" >make.log 2>&1
make install >install.log 2>&1

deps_libpng $cc $host-ar

# The show loads its modules from memory, uncompressed: no depackers, no ProWizard
# converters of other Amiga formats.
echo "windows-deps: libxmp"
cd "$src"/libxmp-*/
./configure --host=$host CC=$cc --disable-shared --enable-static --disable-depackers --disable-prowizard \
  CFLAGS=-O2 >configure.log 2>&1
make -j "$jobs" >make.log 2>&1
cp lib/libxmp.a "$deps/lib/"
cp include/xmp.h "$deps/include/"

deps_done
