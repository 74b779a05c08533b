#!/bin/bash
# The shell's 640x350 screens in terminals without images read as their text: in tmux (its
# pane read back with capture-pane) and in GNU screen (through a tmux pane), the name and password
# prompts, the notice and the menu's items; no question to the terminal leaks into tmux's pane
# title or onto a screen, nor onto a terminal that answers nothing.
# Usage: terminal_words_test.sh BIN_FOLDER
set -u
export LC_ALL=C.UTF-8

bin=$(cd "${1:?usage: terminal_words_test.sh BIN_FOLDER}" && pwd)
for tool in tmux screen script; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work=$(mktemp -d)
tmx() { tmux -S "$work/tmux" -f /dev/null "$@"; }
scr() { SCREENDIR="$work/screens" screen "$@"; }
trap 'tmx kill-server 2>/dev/null; scr -S words -X quit >/dev/null 2>&1; rm -rf "$work"' EXIT
unset TMUX STY KABINET_ADAPTER_FD
mkdir -m 700 "$work/screens"
source "$(dirname "$0")/polling.sh"
cd "$work"  # where the shell keeps its login record

note="Рисунок целиком покажут окно или терминал с картинками sixel."
fail() {
  echo "FAIL: $1"
  echo "--- the terminal shows:"
  shown
  echo "---"
  exit 1
}

# A settings file whose three passwords are all "гость".
settings=$work/settings.toml
for name in owner teacher other; do
  printf 'гость\n' | "$bin/kabinet-settings" --file "$settings" password $name >/dev/null 2>&1
done
"$bin/kabinet-settings" --file "$settings" set owner_name "Хозяин" &&
  "$bin/kabinet-settings" --file "$settings" set teacher_name "Учитель" &&
  "$bin/kabinet-settings" --file "$settings" set notice "Внимание" || fail "kabinet-settings cannot make the settings"
shell_command="env KABINET_SETTINGS=$settings KABINET_MONITOR=terminal LANG=C.UTF-8 LC_ALL=C.UTF-8 $bin/shell"

shows() { shown | grep -qF -- "$1"; }
# The turn through the shell's screens, typed with KEYS (a function: text, then "Enter").
walk_the_screens() {
  local where=$1
  wait_until 10 shows "Введите имя пользователя:" || fail "the name prompt does not read ($where)"
  shows "$note" && fail "a prompt of words alone has the note ($where)"
  keys "Петя" && wait_until 5 shows "Введите имя пользователя:Петя" || fail "the echo does not read ($where)"
  keys Enter
  wait_until 5 shows "Внимание" || fail "the notice does not read ($where)"
  wait_until 10 shows "Введите пороль:" || fail "the password prompt does not read ($where)"
  keys "гость" && wait_until 5 shows "Введите пороль:◙◙◙◙◙" || fail "the mask does not read ($where)"
  keys Enter
  for item in "Выберите программу:" "@ Магические квадраты @" "@ Игра в монетки @" "@ Съешь все! @"; do
    wait_until 10 shows "$item" || fail "the menu's \"$item\" does not read ($where)"
  done
  wait_until 2 shows "$note" || fail "the menu's frame is more than words, and no note says so ($where)"
  shows "Gi=" && fail "the graphics protocol's query is on the screen ($where)"
  return 0
}

# ---- tmux ----
tmx -u new-session -d -x 100 -y 30 -s words "env TERM=screen COLORTERM= $shell_command; sleep 60" ||
  fail "tmux cannot start a session"
shown() { tmx capture-pane -p -t words; }
keys() { if [[ $1 == Enter ]]; then tmx send-keys -t words Enter; else tmx send-keys -t words -l "$1"; fi; }
walk_the_screens tmux
[[ $(tmx display-message -p -t words '#{pane_title}') == *Gi=* ]] && fail "a query leaked into tmux's pane title"
tmx kill-server
echo "ok: the shell's screens read in tmux, its pane title untouched"

# ---- GNU screen ----
# Its hardcopy writes each character's low byte alone, not UTF-8: the session is read through a
# tmux pane attached to it instead.
printf 'defutf8 on\ndefencoding UTF-8\n' >"$work/screenrc"
scr -U -dmS words -c "$work/screenrc" sh -c "$shell_command; sleep 60" || fail "GNU screen cannot start a session"
tmx -u new-session -d -x 100 -y 30 -s viewer "env SCREENDIR=$work/screens LANG=C.UTF-8 screen -U -x words" ||
  fail "tmux cannot attach to the GNU screen session"
shown() { tmx capture-pane -p -t viewer; }
keys() { if [[ $1 == Enter ]]; then scr -S words -p 0 -X stuff $'\r'; else scr -S words -p 0 -X stuff "$1"; fi; }
walk_the_screens "GNU screen"
scr -S words -X quit
tmx kill-server 2>/dev/null
echo "ok: the shell's screens read in GNU screen"

# ---- A terminal that answers nothing: the questions wait out their time and none is shown ----
log=$work/silent.log
shown() { cat "$log"; }
(sleep 1.5; printf '\x03') | timeout 20 script -qfec "stty rows 30 cols 100; env TERM=xterm-256color $shell_command" "$log" >/dev/null 2>&1
shows "Введите имя пользователя:" || fail "the shell's prompt never came in a terminal that answers nothing"
grep -qF $'\x1b_G' "$log" && fail "a terminal not known to speak the graphics protocol was sent its query"
echo "ok: a terminal that answers nothing is asked only the device attributes"
