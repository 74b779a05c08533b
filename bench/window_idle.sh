#!/usr/bin/env bash
# Prints what a window costs while nothing changes, under Xvfb: the CPU seconds that the probe and
# the window monitor use in 10 wall seconds at the probe's prompt, in text mode (the cursor
# blinks) and in the 640x350 mode (nothing moves), and the resident memory of both.
# Usage: bench/window_idle.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
seconds=10
source "$(dirname "$0")/cpu_use.sh"
source "$(dirname "$0")/../tests/x_desktop.sh"

work=$(mktemp -d)
probe=-1
trap '((probe > 0)) && kill "$probe" 2>/dev/null; stop_desktop; rm -rf "$work"' EXIT
start_desktop "$work" || { echo "no desktop: Xvfb or openbox did not start" >&2; exit 1; }
unset KABINET_ADAPTER_FD KABINET_MOUSE
KABINET_MONITOR=window PROBE_LOG="$work/log" "$bin/probe" </dev/null >/dev/null 2>"$work/errors" &
probe=$!
find_window "$probe" || { cat "$work/errors" >&2; echo "the probe's window did not appear" >&2; exit 1; }
resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

sleep 1
read -r probe_cpu monitor_cpu <<<"$(measure "$probe" "$monitor")"
echo "text mode, at the prompt: probe ${probe_cpu} s, monitor ${monitor_cpu} s of CPU per ${seconds} s"

command_line bars
drawn() { grep -qx bars "$work/log" 2>/dev/null; }
wait_until 10 drawn || { echo "the probe did not draw its picture" >&2; exit 1; }
sleep 1
read -r probe_cpu monitor_cpu <<<"$(measure "$probe" "$monitor")"
echo "640x350 mode, at the prompt: probe ${probe_cpu} s, monitor ${monitor_cpu} s of CPU per ${seconds} s"
echo "resident memory: probe $(resident_kb "$probe") kB, monitor $(resident_kb "$monitor") kB"
