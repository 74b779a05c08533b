#!/usr/bin/env bash
# Prints what the window monitor costs, beside what the window that presented through GL cost, in
# one run under Xvfb with openbox, for a 1280x960 window: its resident memory, its CPU while a
# prompt's cursor blinks in the focused window, while banner's marquee runs and while nothing
# changes (magicsq at its first prompt in the 640x350 mode), and the key to presented picture
# latency (bench/window_latency.sh, the median from xdotool's start). The GL window is built
# from its last commit in a temporary folder unless its bin folder is given.
# Usage: bench/window_costs.sh [BUILD_BIN_FOLDER [GL_BIN_FOLDER]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
gl_commit=0471ae1  # the last commit whose window presents through GL
seconds=10
source "$here/cpu_use.sh"
source "$here/../tests/x_desktop.sh"

work=$(mktemp -d)
program=-1
trap '((program > 0)) && kill "$program" 2>/dev/null; stop_desktop; rm -rf "$work"' EXIT

if (($# >= 2)); then
  gl_bin=$(cd "$2" && pwd)
else
  echo "building the GL window of $gl_commit ..." >&2
  mkdir "$work/gl"
  git -C "$here/.." archive "$gl_commit" | tar -x -C "$work/gl"
  cmake -S "$work/gl" -B "$work/gl/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/gl/build" -j 8 --target probe banner magicsq kabinet-monitor >/dev/null
  gl_bin=$work/gl/build/bin
fi

start_desktop "$work" || { echo "no desktop: Xvfb or openbox did not start" >&2; exit 1; }
unset KABINET_ADAPTER_FD KABINET_MOUSE
resident_mb() { awk '/^VmRSS:/ { printf "%.1f MB", $2 / 1024 }' "/proc/$1/status"; }
percent() { awk -v s="$1" -v t="$seconds" 'BEGIN { printf "%.2f %%", 100 * s / t }'; }

# Sets figures[NAME] for the window of the programs in BIN: memory, blink, marquee, rest.
declare -A figures
measure_window() {  # NAME BIN
  KABINET_MONITOR=window "$2/banner" </dev/null >/dev/null 2>"$work/errors" &
  program=$!
  find_window "$program" || { cat "$work/errors" >&2; echo "the window of banner did not appear" >&2; exit 1; }
  xdotool windowsize "$window" 1280 960
  sleep 1  # at the prompt, the window at its size
  figures[$1.memory]=$(resident_mb "$monitor")
  figures[$1.blink]=$(percent "$(measure "$monitor")")
  command_line "Kabinet costs nothing at rest"
  sleep 1
  figures[$1.marquee]=$(percent "$(measure "$monitor")")
  kill "$program"
  wait "$program" 2>/dev/null || true

  KABINET_MONITOR=window "$2/magicsq" </dev/null >/dev/null 2>"$work/errors" &
  program=$!
  find_window "$program" || { cat "$work/errors" >&2; echo "the window of magicsq did not appear" >&2; exit 1; }
  xdotool windowsize "$window" 1280 960
  sleep 1
  figures[$1.rest]=$(percent "$(measure "$monitor")")
  kill "$program"
  wait "$program" 2>/dev/null || true
  program=-1

  # The latency benchmark's own desktop; its medians in text and in the 640x350 mode, from
  # xdotool's start, and xdotool's own run (the key is with the X server some time before it
  # returns, so the picture may come before that).
  "$here/window_latency.sh" "$2" >"$work/latency"
  figures[$1.latency]=$(awk '/from xdotool.s start/ { printf "%s%s ms", sep, $5; sep = " / " }' "$work/latency")
  figures[$1.xdotool]=$(awk '/xdotool itself/ { printf "%s%s ms", sep, $4; sep = " / " }' "$work/latency")
}

measure_window gl "$gl_bin"
measure_window cpu "$bin"
row() { printf '%-52s %-20s %s\n' "$1" "${figures[gl.$2]}" "${figures[cpu.$2]}"; }
printf '%-52s %-20s %s\n' "the window monitor, 1280x960" "GL ($gl_commit)" "CPU (this build)"
row "resident memory at banner's prompt" memory
row "CPU, the cursor blinking in the focused window" blink
row "CPU, banner's marquee running" marquee
row "CPU, nothing changing (magicsq in the 640x350 mode)" rest
row "key to presented picture, median (text / 640x350)" latency
row "  of which xdotool's own run, median" xdotool
