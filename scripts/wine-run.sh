#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of its own (made on first use), with
# a quiet stderr and no sound servers: the Windows build's tests run through this.
# Usage: scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT]...
set -e
prefix=${1:?usage: scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT]...}
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winealsa.drv,winepulse.drv=d" WINEARCH=win64
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Tests start at once in parallel: one makes the prefix (about 11 s), the others wait.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    # Without Mono and Gecko, which Wine would offer to download in a dialog.
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=d" wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  exec 9>&-
fi
exec wine "$@"
