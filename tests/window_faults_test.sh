#!/bin/bash
# Faults told where the person is looking: started from a desktop with standard error in a file
# nobody reads (as a desktop launcher keeps it), the shell's settings fault and a program's run-time
# error report stay in the window, read here from the machine's text cells, until a key or the
# window's close, and go to standard error as well. And the classroom's turns (--again) in one
# window until its close.
# Usage: window_faults_test.sh BIN_FOLDER
set -u
export LC_ALL=C.UTF-8
bin=$(cd "${1:?usage: window_faults_test.sh BIN_FOLDER}" && pwd)
for program in shell probe kabinet-monitor kabinet-window kabinet-settings adapter_picture; do
  [[ -x $bin/$program ]] || { echo "FAIL: no $program in $bin"; exit 1; }
done
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (tools/setup.sh installs it)"
  exit 77
fi
for tool in openbox xdotool wmctrl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh installs it)"; exit 1; }
done

source "$(dirname "$0")/x_desktop.sh"
work=$(mktemp -d)
pid=-1
cleanup() {
  ((pid > 0)) && kill "$pid" 2>/dev/null
  stop_desktop
  rm -rf "$work"
}
trap cleanup EXIT
unset KABINET_ADAPTER_FD KABINET_MONITOR KABINET_MOUSE WAYLAND_DISPLAY

run=none
fail() {
  echo "FAIL ($run): $1"
  echo "--- the screen:"
  "$bin/adapter_picture" "$pid" text 2>&1 | head -n 25
  echo "--- standard error:"
  cat "$work/$run.err" 2>/dev/null
  exit 1
}

start_desktop "$work" || fail "no desktop: Xvfb or openbox did not start"

start() {  # NAME PROGRAM [VARIABLE=VALUE...] [--OPTION...]: the program on the desktop, its window focused
  run=$1
  local program=$2 setting settings=() options=()
  shift 2
  for setting; do
    if [[ $setting == --* ]]; then options+=("$setting"); else settings+=("$setting"); fi
  done
  (cd "$work" && exec env "${settings[@]}" "$bin/$program" "${options[@]}" </dev/null >"$work/$run.out" 2>"$work/$run.err") &
  pid=$!
  find_window "$pid" || fail "no window of $program's monitor appeared and took the focus"
}

screen_says() {  # LINE: a whole row of the screen, its trailing blanks aside
  local line=${1%"${1##*[! ]}"}
  "$bin/adapter_picture" "$pid" text 2>/dev/null | head -n 25 | sed 's/ *$//' | grep -qxF -- "$line"
}

expect_on_screen() {  # LINE...: each a whole row of the screen, within five seconds
  local line
  for line in "$@"; do
    wait_until 5 screen_says "$line" || fail "the screen does not show \"$line\""
  done
  sleep 0.5
  ended "$pid" && fail "the program ended while its fault was on the screen"
}

expect_end() {  # STATUS WHY
  wait_until 10 ended "$pid" || fail "the program did not end after $2"
  wait "$pid"
  local status=$?
  ((status == $1)) || fail "the program ended with status $status, not $1, after $2"
  wait_until 10 ended "$monitor" || fail "the monitor did not end after $2"
  pid=-1
}

# ---- A settings fault: in the window until a key, then on standard error ----
printf 'owner_name = "Хоз' >"$work/truncated.toml"
for ending in key close; do
  start "settings_$ending" shell KABINET_SETTINGS=truncated.toml
  grep -q "^shell: truncated.toml" "$work/$run.err" || fail "standard error does not tell the fault"
  fault=$(sed -n 's/^shell: //p' "$work/$run.err")
  expect_on_screen "Ошибка в настройках оболочки:" "A fault in the shell's settings:" "${fault:0:80}" \
    "Нажмите любую клавишу." "Press any key."
  if [[ $ending == key ]]; then xdotool key Return; else wmctrl -i -c "$window"; fi
  expect_end 78 "a $ending"
done
echo "ok: a settings fault stays in the window until a key or the window's close, and is on standard error"

# ---- A run-time error report: in the window until a key, then on standard error ----
start report probe PROBE_LOG=/dev/null
sleep 0.5
xdotool type --delay 20 "delay,-1" && xdotool key Return
wait_until 5 screen_says "A run-time error ended the program:" || fail "the screen does not tell the run-time error"
report=$("$bin/adapter_picture" "$pid" text | head -n 25 | sed -n '4p')
[[ $report == "probe: Error 5  at pgm-ctr:"* ]] || fail "the screen's report is \"$report\""
expect_on_screen "Программа остановлена ошибкой:" "Press any key."
grep -q "^probe: Error 5  at pgm-ctr:" "$work/$run.err" && fail "the report reached standard error before the window closed"
xdotool key space
expect_end 5 "a key"
grep -q "^probe: Error 5  at pgm-ctr:" "$work/$run.err" || fail "the report is not on standard error"
echo "ok: a run-time error report stays in the window until a key, and is on standard error"

# ---- The classroom's turns: the name prompt again after each turn, until the window's close ----
settings=$work/settings.toml
printf 'key\nchalk\nguest\n' | "$bin/kabinet-settings" --file "$settings" init >/dev/null || fail "kabinet-settings init"
start again shell --again KABINET_SETTINGS="$settings"
# Each turn's login record says its name prompt took the name; the screen is the harness tests'.
for name in Petya Vasya Kolya; do
  sleep 0.5  # the turn's start, to its name prompt
  xdotool type --delay 20 "$name" && xdotool key Return
  recorded() { grep -q "^$name " "$work/REPORT.LOC" 2>/dev/null; }
  wait_until 5 recorded || fail "$name's turn wrote no login record"
  sleep 1  # the notices and the welcome, on to the password's prompt
  xdotool key Escape
done
wmctrl -i -c "$window"
expect_end 0 "the window's close"
(($(wc -l <"$work/REPORT.LOC") == 3)) || fail "REPORT.LOC holds $(wc -l <"$work/REPORT.LOC") records, not the three turns'"
echo "ok: --again gives each of three turns the name prompt in the same window; closing it ends them"
