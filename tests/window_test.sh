#!/bin/bash
# The window monitor end to end: the probe in a window on a virtual X display (Xvfb) with a small
# window manager (openbox, which carries out fullscreen), typed at and moved over with xdotool,
# photographed with xwd. What the probe prints is read from its log (PROBE_LOG).
# Usage: window_test.sh BIN_FOLDER
set -u
export LC_ALL=C.UTF-8  # xdotool types Cyrillic only in a UTF-8 locale

bin=${1:?usage: window_test.sh BIN_FOLDER}
bin=$(cd "$bin" && pwd)
probe=$bin/probe
picture=$bin/window_picture
[[ -x $probe && -x $picture && -x $bin/kabinet-monitor && -x $bin/adapter_picture ]] ||
  { echo "FAIL: no probe, window_picture, adapter_picture and kabinet-monitor in $bin"; exit 1; }
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (tools/setup.sh installs it)"
  exit 77
fi
for tool in openbox xdotool wmctrl xwd setxkbmap xclip; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh installs it)"; exit 1; }
done

tests=$(cd "$(dirname "$0")" && pwd)
source "$tests/x_desktop.sh"
work=$(mktemp -d)
probe_pid=-1
clipboard_pid=-1
keep_work=0
cleanup() {
  local pid
  for pid in "$probe_pid" "$monitor" "$clipboard_pid"; do ((pid > 0)) && kill "$pid" 2>/dev/null; done
  stop_desktop
  ((keep_work)) || rm -rf "$work"
}
trap cleanup EXIT
unset KABINET_ADAPTER_FD KABINET_MOUSE

run=none log=/dev/null
fail() {
  echo "FAIL ($run): $1"
  keep_work=1
  if [[ -n ${DISPLAY:-} ]] && xwd -root -silent >"$work/failure.xwd" 2>/dev/null; then
    echo "--- the screen at the failure: $work/failure.xwd"
  fi
  echo "--- the probe's log:"
  cat "$log" 2>/dev/null
  echo "--- the probe and its monitor:"
  ps -o pid,stat,wchan:24,args -p "$probe_pid,$monitor" 2>/dev/null
  if ((${#desktop_pids[@]} > 1)) && ended "${desktop_pids[1]}"; then
    echo "--- the window manager has ended:"
    cat "$work/openbox.out"
  fi
  echo "--- the probe's and the monitor's messages:"
  cat "$work/$run.err" 2>/dev/null
  echo "---"
  exit 1
}

start_desktop "$work" || fail "no desktop: Xvfb or openbox did not start"

# ---- One probe in a window at a time ----
lines_seen=0

start_probe() {  # NAME [VARIABLE=VALUE...]: the probe in a window, focused, at its prompt
  run=$1
  shift
  log=$work/$run.log
  lines_seen=0
  : >"$log"
  env "$@" KABINET_MONITOR=window PROBE_LOG="$log" "$probe" </dev/null >"$work/$run.out" 2>"$work/$run.err" &
  probe_pid=$!
  find_window "$probe_pid" || fail "no window of the probe's monitor appeared and took the focus"
  command_line ready
  expect_line "length 5"
}

# Sets line to the probe's next printed line, which must come within five seconds.
next_line() {  # WHAT IS EXPECTED
  local next=$((lines_seen + 1))
  has_line() { (($(wc -l <"$log") >= next)); }
  wait_until 5 has_line || fail "expected $1 as line $next of the log, the probe printed nothing more"
  line=$(sed -n "${next}p" "$log")
  lines_seen=$next
}

expect_line() {  # LINE
  next_line "\"$1\""
  [[ $line == "$1" ]] || fail "expected \"$1\" as line $lines_seen of the log, found \"$line\""
}

# The probe, and the monitor beside it, end; nothing of them is left but zombies.
expect_end() {  # WHY
  local started=$(date +%s%N) status
  wait_until 10 ended "$probe_pid" || fail "the probe did not end after $1"
  wait "$probe_pid"
  status=$?
  wait_until 10 ended "$monitor" || fail "the monitor did not end after $1"
  ((status == 0)) || fail "the probe ended with status $status after $1"
  echo "   ($1: the probe ended after $((($(date +%s%N) - started) / 1000000)) ms)"
  probe_pid=-1 monitor=-1
}

has_size() {  # WIDTH HEIGHT
  local WIDTH HEIGHT
  eval "$(window_size)"
  [[ ${WIDTH:-} == "$1" && ${HEIGHT:-} == "$2" ]]
}

# Checks screenshots of the window with window_picture until one shows the probe's picture, bars
# or blocks (the window presents a new size a little after it has it), with the driver's arrow at the canvas
# pixel POINTER_X, POINTER_Y when given; sets left, top, width and height to the picture's place
# in the window. Without a pointer it first finds the window's place on the screen (window_x and
# window_y), moving the host's pointer.
left=0 top=0 width=0 height=0 window_x=0 window_y=0
check_picture() {  # bars|blocks WHAT [POINTER_X POINTER_Y]
  local WIDTH HEIGHT shot=$work/$run-$2.xwd result tries=50
  eval "$(window_size)"
  (($# == 2)) && window_origin
  while :; do
    xwd -root -silent >"$shot" || fail "xwd could not take a screenshot"
    result=$("$picture" "$1" "$shot" "$window_x" "$window_y" "$WIDTH" "$HEIGHT" "${@:3}") && break
    ((--tries > 0)) || { echo "$result"; fail "the $2 picture (${WIDTH}x$HEIGHT window, screenshot $shot) is not the probe's"; }
    sleep 0.1
  done
  read -r _ left top width height <<<"$result"
  rm -f "$shot"
}

# A run-time error ends the program started in the window as $run (NAME), with the error's number
# as its status, and then its monitor; the report is printed where the program was started.
# Standard error is a file here, which nobody reads: the report stays in the window until a key.
expect_error_report() {  # NAME ERROR
  reported() { "$bin/adapter_picture" "$probe_pid" text 2>/dev/null | head -n 25 | grep -q "^A run-time error ended the program:"; }
  wait_until 10 reported || fail "the window does not tell $1's run-time error"
  xdotool key space
  wait_until 10 ended "$probe_pid" || fail "the run-time error did not end $1"
  wait "$probe_pid"
  local status=$?
  ((status == $2)) || fail "$1 ended with status $status after a run-time error $2"
  wait_until 10 ended "$monitor" || fail "the monitor did not end after $1's run-time error"
  probe_pid=-1 monitor=-1
  grep -q "^$1: Error $2  at pgm-ctr:" "$work/$run.err" || fail "$1's error report was not printed where it was started"
}

# ---- The picture, fullscreen, the keys ----
start_probe window
has_size 1280 960 || fail "the first window is $(window_size), not the largest multiple of 640x480 that fits (1280x960)"
title=$(xdotool getwindowname "$window")
[[ $title == *probe* ]] || fail "the window's title \"$title\" does not name the program"

command_line blocks
expect_line blocks
check_picture blocks "text mode"
command_line bars
expect_line bars
check_picture bars window
((width == 1280 && height == 960)) || fail "the picture is ${width}x$height in the 1280x960 window, not the whole window"
echo "ok: the first window 1280x960, titled \"$title\"; the text mode and the 640x350 picture scaled back show the drawn colours"

# Alt+Enter and F11 toggle fullscreen and back to the size before, and never reach the program.
command_line wait
xdotool key alt+Return
wait_until 10 has_size 1600 1200 || fail "Alt+Enter did not make the window fullscreen: $(window_size)"
check_picture bars fullscreen
xdotool key alt+Return
wait_until 10 has_size 1280 960 || fail "Alt+Enter again did not bring back the 1280x960 window: $(window_size)"
xdotool key F11
wait_until 10 has_size 1600 1200 || fail "F11 did not make the window fullscreen: $(window_size)"
xdotool key F11
wait_until 10 has_size 1280 960 || fail "F11 again did not bring back the 1280x960 window: $(window_size)"
xdotool windowsize "$window" 320 240
wait_until 10 has_size 640 480 || fail "a window made 320x240 is $(window_size), not its smallest size, 640x480"
xdotool windowsize "$window" 1400 1000
wait_until 10 has_size 1400 1000 || fail "the window could not be made 1400x1000: $(window_size)"
check_picture bars letterboxed
xdotool key alt+Return
wait_until 10 has_size 1600 1200 || fail "Alt+Enter did not make the 1400x1000 window fullscreen: $(window_size)"
xdotool key alt+Return
wait_until 10 has_size 1400 1000 || fail "Alt+Enter again did not bring back the 1400x1000 window: $(window_size)"
xdotool key x
expect_line "key 120 -1"
echo "ok: Alt+Enter and F11 toggle fullscreen and back to the size before, unseen by the program; the window is at least 640x480; a 1400x1000 window letterboxes a ${width}x$height picture"

# Each key arrives once, as its key text.
key_table=(
  "a:key 97 -1" "z:key 122 -1" "shift+a:key 65 -1" "1:key 49 -1" "0:key 48 -1" "space:key 32 -1"
  "Return:key 13 -1" "Escape:key 27 -1" "BackSpace:key 8 -1" "Tab:key 9 -1" "shift+Tab:key 0 15"
  "Up:key 0 72" "Down:key 0 80" "Left:key 0 75" "Right:key 0 77"
  "Home:key 0 71" "End:key 0 79" "Prior:key 0 73" "Next:key 0 81" "Insert:key 0 82" "Delete:key 0 83"
  "F1:key 0 59" "F2:key 0 60" "F10:key 0 68" "F12:key 0 134" "alt+x:key 0 45"
)
command_line "wait,${#key_table[@]}"
for entry in "${key_table[@]}"; do
  xdotool key "${entry%%:*}"
  expect_line "${entry#*:}"
done
command_line "end"
expect_line "length 3"
echo "ok: ${#key_table[@]} keys, each arriving once as its key text"

# Keys that reach the program together, because its window was held up while they were typed,
# wait for the program instead of overflowing the queue's 16 places.
held_line=0123456789abcdefghijklmnopqrstuvwxyz
kill -STOP "$monitor"
command_line "$held_line"
kill -CONT "$monitor"
expect_line "length ${#held_line}"
echo "ok: a line of ${#held_line} keys typed while the window was held up arrives whole"

# ---- The mouse, through the letterboxed picture of the 1400x1000 window ----
# The host's pointer over the centre of the canvas pixel (X, Y), and where the host's pointer is.
pointer_to() {
  xdotool mousemove --window "$window" $((left + (2 * $1 + 1) * width / 1280)) $((top + (2 * $2 + 1) * height / 700))
}
host_pointer_at() {  # X Y: the host's pointer is over that canvas pixel, give or take one
  local X Y SCREEN WINDOW x y
  eval "$(xdotool getmouselocation --shell)"
  x=$(((X - window_x - left) * 640 / width))
  y=$(((Y - window_y - top) * 350 / height))
  ((x >= $1 - 1 && x <= $1 + 1 && y >= $2 - 1 && y <= $2 + 1))
}
mouse() { command_line "mouse,$1"; expect_line "$2"; }

mouse 0 "mouse -1 3 0 0"
mouse 3 "mouse 3 0 320 175"
wait_until 5 host_pointer_at 320 175 || fail "after a reset the host's pointer is not at the centre of the picture"
pointer_to 100 50
mouse 3 "mouse 3 0 100 50"
pointer_to 639 0
mouse 3 "mouse 3 0 639 0"
mouse 7,0,400,200 "mouse 7 0 400 200"
mouse 8,0,100,250 "mouse 8 0 100 250"
mouse 3 "mouse 3 0 400 100"
wait_until 5 host_pointer_at 400 100 || fail "the host's pointer did not follow the limits to 400,100"
pointer_to 10 10
mouse 3 "mouse 3 0 200 100"
pointer_to 600 340
mouse 3 "mouse 3 0 400 250"
pointer_to 300 200
mouse 3 "mouse 3 0 300 200"
mouse 4,0,250,150 "mouse 4 0 250 150"
mouse 3 "mouse 3 0 250 150"
wait_until 5 host_pointer_at 250 150 || fail "the host's pointer did not follow the program's placing to 250,150"
mouse 4,0,10,10 "mouse 4 0 10 10"
mouse 3 "mouse 3 0 200 100"
pointer_to 300 200
xdotool mousedown 1
mouse 3 "mouse 3 1 300 200"
xdotool mouseup 1
mouse 3 "mouse 3 0 300 200"
xdotool mousedown 3
mouse 3 "mouse 3 2 300 200"
xdotool mouseup 3
mouse 3 "mouse 3 0 300 200"
xdotool mousedown 2
mouse 3 "mouse 3 4 300 200"
xdotool mouseup 2
mouse 3 "mouse 3 0 300 200"
# A click whose press and release arrive together (a touchpad's tap): the next read of the buttons
# sees the press, once. The line is typed first, so that the read follows the click.
for tap in 1 2 3 4 5 6 7 8 9 10; do
  button=$((tap % 2 ? 1 : 3)) bits=$((tap % 2 ? 1 : 2))
  xdotool type --delay 20 "mouse,3"
  xdotool click "$button"
  xdotool key Return
  expect_line "mouse 3 $bits 300 200"
  mouse 3 "mouse 3 0 300 200"
done
echo "ok: the pointer follows the host's through the letterboxed picture, within the limits; the host's follows the program's; buttons, and ten clicks of press and release at once each seen once"

# The arrow is drawn over the picture where the pointer is, never into the program's pixels.
command_line bars
expect_line bars
mouse 1 "mouse 1 0 0 0"
check_picture bars "pointer shown" 300 200
pointer_to 350 220
check_picture bars "pointer moved" 350 220
mouse 2 "mouse 2 0 0 0"
check_picture bars "pointer hidden"
command_line point,350,220
expect_line "point 8"
echo "ok: the arrow drawn over the picture at the pointer, following it, and gone when hidden; the pixels under it kept"

# The keyboard queue holds about 16 keys; keys typed at a program that has left it full for a
# second are dropped.
command_line delay,5
xdotool type --delay 5 "$(printf 'k%.0s' {1..16})"
sleep 2
xdotool type --delay 5 "$(printf 'k%.0s' {1..24})"
next_line "the ticks of the delay"
[[ $line == ticks\ * ]] || fail "expected the ticks of the delay, found \"$line\""
xdotool key Return
next_line "the length of the line typed during the delay"
[[ $line =~ ^length\ (1[4-6])$ ]] || fail "of 40 keys typed into a full queue the line kept \"$line\", not 14 to 16 keys"
echo "ok: 40 keys typed while the program does not read: the queue keeps ${line#length } of them"

# A key held down repeats as the host repeats it, and stops when released.
xdotool keydown k
sleep 1.5
xdotool keyup k
xdotool key Return
next_line "the length of the line of a key held down"
[[ $line =~ ^length\ ([0-9]+)$ ]] && ((BASH_REMATCH[1] > 1)) || fail "a key held down for 1.5 s gave \"$line\", not repeats"
held=${line#length }
command_line x
expect_line "length 1"
echo "ok: a key held for 1.5 s repeats ($held keys) and stops when released"

# ---- Pasting: the desktop's clipboard typed, as the queue has room ----
# xclip holds the selection in the foreground until it is ended. (The text read back has lost
# its last line end.)
selection_holds() { [[ $(xclip -o -selection "$1" 2>/dev/null) == "${2%$'\n'}" ]]; }
hold_selection() {  # clipboard|primary TEXT
  ((clipboard_pid > 0)) && kill "$clipboard_pid" 2>/dev/null
  printf '%s' "$2" | xclip -quiet -selection "$1" >/dev/null 2>&1 &
  clipboard_pid=$!
  wait_until 5 selection_holds "$1" "$2" || fail "xclip did not take the $1 selection"
}
line44=$(printf 'p%.0s' {1..44})
hold_selection clipboard "$line44"$'\n'
xdotool key shift+Insert
expect_line "length 44"
hold_selection clipboard $'ab\r\nМир\u20ac\tok\n'
xdotool key shift+Insert
expect_line "length 2"
expect_line "length 6"
command_line x
expect_line "length 1"
echo "ok: Shift+Insert types a line of 44 characters whole; CR LF is one Enter; Cyrillic and a tab arrive, a character without a code is left out"

# ---- Closing the window, the program in a long pause ----
command_line delay,100
wmctrl -i -c "$window"
expect_end "closing the window"
echo "ok: closing the window ends the program in its pause, and the monitor"

# ---- Ctrl-Break on its keys, in any layout; Cyrillic under the Russian layout ----
start_probe pause
command_line wait
xdotool key ctrl+Pause
expect_end "Ctrl+Pause"
start_probe scroll_lock
xdotool key ctrl+Scroll_Lock
expect_end "Ctrl+ScrollLock"
echo "ok: Ctrl+Pause in a key poll and Ctrl+ScrollLock at the prompt end the program"

start_probe russian
command_line wait,8
xdotool key x
expect_line "key 120 -1"  # the probe polls for keys before the layout changes
setxkbmap ru
xdotool type --delay 50 "абпряАё"
for code in 160 161 175 224 239 128 241; do expect_line "key $code -1"; done
xdotool key alt+Return
wait_until 10 has_size 1600 1200 || fail "Alt+Enter under the Russian layout did not make the window fullscreen: $(window_size)"
xdotool key alt+Return
wait_until 10 has_size 1280 960 || fail "Alt+Enter under the Russian layout did not bring back the window: $(window_size)"
# Ctrl+Shift+C (on the key that is C in the US layout) copies the screen's text, and types nothing.
command_line "Съешь ёж"
expect_line "length 8"
xdotool key ctrl+shift+Cyrillic_es
copied() { [[ $(xclip -o -selection clipboard 2>/dev/null) == *$'\n> Съешь ёж\nlength 8\n>' ]]; }
wait_until 5 copied || fail "Ctrl+Shift+C copied \"$(xclip -o -selection clipboard 2>/dev/null | tail -n 3)\", not the screen's last lines"
# A letter of the layout: xdotool types one the layout lacks on a key it maps for the moment, which
# a loaded desktop may read before the window has the new map.
command_line ж
expect_line "length 1"
xdotool key ctrl+Cyrillic_es  # the key that is C in the US layout
expect_end "Ctrl+C under the Russian layout"
setxkbmap us
echo "ok: Cyrillic typed under the Russian layout arrives in code page 866; Alt+Enter toggles there too; Ctrl+Shift+C there copies the screen's text and Ctrl+C ends the program"

# ---- No mouse driver ----
start_probe no_mouse KABINET_MOUSE=none
mouse 0 "mouse 0 0 0 0"
xdotool mousemove --window "$window" 100 100
mouse 3 "mouse 3 0 0 0"
hold_selection primary $'wxyz\n'
xdotool click 2
expect_line "length 4"
command_line quit
expect_end "quit"
echo "ok: with KABINET_MOUSE=none the driver reports no mouse and the middle button types the primary selection; the program's end closes the window"

# ---- A run-time error report outlives the window: its text goes where the program was started ----
start_probe error
command_line "delay,-1"
expect_error_report probe 5

# coins fails in the 640x350 mode: the report, gone with the picture, is printed all the same.
run=coins_error
env KABINET_MONITOR=window "$bin/coins" </dev/null >"$work/coins_error.out" 2>"$work/coins_error.err" &
probe_pid=$!
find_window "$probe_pid" || fail "no window of coins' monitor appeared and took the focus"
sleep 0.5
xdotool type --delay 20 -- "-1" && xdotool key Return
expect_error_report coins 9
echo "ok: a run-time error report, from either mode, is printed where the program was started when its window closes"

# ---- The shell's menu clicked through the letterboxed, scaled picture: a click on item 2 moves
# the highlight there, a second one launches coins, whose name the title then shows ----
run=shell log=/dev/null
settings=$work/settings.toml
for text in "owner_name Хозяин" "teacher_name Учитель"; do
  "$bin/kabinet-settings" --file "$settings" set $text >/dev/null || fail "kabinet-settings set $text"
done
for account in owner teacher other; do
  echo gost | "$bin/kabinet-settings" --file "$settings" password "$account" >/dev/null || fail "kabinet-settings password"
done
mkdir -p "$work/shell_home"
(cd "$work" && exec env KABINET_SETTINGS="$settings" KABINET_MONITOR=window HOME="$work/shell_home" \
  COMSPEC="$tests/programs/logging_interpreter.sh" "$bin/shell" </dev/null >"$work/shell.out" 2>"$work/shell.err") &
probe_pid=$!
find_window "$probe_pid" || fail "no window of the shell's monitor appeared and took the focus"
xdotool type --delay 20 "Petya" && xdotool key Return && xdotool type --delay 20 "gost" && xdotool key Return
# At the menu any other key launches the item highlighted: the screenshot keys launch nothing.
sleep 1
xdotool key Print ctrl+F5
menu_shots() { (($(compgen -G "$work/shell_home/Pictures/Kabinet/shell-*-1280x960.png" | wc -l) == 2)); }
wait_until 5 menu_shots || fail "Print Screen and Ctrl+F5 at the shell's menu did not save two pictures"
sleep 1
[[ -s $work/launched ]] && fail "Print Screen or Ctrl+F5 at the shell's menu launched $(cat "$work/launched")"
# The canvas pixel (300, 170), item 2's band, in the 1280x960 window: x 2 times, y 960/350 times.
xdotool mousemove --window "$window" 600 466
launched() { grep -q COINS.EXE "$work/launched" 2>/dev/null; }
for ((tries = 0; tries < 40 && !$(launched && echo 1 || echo 0); tries++)); do
  xdotool mousedown 1 && sleep 0.15 && xdotool mouseup 1 && sleep 0.5
done
launched || fail "clicks on the menu's item 2 did not launch coins"
coins_titled() { local title=$(xdotool getwindowname "$window"); [[ ${title,,} == *coins* ]]; }
wait_until 10 coins_titled || fail "the window's title \"$(xdotool getwindowname "$window")\" does not name coins"
xdotool type --delay 20 1 && xdotool key Return Escape
shell_titled() { [[ $(xdotool getwindowname "$window") == *shell* ]]; }
wait_until 10 shell_titled || fail "the title does not name the shell again after coins"
wmctrl -i -c "$window"
expect_end "the shell's window was closed"
echo "ok: the screenshot keys at the shell's menu save its picture and launch nothing; the shell's menu item clicked in the window launches coins, named in the title; closing the window ends the shell"

# ---- Print Screen and Ctrl+F5 save the machine's picture and never reach the program ----
home=$work/home
mkdir -p "$home/config"
printf 'XDG_PICTURES_DIR="$HOME/Bilder"\n' >"$home/config/user-dirs.dirs"
start_probe screenshot HOME="$home" XDG_CONFIG_HOME="$home/config"
command_line bars
expect_line bars
command_line wait
shots() { compgen -G "$home/Bilder/Kabinet/probe-*-1280x960.png" | wc -l; }
has_shots() { (($(shots) == $1)); }
xdotool key Print
wait_until 5 has_shots 1 || fail "Print Screen saved no picture in $home/Bilder/Kabinet"
noticed() { [[ $(xdotool getwindowname "$window") == *saved\ probe-* ]]; }
wait_until 5 noticed || fail "the title \"$(xdotool getwindowname "$window")\" does not say the picture was saved"
xdotool key ctrl+F5
wait_until 5 has_shots 2 || fail "Ctrl+F5 saved no second picture beside the first"
xdotool key x
expect_line "key 120 -1"
renamed() { [[ $(xdotool getwindowname "$window") == "Kabinet - probe" ]]; }
wait_until 5 renamed || fail "two seconds after, the title \"$(xdotool getwindowname "$window")\" does not name the program again"
printf 'type ready\nkey Enter\ntype bars\nkey Enter\ntype wait\nkey Enter\nsnap %s/snapshot\n' "$work" >"$work/screenshot.script"
"$bin/kabinet-monitor" script "$work/screenshot.script" -- "$probe" >/dev/null 2>>"$work/$run.err" ||
  fail "the harness could not take the snapshot to compare with"
for enlarged in "$home"/Bilder/Kabinet/probe-*-1280x960.png; do
  shot=${enlarged%-1280x960.png}.png
  "$tests/indexed_png.py" same "$shot" "$work/snapshot.png" || fail "the screenshot $shot is not the harness's snapshot"
  "$tests/indexed_png.py" enlarged "$enlarged" "$shot" || fail "$enlarged is not $shot's pixels enlarged"
done
command_line quit
expect_end "quit"
echo "ok: Print Screen and Ctrl+F5 save the harness's picture with its 4:3 shape and an enlarged copy, named in the title for two seconds, and never reach the program"

# ---- A monitor that dies ----
start_probe killed
kill -9 "$monitor"
expect_end "the monitor was killed"
echo "ok: a killed monitor ends the program"
