#!/bin/sh
# Runs every benchmark program of a build and prints one table of medians.
# Usage: scripts/bench.sh BUILD_DIR
set -e
build=${1:-build}
printf '%-48s %14s\n' "benchmark" "median"
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"?,/ { name=$1; gsub(/"/, "", name); sub(/_median$/, "", name);
                            printf "%-48s %11.1f %s\n", name, $4, $5 }'
done
