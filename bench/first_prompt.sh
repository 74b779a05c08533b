#!/usr/bin/env bash
# Prints how long banner takes under the harness from its start to its first prompt: the median
# of 50 runs of a script that snaps the prompt and ends (so an upper bound); beside it, in the
# same runs, the bare monitor's start and end (its usage message) and an empty program's, which
# are the floor that loading the monitor puts under every harness run.
# Usage: bench/first_prompt.sh [BUILD_BIN_FOLDER]
set -euo pipefail
export LC_ALL=C  # a decimal point in EPOCHREALTIME
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'snap prompt\n' > script
microseconds() { echo "${EPOCHREALTIME/./}"; }
harness=() bare=() empty=()
for _ in $(seq 50); do
  start=$(microseconds)
  "$bin/kabinet-monitor" script script -- "$bin/banner"
  harness+=($(($(microseconds) - start)))
  start=$(microseconds)
  "$bin/kabinet-monitor" 2>/dev/null || true
  bare+=($(($(microseconds) - start)))
  start=$(microseconds)
  /bin/true
  empty+=($(($(microseconds) - start)))
done
grep -q 'Введите сообщение :' prompt.txt || { echo "the prompt did not appear" >&2; exit 1; }
median() { printf '%s\n' "$@" | sort -n | sed -n 25p; }
echo "banner's first prompt under the harness: $(median "${harness[@]}") µs (median of 50 whole runs, start to end)"
echo "the bare monitor's start and end: $(median "${bare[@]}") µs; an empty program's: $(median "${empty[@]}") µs"
