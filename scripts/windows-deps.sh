#!/bin/sh
# Builds the C libraries of the Windows build, SDL2, libpng and libxmp, as static
# libraries for x86_64-w64-mingw32 from Debian's own source packages, once per folder:
# a second run finds them and stops. zlib is Debian's libz-mingw-w64-dev.
# Usage: scripts/windows-deps.sh DEPS_DIR   (headers in DEPS_DIR/include, archives in DEPS_DIR/lib)
# Needs the MinGW-w64 compilers and dpkg-dev (scripts/setup.sh windows) and deb-src
# entries for apt-get source.
set -e
deps=${1:?usage: scripts/windows-deps.sh DEPS_DIR}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
stamp="$deps/built"
[ -f "$stamp" ] && exit 0

host=x86_64-w64-mingw32
# The -posix compilers: their C++ library has std::thread on winpthreads.
cc=$host-gcc-posix
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
src="$deps/src"
rm -rf "$src" "$deps/include" "$deps/lib"
mkdir -p "$src" "$deps/include" "$deps/lib"
cd "$src"

# The release's own versions: an update suite may list a newer source that the mirror
# does not serve.
echo "windows-deps: fetching the libsdl2, libpng1.6 and libxmp sources of $codename"
apt-get source -qq "libsdl2/$codename" "libpng1.6/$codename" "libxmp/$codename" >/dev/null 2>apt-source.log || {
  cat apt-source.log >&2
  echo "windows-deps: apt-get source failed; scripts/setup.sh windows adds the deb-src entries it needs" >&2
  exit 1
}

# SDL2 with its Windows drivers only (about 1.5 minutes on two cores).
echo "windows-deps: SDL2"
cd "$src"/libsdl2-*/
./configure --host=$host CC=$cc --prefix="$deps" --disable-shared --enable-static >configure.log 2>&1
make -j "$jobs" >make.log 2>&1
make install >install.log 2>&1

# libpng's own configuration header for a default build: no assembly, no configure run.
echo "windows-deps: libpng"
cd "$src"/libpng1.6-*/
cp scripts/pnglibconf.h.prebuilt pnglibconf.h
for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite \
  pngwtran pngwutil; do
  echo "$f"
done | xargs -P "$jobs" -I{} $cc -O2 -c {}.c -o {}.o
$host-ar rcs libpng.a png.o pngerror.o pngget.o pngmem.o pngpread.o pngread.o pngrio.o pngrtran.o pngrutil.o \
  pngset.o pngtrans.o pngwio.o pngwrite.o pngwtran.o pngwutil.o
cp libpng.a "$deps/lib/"
cp png.h pngconf.h pnglibconf.h "$deps/include/"

# The show loads its modules from memory, uncompressed: no depackers, no ProWizard
# converters of other Amiga formats.
echo "windows-deps: libxmp"
cd "$src"/libxmp-*/
./configure --host=$host CC=$cc --disable-shared --enable-static --disable-depackers --disable-prowizard \
  CFLAGS=-O2 >configure.log 2>&1
make -j "$jobs" >make.log 2>&1
cp lib/libxmp.a "$deps/lib/"
cp include/xmp.h "$deps/include/"

touch "$stamp"
echo "windows-deps: built in $deps"
