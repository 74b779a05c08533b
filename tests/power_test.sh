#!/bin/bash
# The machine's end from outside, in a real terminal (a detached tmux pane): a monitor killed
# under a waiting program, the program asked to terminate, the terminal hung up; and the same
# while the program has launched another that waits, or is killed with SIGKILL; and the launched
# program's interpreter killed, which ends that program alone. Each time the programs end within a second
# or two and no process of the machine is left behind.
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
  echo "--- tmux's sessions:"
  tmx list-sessions 2>&1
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

# A shell in a pane that runs the probe and then says how it ended, on the pane and in a file (a
# monitor that outlives its program may still wipe its screen). Sets shell, program, monitor.
start_probe() {
  rm -f "$work/status"
  # The server of a session just killed may still be on its way out: try again.
  wait_until 2 tmx -u new-session -d -x 100 -y 30 -s kabinet \
    "env KABINET_MONITOR=terminal PS1='shell> ' sh -c \"stty -g > '$work/modes'; '$probe'; echo status=\\\$? | tee '$work/status'; exec sh\"" ||
    fail "tmux cannot start a session"
  shell=$(tmx display-message -p -t kabinet '#{pane_pid}')
  wait_until 5 shows ">" || fail "the probe's prompt does not appear"
  program=$(pgrep -P "$shell" -x probe) || fail "no probe process under the pane's shell"
  monitor=$(pgrep -P "$program" -x kabinet-monitor) || fail "no monitor process under the probe"
}

# SIGTERM to the probe: it ends in order within a second, its monitor with it, status 0. The
# argument tells the case in the failures.
ends_in_order_on_sigterm() {
  kill -TERM "$program"
  wait_until 1 ended "$program" || fail "the probe did not end within a second of SIGTERM$1"
  wait_until 1 ended "$monitor" || fail "the monitor outlived the probe that ended on SIGTERM$1"
  wait_until 2 shows "status=0" || fail "the probe did not end with status 0 on SIGTERM$1"
}

# Every process under the given one, children first.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

all_ended() {
  local pid
  for pid in "$@"; do ended "$pid" || return 1; done
}

launched_probe_waits() {
  local pid
  for pid in $(descendants "$program"); do
    [[ $pid != "$monitor" && $(ps -o comm= -p "$pid") == probe ]] && child=$pid && return 0
  done
  return 1
}

# The probe launches another probe, which waits at its prompt. Sets child and launched (every
# process the launch started).
launch_probe() {
  tmx send-keys -t kabinet "run,probe" Enter
  wait_until 5 launched_probe_waits || fail "the launched probe does not start"
  launched=$(descendants "$program" | grep -vx "$monitor")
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
ends_in_order_on_sigterm ""
given_back "after SIGTERM"
tmx kill-session -t kabinet
echo "ok: SIGTERM ends the program in order and gives the terminal back"

# ---- The terminal hung up: program and monitor both end ----
start_probe
tmx kill-session -t kabinet
wait_until 1 ended "$program" || fail "the probe outlived its terminal by a second"
wait_until 1 ended "$monitor" || fail "the monitor outlived its terminal by a second"
echo "ok: a hung-up terminal ends program and monitor"

# ---- A launched program waits, and the machine is switched off: every program of it ends ----
for way in "SIGTERM to the launching program" "SIGTERM to the launched program" "the monitor killed"; do
  start_probe
  launch_probe
  case $way in
    "SIGTERM to the launching program") kill -TERM "$program" ;;
    "SIGTERM to the launched program") kill -TERM "$child" ;;
    "the monitor killed") kill -KILL "$monitor" ;;
  esac
  # shellcheck disable=SC2086  # one pid a word
  wait_until 2 all_ended $launched || fail "a launched process outlived the machine by two seconds ($way)"
  wait_until 2 ended "$program" || fail "the launching probe outlived the machine by two seconds ($way)"
  wait_until 2 ended "$monitor" || fail "the monitor outlived the machine by two seconds ($way)"
  wait_until 2 shows "status=0" || fail "the launching probe did not end with status 0 ($way)"
  given_back "$way"
  tmx kill-session -t kabinet
  echo "ok: $way ends the launched program and the one that launched it"
done

# ---- The interpreter of a launch killed under the program it runs: that program ends alone, as a
# crash does, the launcher goes on once it has gone, and SIGTERM from outside still switches off ----
start_probe
tmx send-keys -t kabinet "run,probe;true" Enter # not the interpreter's last command: it waits for the probe
wait_until 5 launched_probe_waits || fail "the launched probe does not start under its interpreter"
interpreter=$(ps -o ppid= -p "$child" | tr -d ' ')
[[ $(ps -o comm= -p "$interpreter") != probe ]] || fail "the launched probe runs under no interpreter"
kill -KILL "$interpreter"
wait_until 2 ended "$child" || fail "the launched probe outlived its killed interpreter by two seconds"
wait_until 2 shows "ran " || fail "the launching probe did not go on after its launch's interpreter was killed"
ended "$program" && fail "the machine went off with the launch's interpreter"
tmx send-keys -t kabinet "abc" Enter
wait_until 2 shows "length 3" || fail "the launching probe does not read its keys after the launch's interpreter was killed"
ends_in_order_on_sigterm " after its launch was lost"
given_back "after the launch's interpreter was killed"
tmx kill-session -t kabinet
echo "ok: a killed interpreter ends the program it runs alone, and SIGTERM still switches the machine off"

# ---- The launching program killed with SIGKILL: nothing of its machine outlives it ----
start_probe
launch_probe
kill -KILL "$program"
# shellcheck disable=SC2086  # one pid a word
wait_until 2 all_ended $launched || fail "a launched process outlived the program killed with SIGKILL by two seconds"
wait_until 2 ended "$monitor" || fail "the monitor outlived the program killed with SIGKILL by two seconds"
said_status() { [[ $(cat "$work/status" 2>/dev/null) == "status=$1" ]]; }
wait_until 5 said_status 137 || fail "the shell did not see the program killed"
given_back "after SIGKILL to the program"
tmx kill-session -t kabinet
echo "ok: SIGKILL to the launching program ends the launched one and the monitor, and the terminal is given back"

# ---- A launched command that is not on the machine: the power-off ends it all the same ----
start_probe
# In bursts the 16-key queue holds.
tmx send-keys -t kabinet "run,exec"
wait_until 5 shows "run,exec" || fail "the command line does not appear"
tmx send-keys -t kabinet " sleep 30"
wait_until 5 shows "sleep 30" || fail "the command line does not appear"
tmx send-keys -t kabinet Enter
launched_sleeps() { child=$(pgrep -P "$program" -x sleep); }
wait_until 5 launched_sleeps || fail "the launched command does not start"
kill -TERM "$program"
wait_until 2 ended "$child" || fail "the launched command outlived the machine by two seconds"
wait_until 2 ended "$program" || fail "the launching probe outlived the machine by two seconds"
wait_until 2 shows "status=0" || fail "the launching probe did not end with status 0 after its command"
tmx kill-session -t kabinet
echo "ok: a launched command that is not on the machine ends with it"
