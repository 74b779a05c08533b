#!/usr/bin/env bash
# Prints the wall time of one whole turn at the shell under the harness, in virtual time: the
# login, magicsq, coins and eatall from the menu, and the farewell with its ten seconds; the
# median of 10 runs.
# Usage: bench/whole_turn.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
tools=$(cd "$(dirname "$0")/../tools" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
"$tools/demo_settings.sh" "$bin" settings.toml
{ echo 'clock 2001-03-05 09:07:03.20'; cat "$tools/demo_login.script" -; } >turn <<'SCRIPT'
# magicsq: a square of side 7, then a key
key Enter
idle
type 7
key Enter
key Enter
idle
# coins: three coins, all eight pictures and the last key
key Down
idle
key Enter
idle
type 3
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
idle
# eatall: a few moves, Esc, a name for the table, a key
key Down
idle
key Enter
idle
key Right
key Right
key Down
key Esc
idle
type Петя
key Enter
idle
key Enter
idle
# the farewell and its ten seconds
key Esc
exit
SCRIPT
times=()
for _ in $(seq 10); do
  rm -f REPORT.LOC SCORIES.DAT
  start=$(date +%s%N)
  KABINET_SETTINGS=settings.toml "$bin/kabinet-monitor" script turn -- "$bin/shell"
  times+=($((($(date +%s%N) - start) / 1000000)))
done
[[ -s SCORIES.DAT && -s REPORT.LOC ]] || { echo "the turn did not reach the score table and the log" >&2; exit 1; }
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
echo "a whole turn with the three games under the harness: ${median} ms wall (median of 10)"
