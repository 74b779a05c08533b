#!/bin/bash
# kabinet-monitor record end to end: a session typed at the terminal (a detached tmux pane, tmux's
# keys) or at the window (Xvfb, xdotool's keys and pointer) becomes a script; its replays in a
# folder as the session started give the same snapshots byte for byte, the same files and the
# recorded last screen, and a replay that goes another way is told apart.
# Usage: record_test.sh BIN_FOLDER terminal|window
set -u
export LC_ALL=C.UTF-8  # tmux and xdotool type Cyrillic only in a UTF-8 locale

bin=${1:?usage: record_test.sh BIN_FOLDER terminal|window}
bin=$(cd "$bin" && pwd)
back_end=${2:?usage: record_test.sh BIN_FOLDER terminal|window}
top=$(cd "$(dirname "$0")/.." && pwd)
monitor_program=$bin/kabinet-monitor
[[ -x $monitor_program && -x $bin/shell && -x $bin/kabinet-settings ]] ||
  { echo "FAIL: no kabinet-monitor, shell and kabinet-settings in $bin"; exit 1; }
tools=(tmux)
[[ $back_end == window ]] && tools=(openbox xdotool wmctrl setxkbmap)
if [[ $back_end == window ]] && ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (tools/setup.sh installs it)"
  exit 77
fi
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh installs it)"; exit 1; }
done

source "$(dirname "$0")/x_desktop.sh"
work=$(mktemp -d)
recorder=-1
tmx() { tmux -S "$work/tmux" -f /dev/null "$@"; }
cleanup() {
  ((recorder > 0)) && kill "$recorder" 2>/dev/null
  [[ $back_end == terminal ]] && tmx kill-server 2>/dev/null
  stop_desktop
  rm -rf "$work"
}
trap cleanup EXIT
unset TMUX KABINET_ADAPTER_FD KABINET_MOUSE KABINET_MONITOR

fail() {
  echo "FAIL ($back_end): $1"
  echo "--- the recording:"
  cat "$work/session.script" 2>/dev/null
  echo "--- the messages:"
  cat "$work"/*.err 2>/dev/null
  echo "---"
  exit 1
}

settings=$work/settings.toml
"$top/tools/demo_settings.sh" "$bin" "$settings" || fail "no demo settings"
export KABINET_SETTINGS=$settings
mkdir "$work/recorded"
recording=$work/session.script
# A file of this user's in the way is taken over, its old words gone, and made the user's alone.
printf 'old words\n' >"$recording"
chmod 0644 "$recording"

status_known() { [[ -s $work/record.status ]]; }
recorded() { grep -qxF -- "$1" "$recording"; }

# ---- The session ----
if [[ $back_end == terminal ]]; then
  # The shell: a login with its password, the menu, magicsq launched from it and its square drawn;
  # the person ends the session there by ending the recorder (as a closed terminal would).
  tmx -u new-session -d -x 100 -y 30 -s record \
    "env TERM=xterm-256color LANG=C.UTF-8 KABINET_MONITOR=terminal sh -c 'echo \$\$ >\"$work/record.pid\"; exec \"$monitor_program\" record \
      \"$recording\" --dir \"$work/recorded\" -- \"$bin/shell\"' 2>'$work/record.err'; echo \$? >'$work/record.status'; \
      sleep 600" || fail "tmux cannot start a session"
  pane() { tmx capture-pane -p -t record; }
  shows() { pane | grep -qF -- "$1"; }
  wait_until 10 shows "Введите имя пользователя" || fail "the shell's login did not show in the terminal"
  recorder=$(cat "$work/record.pid")
  tmx send-keys -t record -l "Петя"
  tmx send-keys -t record Enter
  wait_until 5 recorded "key Enter" || fail "the name's Enter is not in the recording"
  sleep 1
  tmx send-keys -t record -l "гость"
  tmx send-keys -t record Enter
  # The menu drawn whole: the terminal's picture of it stays the same for half a second.
  menu_still() {
    local before
    before=$(pane)
    sleep 0.5
    [[ $before == *▀* && $before == "$(pane)" ]]
  }
  wait_until 5 menu_still || fail "the menu did not come after the password"
  tmx send-keys -t record Enter  # the menu's first game
  wait_until 10 shows "Введите длину стороны квадрата" || fail "magicsq did not start from the menu"
  tmx send-keys -t record -l 5
  tmx send-keys -t record Enter
  sleep 1
  kill -TERM "$recorder"
  wait_until 10 status_known || fail "the recorder did not end at SIGTERM"
  recorder=-1
  snap_after="type 5"
  replay_program=$bin/shell
else
  # The shell in a window: a login typed (with a password of Latin letters, which xdotool types
  # whole), the menu's last game chosen and launched with the pointer, a move in the game, the
  # window closed.
  printf 'guest\n' | "$bin/kabinet-settings" --file "$settings" password other >/dev/null || fail "no password set"
  start_desktop "$work" || fail "no desktop: Xvfb or openbox did not start"
  "$monitor_program" record "$recording" --dir "$work/recorded" -- "$bin/shell" 2>"$work/record.err" </dev/null &
  recorder=$!
  find_window "$recorder" || fail "no window of the recorder's monitor appeared and took the focus"
  title() { xdotool getwindowname "$window" 2>/dev/null; }
  # The window names the program recorded once it runs, and never a process of the recorder's own.
  named_shell() {
    local now=$(title)
    [[ $now != *kabinet-monitor* ]] || fail "the window's title \"$now\" names the recorder"
    [[ $now == "Kabinet - shell" ]]
  }
  wait_until 10 named_shell || fail "the window's title is \"$(title)\", not the shell's"
  xdotool type --delay 40 "Petya"
  xdotool key Return
  sleep 1
  xdotool type --delay 40 "guest"
  xdotool key Return
  # The last item, clicked until the menu takes the click (it draws itself first) and the game runs.
  eval "$(window_size)"
  launched() {
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT * 6 / 10)) click 1
    sleep 0.4
    [[ $(title) != "Kabinet - shell" ]]
  }
  wait_until 15 launched || fail "the menu's game did not start when clicked"
  sleep 1
  xdotool key Right
  sleep 0.5
  wmctrl -i -c "$window"
  wait_until 10 ended "$recorder" || fail "the recorder did not end when its window was closed"
  wait "$recorder"
  echo $? >"$work/record.status"
  recorder=-1
  snap_after="type g"
  replay_program=$bin/shell
fi

# ---- The recording ----
[[ $(cat "$work/record.status") == 0 ]] || fail "the recorder ended with status $(cat "$work/record.status")"
grep -qF "recording to $recording, mode 0600: it holds every key typed, passwords too" "$work/record.err" ||
  fail "the recorder did not say that the file holds every key"
[[ $(stat -c %a "$recording") == 600 ]] || fail "the recording's mode is $(stat -c %a "$recording"), not 600"
grep -q "old words" "$recording" && fail "the old file's words are still in the recording"
head -n 1 "$recording" | grep -qE '^clock [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}$' ||
  fail "the recording does not start with the clock"
tail -n 1 "$recording" | grep -qE '^expect-screen [0-9a-f]{16}$' || fail "the recording does not end with the screen's check"
grep -qE '^ticks [0-9]+$' "$recording" || fail "no ticks in the recording"
if [[ $back_end == terminal ]]; then
  for line in "type П" "type я" "type г" "type ь" "type 5" "key Enter"; do
    recorded "$line" || fail "\"$line\" is not in the recording"
  done
else
  for line in "type P" "type g" "key Enter" "key Right"; do recorded "$line" || fail "\"$line\" is not in the recording"; done
  grep -qE '^mouse [0-9]+ [0-9]+$' "$recording" || fail "no pointer's move in the recording"
  grep -qE '^(click left|press left)$' "$recording" || fail "no click in the recording"
fi

# ---- The replays ----
# A snapshot after the picture of the session's middle and one before its end, where the session was.
awk -v after="$snap_after" '
  /^expect-screen / { print "snap last" }
  { print }
  $0 == after && !done { getline; print; print "snap middle"; done = 1 }
' "$recording" >"$work/snapped.script"
replay() {  # NAME SCRIPT: in a folder of its own as the session started
  mkdir "$work/$1"
  (cd "$work/$1" && "$monitor_program" script "$2" --dir "$work/$1" -- "$replay_program" 2>"$work/$1.err")
}
for name in first second; do
  replay "$name" "$work/snapped.script" || fail "the $name replay ended with status $?"
  grep -qE ":[0-9]+: the screen is the recorded one$" "$work/$name.err" || fail "the $name replay did not find the recorded screen"
done
for snapshot in "$work"/first/{middle,last}.*; do
  [[ -s $snapshot ]] || fail "the replay wrote no snapshot $(basename "$snapshot")"
  cmp -s "$snapshot" "$work/second/$(basename "$snapshot")" || fail "the replays' $(basename "$snapshot") differ"
done
rm "$work"/first/{middle,last}.*
diff -r "$work/recorded" "$work/first" >/dev/null || fail "the replay's files are not the session's"
[[ $back_end == terminal && ! -s $work/recorded/REPORT.LOC ]] && fail "the login is not in the session's report log"

# A replay that goes another way: another key typed, and its last screen is not the recorded one.
sed "0,/^$snap_after\$/s//type 7/" "$recording" >"$work/other.script"
replay other "$work/other.script"
status=$?
((status == 70)) || fail "a replay whose last screen is not the recorded one ended with status $status, not 70"
grep -qE ":[0-9]+: the screen is not the recorded one: expect-screen [0-9a-f]{16} here$" "$work/other.err" ||
  fail "the replay that went another way did not say that its screen is not the recorded one"

# A recording never goes through a link, even to a file of this user's.
ln -s "$work/target" "$work/link.script"
printf 'kept\n' >"$work/target"
KABINET_MONITOR=terminal "$monitor_program" record "$work/link.script" -- "$bin/shell" 2>"$work/link.err" </dev/null >/dev/null
status=$?
((status == 70)) || fail "a recording to a link ended with status $status, not 70"
grep -qF "cannot record to $work/link.script" "$work/link.err" || fail "the recorder did not refuse the link"
[[ $(cat "$work/target") == kept ]] || fail "the recording went through a link"
echo "PASS ($back_end)"
