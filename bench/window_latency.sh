#!/usr/bin/env bash
# Prints the latency from a key injected into the window to the changed picture presented, under
# Xvfb: the probe waits for keys and prints each one; the monitor notes every frame it presents
# (KABINET_PRESENT_TRACE). Median and 95th percentile over 100 keys, in text mode and in the
# 640x350 mode, counted from xdotool's start (which includes its own start-up) and from its
# return (by then the key is with the X server).
# Usage: bench/window_latency.sh [BUILD_BIN_FOLDER]
set -euo pipefail
export LC_ALL=C  # a decimal point in EPOCHREALTIME
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
keys=100
source "$(dirname "$0")/../tests/x_desktop.sh"

work=$(mktemp -d)
probe=-1
trap '((probe > 0)) && kill "$probe" 2>/dev/null; stop_desktop; rm -rf "$work"' EXIT
start_desktop "$work" || { echo "no desktop: Xvfb or openbox did not start" >&2; exit 1; }
unset KABINET_ADAPTER_FD KABINET_MOUSE
trace=$work/presents
: >"$trace"
: >"$work/log"
KABINET_MONITOR=window KABINET_PRESENT_TRACE="$trace" PROBE_LOG="$work/log" "$bin/probe" \
  </dev/null >/dev/null 2>"$work/errors" &
probe=$!
find_window "$probe" || { cat "$work/errors" >&2; echo "the probe's window did not appear" >&2; exit 1; }

microseconds() { echo "${EPOCHREALTIME/./}"; }
logged() { (($(wc -l <"$work/log") >= $1)); }
# The time of the first frame presented after line FROM of the trace that shows another
# generation than GENERATION, or nothing yet.
first_change() { awk -v from="$1" -v seen="$2" 'NR > from && $2 != seen { print $1; exit }' "$trace"; }

percentile() {  # P VALUES...: the value below which P percent of them lie
  local p=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v p="$p" '{ v[NR] = $1 } END { i = int((NR * p + 99) / 100); print v[i < 1 ? 1 : i] }'
}
ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }

measure_keys() {  # WHAT
  local from_start=() from_return=() injecting=() i lines generation t0 t1 shown logged_before
  logged_before=$(wc -l <"$work/log")
  command_line "wait,$keys"
  for ((i = 0; i < keys; ++i)); do
    sleep 0.05  # the monitor at rest between keys
    lines=$(wc -l <"$trace")
    generation=$(tail -n 1 "$trace" | awk '{ print $2 }')
    t0=$(microseconds)
    xdotool key --delay 0 x
    t1=$(microseconds)
    shown=""
    for ((tries = 0; tries < 2000 && ${#shown} == 0; ++tries)); do
      shown=$(first_change "$lines" "$generation")
      [[ -n $shown ]] || sleep 0.001
    done
    [[ -n $shown ]] || { echo "key $i: no changed frame presented within seconds" >&2; exit 1; }
    from_start+=($((shown - t0)))
    from_return+=($((shown - t1)))
    injecting+=($((t1 - t0)))
    wait_until 5 logged $((logged_before + i + 1)) || { echo "key $i did not reach the probe" >&2; exit 1; }
  done
  echo "$1: key to changed picture presented, over $keys keys:"
  echo "  from xdotool's start:  median $(ms "$(percentile 50 "${from_start[@]}")"), 95th percentile $(ms "$(percentile 95 "${from_start[@]}")")"
  echo "  from xdotool's return: median $(ms "$(percentile 50 "${from_return[@]}")"), 95th percentile $(ms "$(percentile 95 "${from_return[@]}")")"
  echo "  (xdotool itself: median $(ms "$(percentile 50 "${injecting[@]}")"))"
}

measure_keys "text mode"
command_line bars
drawn() { grep -qx bars "$work/log"; }
wait_until 10 drawn || { echo "the probe did not draw its picture" >&2; exit 1; }
measure_keys "640x350 mode"
