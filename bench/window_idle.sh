#!/usr/bin/env bash
# Prints what a window costs while nothing changes, under Xvfb with openbox: the CPU seconds of
# the program and of the window monitor (all their threads, the GL renderer's included) per 10
# wall seconds, and the resident memory of both. Once for magicsq at its first prompt in the
# 640x350 mode (nothing blinks), and for banner at its prompt in text mode: with the keyboard,
# where the hardware cursor blinks, and behind another window, where it stays shown.
# Usage: bench/window_idle.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
seconds=10
source "$(dirname "$0")/cpu_use.sh"
source "$(dirname "$0")/../tests/x_desktop.sh"

work=$(mktemp -d)
program=-1
trap '((program > 0)) && kill "$program" 2>/dev/null; stop_desktop; rm -rf "$work"' EXIT
start_desktop "$work" || { echo "no desktop: Xvfb or openbox did not start" >&2; exit 1; }
unset KABINET_ADAPTER_FD KABINET_MOUSE
resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

at_rest() {  # PROGRAM [behind]: starts it in a window, prints the figures at its prompt, ends it
  KABINET_MONITOR=window "$bin/$1" </dev/null >/dev/null 2>"$work/errors" &
  program=$!
  find_window "$program" || { cat "$work/errors" >&2; echo "the window of $1 did not appear" >&2; exit 1; }
  local other=-1
  if [[ ${2:-} == behind ]]; then
    xlogo 2>/dev/null &
    other=$!
    local other_window=""
    other_shown() { other_window=$(xdotool search --onlyvisible --pid "$other" 2>/dev/null | tail -n 1) && [[ -n $other_window ]]; }
    wait_until 10 other_shown && xdotool windowactivate "$other_window" 2>/dev/null
  fi
  sleep 1  # the program reaches its prompt
  local program_cpu monitor_cpu
  read -r program_cpu monitor_cpu <<<"$(measure "$program" "$monitor")"
  ((other > 0)) && kill "$other"
  echo "$1${2:+ ($2 another window)}: program ${program_cpu} s, monitor ${monitor_cpu} s of CPU per ${seconds} s;" \
    "resident $(resident_kb "$program") kB program, $(resident_kb "$monitor") kB monitor"
  kill "$program"
  wait "$program" 2>/dev/null || true
  program=-1
}

at_rest magicsq
at_rest banner
at_rest banner behind
