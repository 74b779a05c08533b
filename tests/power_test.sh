#!/bin/bash
# The machine's end from outside, in a real terminal (a detached tmux pane): a monitor killed
# under a waiting program, the program asked to terminate, the terminal hung up. Each time the
# program ends within a second and no process of the machine is left behind.
# Usage: power_test.sh BIN_FOLDER
set -u
export LC_ALL=C.UTF-8

bin=${1:?usage: power_test.sh BIN_FOLDER}
probe=$(cd "$bin" && pwd)/probe
[[ -x $probe ]] || { echo "FAIL: no probe program in $bin"; exit 1; }

work=$(mktemp -d)
tmx() { tmux -S "$work/tmux" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT
unset TMUX KABINET_ADAPTER_FD
source "$(dirname "$0")/polling.sh"

fail() {
  echo "FAIL: $1"
  echo "--- the terminal shows:"
  tmx capture-pane -p -t kabinet 2>/dev/null
  echo "---"
  exit 1
}

shows() { tmx capture-pane -p -t kabinet | grep -qF -- "$1"; }

file_exists() { [[ -s $1 ]]; }

# The terminal as the shell had it: the main screen, the cursor shown, the same modes.
given_back() {
  [[ $(tmx display-message -p -t kabinet '#{alternate_on}#{cursor_flag}') == 01 ]] ||
    fail "the terminal was left on the alternate screen or without its cursor ($1)"
  rm -f "$work/modes_after"
  tmx send-keys -t kabinet "stty -g > '$work/modes_after'" Enter
  wait_until 5 file_exists "$work/modes_after" || fail "the shell did not record the terminal's modes ($1)"
  cmp -s "$work/modes" "$work/modes_after" || fail "the terminal's modes were not given back ($1)"
}

# A shell in a pane that runs the probe and then says how it ended. Sets shell, program, monitor.
start_probe() {
  tmx -u new-session -d -x 100 -y 30 -s kabinet \
    "env KABINET_MONITOR=terminal PS1='shell> ' sh -c \"stty -g > '$work/modes'; '$probe'; echo status=\\\$?; exec sh\"" ||
    fail "tmux cannot start a session"
  shell=$(tmx display-message -p -t kabinet '#{pane_pid}')
  wait_until 5 shows ">" || fail "the probe's prompt does not appear"
  program=$(pgrep -P "$shell" -x probe) || fail "no probe process under the pane's shell"
  monitor=$(pgrep -P "$program" -x kabinet-monitor) || fail "no monitor process under the probe"
}

# ---- The monitor killed: nobody feeds the keyboard, so the waiting program ends ----
start_probe
tmx send-keys -t kabinet "wait" Enter
sleep 0.1
kill -KILL "$monitor"
wait_until 1 ended "$program" || fail "the probe still waits for a key a second after its monitor was killed"
wait_until 2 shows "status=0" || fail "the probe did not end with status 0 after its monitor was killed"
given_back "after its monitor was killed"
tmx kill-session -t kabinet
echo "ok: a killed monitor ends the waiting program, and the terminal is given back"

# ---- Asked to terminate: the program ends in order and the terminal is given back ----
start_probe
kill -TERM "$program"
wait_until 1 ended "$program" || fail "the probe did not end within a second of SIGTERM"
wait_until 1 ended "$monitor" || fail "the monitor outlived the probe that ended on SIGTERM"
wait_until 2 shows "status=0" || fail "the probe did not end with status 0 on SIGTERM"
given_back "after SIGTERM"
tmx kill-session -t kabinet
echo "ok: SIGTERM ends the program in order and gives the terminal back"

# ---- The terminal hung up: program and monitor both end ----
start_probe
tmx kill-session -t kabinet
wait_until 1 ended "$program" || fail "the probe outlived its terminal by a second"
wait_until 1 ended "$monitor" || fail "the monitor outlived its terminal by a second"
echo "ok: a hung-up terminal ends program and monitor"
