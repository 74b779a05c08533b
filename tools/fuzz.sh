#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s).
# Usage: tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
tools/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in draw_fuzz fields_fuzz file_lines_fuzz paint_fuzz script_language_fuzz terminal_input_fuzz; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target"
  "build-fuzz/bin/$target" -max_total_time="$seconds" -max_len=600 "$corpus" 2>&1 | tail -n 3
done
