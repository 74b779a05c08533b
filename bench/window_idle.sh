#!/usr/bin/env bash
# Prints what the window monitor costs while nothing changes, under Xvfb with openbox: the CPU
# seconds of the monitor (all its threads, the GL renderer's included) per 10 wall seconds, and
# the resident memory of the program and of the monitor. Once for magicsq at its first prompt
# in the 640x350 mode (nothing blinks), once for banner at its prompt in text mode (the
# hardware cursor blinks).
# Usage: bench/window_idle.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
seconds=10

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb=$!
read -r -u "$display_fd" number
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 0.5

# Nanoseconds all threads of a process have run on a CPU.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {print sum}'; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

measure() {  # PROGRAM: starts it with the window, waits, prints the figures, closes the window
  KABINET_MONITOR=window "$bin/$1" </dev/null >/dev/null 2>&1 &
  local program=$! monitor=""
  for _ in $(seq 100); do
    monitor=$(pgrep -P "$program" -f "kabinet-monitor window" || true)
    [ -n "$monitor" ] && break
    sleep 0.1
  done
  sleep 2  # the window is up and the program at its prompt
  local before after
  before=$(cpu_ns "$monitor")
  sleep "$seconds"
  after=$(cpu_ns "$monitor")
  awk -v a="$after" -v b="$before" -v s="$seconds" -v name="$1" -v p="$(rss_kb "$program")" -v m="$(rss_kb "$monitor")" \
    'BEGIN { printf "%s: monitor %.3f s of CPU per %d s; resident %d kB program, %d kB monitor\n", name, (a - b) / 1e9, s, p, m }'
  kill "$program"
  wait "$program" 2>/dev/null || true
}

measure magicsq
measure banner
