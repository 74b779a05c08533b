#!/usr/bin/env bash
# Prints how long banner takes under the harness from its start to its first prompt: the
# median of 50 runs of a script that snaps the prompt and ends (so an upper bound).
# Usage: bench/first_prompt.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'snap prompt\n' > script
times=()
for _ in $(seq 50); do
  start=$(date +%s%N)
  "$bin/kabinet-monitor" script script -- "$bin/banner"
  times+=($(( ($(date +%s%N) - start) / 1000 )))
done
grep -q 'Введите сообщение :' prompt.txt || { echo "the prompt did not appear" >&2; exit 1; }
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 25p)
echo "banner's first prompt under the harness: ${median} µs (median of 50 whole runs, start to end)"
