#!/bin/sh
# Runs every benchmark program of a build and prints one table of medians (wall time).
# Usage: scripts/bench.sh BUILD_DIR
set -e
build=${1:-build}
printf '%-52s %12s\n' "benchmark" "median"
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_color=false 2>/dev/null |
    awk '$1 ~ /_median$/ { name = $1; sub(/_median$/, "", name); printf "%-52s %9s %s\n", name, $2, $3 }'
done
