# Shared by the scripts that build C libraries from Debian's own source packages into a
# folder of the build (web-deps.sh, windows-deps.sh, fuzz-deps.sh): sourced, not run.
# Each names itself in its messages ($name) and builds once per folder: a second run
# finds the stamp and stops.

# deps_start NAME DEPS_DIR: sets deps, stamp, jobs, codename and src, and leaves the
# script at once when the folder is built already; otherwise starts afresh in $src.
deps_start() {
  name=$1
  mkdir -p "$2"
  deps=$(cd "$2" && pwd)
  stamp="$deps/built"
  [ -f "$stamp" ] && exit 0
  jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  src="$deps/src"
  rm -rf "$src" "$deps/include" "$deps/lib"
  mkdir -p "$src" "$deps/include" "$deps/lib"
  cd "$src"
}

# deps_fetch SETUP_MODE PACKAGE...: the sources of this release's own versions (an update
# suite may list a newer source that the mirror does not serve), into $src.
deps_fetch() {
  mode=$1
  shift
  list=""
  for p in "$@"; do list="$list $p/$codename"; done
  cd "$src"
  # shellcheck disable=SC2086  # one word per package
  apt-get source -qq $list >/dev/null 2>apt-source.log || {
    cat apt-source.log >&2
    echo "$name: apt-get source failed; scripts/setup.sh $mode adds the deb-src entries it needs" >&2
    exit 1
  }
}

# deps_libpng CC AR [CFLAGS...]: libpng with its own configuration header for a default
# build (no assembly, no configure run), into $deps.
deps_libpng() {
  cc=$1
  ar=$2
  shift 2
  echo "$name: libpng"
  cd "$src"/libpng1.6-*/
  cp scripts/pnglibconf.h.prebuilt pnglibconf.h
  objects="png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite
    pngwtran pngwutil"
  # shellcheck disable=SC2086  # the flags are words of their own
  for f in $objects; do echo "$f"; done | xargs -P "$jobs" -I{} $cc -O2 "$@" -c {}.c -o {}.o
  # shellcheck disable=SC2046
  $ar rcs libpng.a $(for f in $objects; do echo "$f.o"; done)
  cp libpng.a "$deps/lib/"
  cp png.h pngconf.h pnglibconf.h "$deps/include/"
}

deps_done() {
  touch "$stamp"
  echo "$name: built in $deps"
}
