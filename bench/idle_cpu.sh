#!/usr/bin/env bash
# Prints the CPU seconds that banner (and the terminal monitor beside it) use in 10 wall
# seconds of waiting at the prompt: once in a real terminal (tmux), once with no monitor.
# Usage: bench/idle_cpu.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
seconds=10

source "$(dirname "$0")/cpu_use.sh"

socket="kabinet-bench-$$"
tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 "$bin/banner"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
# The pane's process is banner itself; its monitor is its child.
program=$(tmux -L "$socket" display-message -p '#{pane_pid}')
for _ in $(seq 50); do
  monitor=$(ps -o pid= --ppid "$program" | tr -d ' ' | head -n 1)
  [ -n "$monitor" ] && break
  sleep 0.1
done
read -r program_cpu monitor_cpu <<<"$(measure "$program" "$monitor")"
echo "in a terminal: banner ${program_cpu} s, monitor ${monitor_cpu} s of CPU per ${seconds} s at the prompt"
tmux -L "$socket" kill-server

KABINET_MONITOR=none "$bin/banner" </dev/null >/dev/null &
headless=$!
sleep 0.2
read -r headless_cpu <<<"$(measure "$headless")"
kill "$headless"
echo "with no monitor: banner ${headless_cpu} s of CPU per ${seconds} s at the prompt"
