#!/bin/sh
# Measures how far the desktop's sync values lead or lag the sound: builds obuk-audiolag
# and runs it against a private PulseAudio server whose default sink is a null sink, so
# that SDL's pulseaudio driver plays into it and its monitor can be recorded.
# Usage: scripts/audiolag.sh [build-dir]    (packages: scripts/setup.sh latency)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target obuk-audiolag -j 4 >/dev/null
program=$(find "$build" -name obuk-audiolag -type f -perm -u+x | head -n 1)
[ -n "$program" ] || { echo "obuk-audiolag was not built: is libpulse-dev there?" >&2; exit 1; }

# A server of our own, in its own runtime folder: the measurement relies on how a null
# sink hands its blocks to the monitor, and leaves any desktop's sound alone.
dir=$(mktemp -d)
export XDG_RUNTIME_DIR="$dir" HOME="$dir" PULSE_SERVER="unix:$dir/pulse/native"
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --system=false --disallow-exit \
  --log-target=file:"$dir/pulse.log" \
  -L "module-null-sink sink_name=obuklag rate=48000" -L "module-native-protocol-unix"
stop() { pulseaudio --kill 2>/dev/null || true; rm -rf "$dir"; }
trap stop EXIT
i=0
until pactl info >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -lt 50 ] || { echo "the PulseAudio server did not start" >&2; exit 1; }
  sleep 0.1
done
SDL_AUDIODRIVER=pulseaudio "$program"
