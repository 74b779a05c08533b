#!/bin/bash
# The window apart from the other monitors: kabinet-monitor (the terminal and the harness) never
# loads SDL and kabinet-window does; a window that cannot open hands the machine to the terminal
# when the window was only the default choice, and ends with its reason when it was asked for.
# Usage: window_apart.sh BIN_FOLDER
set -u
bin=$(cd "${1:?usage: window_apart.sh BIN_FOLDER}" && pwd)
[[ -x $bin/probe && -x $bin/kabinet-monitor && -x $bin/kabinet-window ]] ||
  { echo "FAIL: no probe, kabinet-monitor and kabinet-window in $bin"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
source "$(dirname "$0")/polling.sh"

work=$(mktemp -d)
tmx() { tmux -S "$work/tmux" -f /dev/null "$@"; }  # a server of its own, its socket removed with $work
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT
unset TMUX KABINET_ADAPTER_FD KABINET_MONITOR WAYLAND_DISPLAY
fail() {
  echo "FAIL: $1"
  [[ -S $work/tmux ]] && { echo "--- the terminal shows:"; tmx capture-pane -p; }
  exit 1
}

ldd "$bin/kabinet-monitor" | grep -q 'libSDL2' && fail "kabinet-monitor links SDL: $(ldd "$bin/kabinet-monitor" | grep SDL)"
ldd "$bin/kabinet-window" | grep -q 'libSDL2' || fail "kabinet-window does not link SDL"
echo "ok: kabinet-monitor links no SDL ($(ldd "$bin/kabinet-monitor" | wc -l) libraries), kabinet-window does"

# A desktop that is named but not there (a display nobody serves), from a terminal.
no_display=:$((4000 + $$ % 1000))
log=$work/probe.log
tmx -u new-session -d -x 100 -y 30 \
  "exec env DISPLAY=$no_display PROBE_LOG='$log' TERM=screen LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin/probe' 2>'$work/errors'" ||
  fail "tmux cannot start a session"
shows_prompt() { tmx capture-pane -p | grep -qF ">"; }
wait_until 10 shows_prompt || fail "the probe's prompt does not appear in the terminal"
tmx send-keys "ready" Enter
logged() { grep -qx "length 5" "$log" 2>/dev/null; }
wait_until 5 logged || fail "the probe in the terminal did not get its line"
probe=$(tmx display-message -p '#{pane_pid}')
[[ $(ps -o args= --ppid "$probe") == *"kabinet-monitor terminal" ]] ||
  fail "the probe's monitor is \"$(ps -o args= --ppid "$probe")\", not the terminal's"
grep -q "cannot open a window" "$work/errors" || fail "the window did not say why it could not open: $(cat "$work/errors")"
tmx send-keys "quit" Enter
gone() { ended "$probe"; }
wait_until 5 gone || fail "the probe did not end"
echo "ok: with a display that is not there, the window hands the machine to the terminal"

DISPLAY=$no_display KABINET_MONITOR=window "$bin/probe" </dev/null >/dev/null 2>"$work/asked"
status=$?
((status != 0)) || fail "with the window asked for and no display the probe ended with status 0"
grep -q "cannot open a window" "$work/asked" || fail "the window asked for did not say why it could not open: $(cat "$work/asked")"
echo "ok: the window asked for and no display: status $status, and the reason"
