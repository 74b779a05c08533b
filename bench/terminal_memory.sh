#!/usr/bin/env bash
# Prints the terminal monitor's resident memory in a real terminal (tmux, 100x30, 256 colours):
# under banner's text prompt, under coins' prompt in the 640x350 mode (the picture read back into
# characters), and after a paste of 5000 characters into banner's prompt (the backlog full).
# Usage: bench/terminal_memory.sh [BUILD_BIN_FOLDER]
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)

work=$(mktemp -d)
tmx() { tmux -S "$work/tmux" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# PROGRAM [KEYS]: the monitor's VmRSS in kB once the program has shown its prompt (and the keys
# were pasted), the monitor found as the program's child.
resident() {
  tmx new-session -d -x 100 -y 30 -s bench "env TERM=tmux-256color KABINET_MONITOR=terminal '$bin/$1'"
  local program monitor=
  program=$(tmx display-message -p -t bench '#{pane_pid}')
  for _ in $(seq 50); do
    monitor=$(ps -o pid= --ppid "$program" | tr -d ' ')
    [[ -n $monitor ]] && break
    sleep 0.1
  done
  sleep 0.5
  if [[ -n ${2:-} ]]; then
    tmx set-buffer -b keys "$2"
    tmx paste-buffer -p -b keys -t bench
    sleep 0.5
  fi
  awk '/^VmRSS/ { print $2 }' "/proc/$monitor/status"
  tmx kill-session -t bench
}

echo "terminal monitor resident: banner's prompt $(resident banner) kB," \
  "coins' prompt in the 640x350 mode $(resident coins) kB," \
  "after a paste of 5000 characters $(resident banner "$(printf 'x%.0s' {1..5000})") kB"
