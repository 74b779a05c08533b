#!/usr/bin/env bash
# Prints the figures of the 640x350 mode: a full-screen paint and a full-screen filled box as
# ratios to a plain memset of the plane in the same run, the real-clock pause of an animated
# title's glyph, the whole runs of magicsq (N = 19) and coins (one picture of 16 coins) in CPU
# time from start to end, as upper bounds of their pictures, and one move step of eatall.
# Usage: bench/graphics.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
"$bin/canvas_bench" --benchmark_min_time=1
"$bin/magicsq_bench"
"$bin/coins_bench"
"$bin/eatall_bench"
