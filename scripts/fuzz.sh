#!/bin/sh
# Runs every libFuzzer program of a fuzz build for SECONDS each, each with its own
# corpus folder under BUILD_DIR (kept between runs), and fails when any of them
# finds a crash, a sanitizer report or a hang.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
set -u
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
found=0
failed=""
for fuzzer in "$build"/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  found=1
  name=$(basename "$fuzzer")
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$build/fuzz-logs"
  # Targets that know seed inputs write them into the corpus at start-up.
  OBUK_FUZZ_SEED_DIR="$corpus" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}" \
    "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  units=$(ls "$corpus" | wc -l)
  if [ $status -eq 0 ]; then
    printf '%-24s ok      %s runs, corpus of %s\n' "$name" "${runs:-?}" "$units"
  else
    printf '%-24s FAILED  status %s, see %s and %s\n' "$name" "$status" "$log" "$artifacts"
    grep -m 5 -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | sed 's/^/    /'
    failed="$failed $name"
  fi
done
if [ $found -eq 0 ]; then
  echo "no fuzzers in $build/fuzz (build the target 'fuzzers' with -DOBUK_FUZZ=ON and clang)" >&2
  exit 1
fi
if [ -n "$failed" ]; then
  echo "fuzzing found problems in:$failed" >&2
  exit 1
fi
