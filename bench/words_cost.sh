#!/usr/bin/env bash
# Prints what recording the picture's words costs draw_title and print in the 640x350 mode: each
# benchmark's CPU time with the runtime that records them beside the runtime that does not, in
# one run, and the ratio.
# Usage: bench/words_cost.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
# The least CPU time of each benchmark over three rounds of five repetitions, the two builds
# taking turns, so that a busy machine slows both alike and its noise only adds.
least() { sort -k1,1 -k2,2g "$1" | awk '$1 != last { print; last = $1 }'; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in 1 2 3; do
  for build in words_bench_unrecorded words_bench; do
    "$bin/$build" --benchmark_min_time=0.1 --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
      awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"$/ { gsub(/"/, "", $1); print $1, $4 }' >>"$work/$build"
  done
done
join <(least "$work/words_bench_unrecorded") <(least "$work/words_bench") |
  awk 'BEGIN { printf "%-18s %14s %14s %7s\n", "benchmark", "without (ns)", "with (ns)", "ratio" }
       { printf "%-18s %14.0f %14.0f %7.3f\n", $1, $2, $3, $3 / $2 }'
