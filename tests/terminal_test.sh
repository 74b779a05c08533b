#!/bin/bash
# The terminal monitor end to end: banner and the probe run by a shell in a real terminal (a
# detached tmux pane), typed at with tmux's keys and read back from its screen, its colours
# included.
# Usage: terminal_test.sh BIN_FOLDER
set -u
export LC_ALL=C.UTF-8  # ${line:i:n} below counts characters, not bytes

bin=${1:?usage: terminal_test.sh BIN_FOLDER}
banner=$(cd "$bin" && pwd)/banner
probe=$(cd "$bin" && pwd)/probe
coins=$(cd "$bin" && pwd)/coins
[[ -x $banner && -x $probe && -x $coins ]] || { echo "FAIL: no banner, probe and coins programs in $bin"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

work=$(mktemp -d)
tmx() { tmux -S "$work/tmux" -f /dev/null "$@"; }  # a server of its own, its socket removed with $work
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT
unset TMUX KABINET_ADAPTER_FD
source "$(dirname "$0")/polling.sh"

pane=none
screen() { tmx capture-pane -p -t "$pane"; }
pane_line() { tmx capture-pane -p -t "$pane" | sed -n "$1p"; }
pane_state() { tmx display-message -p -t "$pane" "$1"; }

fail() {
  echo "FAIL: $1"
  echo "--- the terminal shows:"
  screen
  echo "---"
  exit 1
}

shows() { screen | grep -qF -- "$1"; }
# The probe's prompt on the monitor's screen (raw mode is taken before it), not the shell's "shell>".
probe_prompt() { state_is '#{alternate_on}' 1 && shows ">"; }
line_is() { [[ $(pane_line "$1") == "$2" ]]; }
state_is() { [[ $(pane_state "$1") == "$2" ]]; }
file_exists() { [[ -s $1 ]]; }

# NAME WIDTH HEIGHT [NAME=VALUE...]: a session of its own (the server ends with its last one), the
# terminal's name and colours as given, else those of a 16-colour terminal.
start_shell() {
  pane=$1
  tmx -u new-session -d -x "$2" -y "$3" -s "$pane" \
    "env TERM=screen COLORTERM= ${*:4} KABINET_MONITOR=terminal PS1='shell> ' LANG=C.UTF-8 LC_ALL=C.UTF-8 sh" ||
    fail "tmux cannot start a session"
  wait_until 5 shows "shell>" || fail "the shell did not start"
}

ended_at_shell() {
  state_is '#{alternate_on}' 0 && state_is '#{pane_current_command}' sh && state_is '#{cursor_flag}' 1
}

# The foreground colour (SGR code) in force at a column (1-based) of a line from capture-pane -e.
foreground_at() {
  local line=$1 want=$2 column=0 i=0 foreground=39 sequence parameter parameters
  while ((i < ${#line})); do
    if [[ ${line:i:1} == $'\e' ]]; then
      sequence=${line:i}
      sequence=${sequence%%m*}
      IFS=';' read -ra parameters <<<"${sequence#$'\e['}"
      for parameter in "${parameters[@]}"; do
        case $parameter in
          3[0-7] | 9[0-7] | 39) foreground=$parameter ;;
          0) foreground=39 ;;
        esac
      done
      i=$((i + ${#sequence} + 1))
      continue
    fi
    column=$((column + 1))
    ((column == want)) && break
    i=$((i + 1))
  done
  echo "$foreground"
}

record_modes() {  # [WHY]  the shell's terminal modes before the program starts, for same_modes_as_before
  rm -f "$work/modes_before"
  tmx send-keys -t "$pane" "stty -g > '$work/modes_before'" Enter
  wait_until 5 file_exists "$work/modes_before" || fail "the shell did not record the terminal's modes${1:+ ($1)}"
}

same_modes_as_before() {  # the shell's terminal modes now, compared with those it had at first
  rm -f "$work/modes_after"
  tmx send-keys -t "$pane" "stty -g > '$work/modes_after'" Enter
  wait_until 5 file_exists "$work/modes_after" || fail "the shell did not record the terminal's modes again ($1)"
  cmp -s "$work/modes_before" "$work/modes_after" ||
    fail "the terminal's modes were not restored ($1): $(cat "$work/modes_before") became $(cat "$work/modes_after")"
}

# ---- An 80x25 picture centred in a 100x30 terminal: rows 3-27, columns 11-90 ----
start_shell banner 100 30
record_modes
tmx send-keys -t "$pane" "clear; '$banner'" Enter

picture_row1() { local line; line=$(pane_line 3); printf '%s' "${line:10:80}"; }
prompt_shown() { [[ $(picture_row1) == "Введите сообщение :" ]]; }
wait_until 5 prompt_shown || fail "the Cyrillic prompt is not on the picture's first row"
state_is '#{alternate_on}' 1 || fail "the picture is not on the alternate screen"
state_is '#{mouse_any_flag}' 0 || fail "the terminal reports the mouse under banner, which never uses it"

tmx send-keys -t "$pane" -l "Привет world"
echoed() { [[ $(picture_row1) == "Введите сообщение :Привет world" ]]; }
wait_until 5 echoed || fail "the typed Cyrillic and Latin text is not echoed after the prompt"

tmx send-keys -t "$pane" Enter
message="Привет world"
message+=$(printf '%*s' $((80 - ${#message})) '')
rotation() {  # how far the picture's first row is the message rotated left, or nothing
  local row shift
  row=$(picture_row1)
  row+=$(printf '%*s' $((80 - ${#row})) '')
  for ((shift = 1; shift < 80; ++shift)); do
    [[ $row == "${message:shift}${message:0:shift}" ]] && { echo "$shift"; return 0; }
  done
  return 1
}
rotating() { rotation >/dev/null; }
wait_until 5 rotating || fail "after Enter the first row does not show the message rotated left"
first=$(rotation)
moved_on() { local now; now=$(rotation) && [[ $now != "$first" ]]; }
wait_until 5 moved_on || fail "the message does not move on (stuck at a rotation of $first)"

# Bands of 8 columns in colours 1,9,3,11,15,15,11,3,9,1 (blue, light blue, cyan, light cyan, white)
expected_foregrounds=(34 94 36 96 97 97 96 36 94 34)
coloured=$(tmx capture-pane -p -e -t "$pane" | sed -n 3p)
for band in {0..9}; do
  column=$((10 + 8 * band + 4))
  found=$(foreground_at "$coloured" "$column")
  [[ $found == "${expected_foregrounds[band]}" ]] ||
    fail "band $((band + 1)) (column $column) has foreground SGR $found, not ${expected_foregrounds[band]}"
done

started=$(date +%s%N)
tmx send-keys -t "$pane" Escape
wait_until 2 ended_at_shell || fail "Esc did not end banner and give the shell back within 2 s"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
wait_until 2 shows "shell>" || fail "no shell prompt after banner ended"
same_modes_as_before "after Esc"
echo "ok: prompt, echo, marquee with its bands, Esc (shell back after ${elapsed_ms} ms), terminal restored"

# ---- Keys faster than the program takes them: a line of 44 typed ahead while banner starts and one
# pasted at its prompt (bracketed, since the monitor asks for that) both arrive whole, past the
# keyboard queue's 16 places ----
line44="Сорок четыре буквы, цифры 0123456789 и знаки"
for way in typed pasted; do
  start_shell "burst-$way" 100 30
  tmx send-keys -t "$pane" "clear; '$banner'" Enter
  if [[ $way == typed ]]; then
    tmx send-keys -t "$pane" -l "$line44"
  else
    wait_until 5 prompt_shown || fail "banner's prompt does not appear"
    tmx set-buffer -b line44 "$line44"
    tmx paste-buffer -p -b line44 -t "$pane"
  fi
  whole_line() { [[ $(picture_row1) == "Введите сообщение :$line44" ]]; }
  wait_until 5 whole_line || fail "the line of 44 characters $way did not arrive whole"
  tmx send-keys -t "$pane" C-c
  wait_until 2 ended_at_shell || fail "banner did not end after the $way line"
done
echo "ok: a line of 44 characters typed ahead and one pasted arrive whole"

# ---- Ctrl-C behind a backlog: the program, busy in a delay, ends at its next print without
# taking the 100 keys typed before, and none of them is left for the shell ----
start_shell backlog 100 30
tmx send-keys -t "$pane" "clear; '$probe'; echo status=\$?" Enter
wait_until 5 probe_prompt || fail "the probe's prompt does not appear (backlog)"
tmx send-keys -t "$pane" "delay,1" Enter
tmx send-keys -t "$pane" -l "$(printf 'x%.0s' {1..100})"
tmx send-keys -t "$pane" C-c
wait_until 5 shows "status=0" || fail "Ctrl-C behind a backlog of keys did not end the probe"
! shows "ticks" || fail "the probe printed after Ctrl-C: the break did not act at its next print"
! shows "xx" || fail "keys typed before Ctrl-C were not discarded"
echo "ok: Ctrl-C behind a backlog ends the program, and the keys waiting are discarded"

# ---- Too small a terminal gets a message, and the picture when it grows ----
start_shell small 60 20
tmx send-keys -t "$pane" "clear; '$banner'" Enter
wait_until 5 shows "80 x 24" || fail "a 60x20 terminal does not say that 80 x 24 is needed"
shows "60 x 20" || fail "the size message does not say the terminal's own size"
tmx resize-window -t "$pane" -x 80 -y 25
wait_until 5 line_is 1 "Введите сообщение :" || fail "the picture does not come back when the terminal grows to 80x25"
tmx send-keys -t "$pane" C-c
wait_until 2 ended_at_shell || fail "Ctrl-C (Ctrl-Break) at the prompt did not end banner"
echo "ok: size message at 60x20, picture back at 80x25, Ctrl-C ends banner"

# ---- An 80x24 terminal, which tmux does not let grow when asked, shows the rows that hold the
# cursor, rows 1-24 at banner's prompt, with a mark where row 25 is hidden ----
start_shell rows24 80 24
tmx send-keys -t "$pane" "clear; '$banner'" Enter
wait_until 5 line_is 1 "Введите сообщение :" || fail "an 80x24 terminal does not show banner's prompt on its first row"
line=$(pane_line 24)
[[ ${line:79:1} == "▼" ]] || fail "no mark of the hidden row 25 at the end of the last row: '$line'"
tmx send-keys -t "$pane" C-c
wait_until 2 ended_at_shell || fail "Ctrl-C did not end banner in an 80x24 terminal"
echo "ok: an 80x24 terminal shows rows 1-24 and marks the hidden row"

# ---- Keys as tmux sends them, a run-time error report kept, a crash of the program ----
start_shell probe 100 30
record_modes
tmx send-keys -t "$pane" "clear; '$probe'" Enter
wait_until 5 probe_prompt || fail "the probe's prompt does not appear"
for key_and_text in "Up:key 0  72" "F12:key 0  134" "Home:key 0  71" "Escape:key 27 -1"; do
  tmx send-keys -t "$pane" "wait" Enter "${key_and_text%%:*}"
  wait_until 2 shows "${key_and_text#*:}" || fail "the ${key_and_text%%:*} key did not arrive as ${key_and_text#*:}"
done
tmx send-keys -t "$pane" "delay,-1" Enter
wait_until 2 ended_at_shell || fail "the run-time error did not end the probe"
shows "probe: Error 5  at pgm-ctr:" || fail "the run-time error report is not left on the main screen"
same_modes_as_before "after a run-time error"

# An error in the 640x350 mode: the display goes back to text mode and takes the report with it,
# so the host prints it where the program was started.
tmx send-keys -t "$pane" "clear; '$(dirname "$probe")/coins'" Enter
wait_until 5 shows "Введите кол-во кружков:" || fail "coins' prompt does not appear"
tmx send-keys -t "$pane" -- "-1" Enter
wait_until 5 ended_at_shell || fail "the run-time error did not end coins"
shows "coins: Error 9  at pgm-ctr:" || fail "coins' error report from the 640x350 mode is not left on the main screen"
same_modes_as_before "after a run-time error in the 640x350 mode"

tmx send-keys -t "$pane" "clear; '$probe'" Enter
wait_until 5 probe_prompt || fail "the probe's prompt does not appear again"
tmx send-keys -t "$pane" "crash" Enter
wait_until 2 ended_at_shell || fail "the terminal was not given back when the program crashed"
same_modes_as_before "after the program crashed"
echo "ok: keys from tmux, the error report kept after the end (from either mode), the terminal restored after a crash"

# ---- The 640x350 picture in characters: the console's cells in the middle of a 100x30 terminal
# (rows 3-27, columns 11-90), its text as text, the probe's bars of the 16 colours as blanks in
# them (blue and yellow among them, in 256 colours or in the exact ones), its pixels alternating
# in white and blue as the shade whose glyph they are, and on the last row, while the picture
# holds more than words, where it can be seen in full ----
picture_shown() {
  [[ $(pane_line 3) == "          bars" && $(pane_line 4) == "          >" &&
    $(pane_line 26) == "          $(printf '▒%.0s' {1..80})" ]]
}
for depth in "colours256:TERM=tmux-256color:38;5;19:38;5;227" \
  "truecolor:TERM=xterm-256color COLORTERM=truecolor:38;2;0;0;170:38;2;255;255;85"; do
  IFS=: read -r name environment blue yellow <<<"$depth"
  start_shell "$name" 100 30 "$environment"
  tmx send-keys -t "$pane" "clear; '$probe'" Enter
  wait_until 5 probe_prompt || fail "the probe's prompt does not appear ($environment)"
  tmx send-keys -t "$pane" "bars" Enter
  wait_until 5 picture_shown || fail "the picture's text and shade are not in the console's cells at the centre ($environment)"
  # The shape of the picture can be there a frame before its bars: wait for the colours too.
  bars_in() { [[ $(tmx capture-pane -p -e -t "$pane" | sed -n 15p) == *$'\e['"$1"'m'$'\e[48'"${1#38}"'m '* ]]; }
  wait_until 5 bars_in "$blue" || fail "no blue blanks as $blue ($environment)"
  wait_until 5 bars_in "$yellow" || fail "no yellow blanks as $yellow ($environment)"
  line_is 30 "                   Рисунок целиком покажут окно или терминал с картинками sixel." ||
    fail "the last row does not say where the picture is shown in full ($environment)"
  tmx send-keys -t "$pane" "quit" Enter
  wait_until 2 ended_at_shell || fail "the probe did not end after the picture ($environment)"
done
echo "ok: the picture's text as characters, the rest in its colours, in 256 colours and in the exact colours"

# ---- The coins prompt in the 640x350 mode reads as its text, and a picture of words alone needs
# no note of where it is shown in full when the terminal is given back ----
start_shell coins 80 25
tmx send-keys -t "$pane" "clear; '$coins'" Enter
wait_until 5 line_is 1 "Введите кол-во кружков:" || fail "the coins prompt does not read as its text"
tmx send-keys -t "$pane" C-c
wait_until 2 ended_at_shell || fail "Ctrl-C did not end coins"
shows "Рисунок целиком покажут окно или терминал с картинками sixel." && fail "leaving a picture of words alone said where it is shown in full"
echo "ok: the coins prompt as text, no note on leaving"

# ---- The mouse of a terminal that reports one reaches the driver: a press on the picture's first
# cell (column 11, row 3 of 100x30) is button 1 at the cell's centre; the terminal reports the
# mouse only from the driver's reset on. A terminal that reports none gives a machine without a
# mouse driver ----
for terminal in "screen:mouse-1  3  0  0:mouse 3  1  4  4:1" "linux:mouse 0  0  0  0:mouse 3  0  0  0:0"; do
  IFS=: read -r name reset read reported <<<"$terminal"
  start_shell "mouse-$name" 100 30 "TERM=$name"
  tmx send-keys -t "$pane" "clear; '$probe'" Enter
  wait_until 5 probe_prompt || fail "the probe's prompt does not appear (TERM=$name)"
  state_is '#{mouse_any_flag}' 0 || fail "the terminal reports the mouse before the driver is reset (TERM=$name)"
  tmx send-keys -t "$pane" "mouse,0,0,0,0" Enter
  wait_until 2 shows "$reset" || fail "the driver's reset did not give $reset (TERM=$name)"
  wait_until 2 state_is '#{mouse_any_flag}' "$reported" ||
    fail "after the driver's reset the terminal's mouse reporting is not $reported (TERM=$name)"
  tmx send-keys -t "$pane" -l $'\e[<0;11;3M'
  tmx send-keys -t "$pane" "mouse,3,0,0,0" Enter
  wait_until 2 shows "$read" || fail "after a press on the first cell the driver did not give $read (TERM=$name)"
  tmx send-keys -t "$pane" "quit" Enter
  wait_until 2 ended_at_shell || fail "the probe did not end (TERM=$name)"
  state_is '#{mouse_any_flag}' 0 || fail "the terminal still reports the mouse after the probe ended (TERM=$name)"
done
echo "ok: the terminal's mouse reports reach the driver once it is reset; a terminal without them gives no mouse driver"

# ---- Job control: the job stopped (Ctrl-Z, SIGTSTP to the job, SIGSTOP and a SIGCONT from
# outside) gives the shell its terminal back, modes and main screen; fg brings the machine back
# with its screen written whole and the keys reaching it again ----
job_of() { ps -o pgid= -p "$(pgrep -P "$(pane_state '#{pane_pid}')" -x banner)" | tr -d ' '; }
at_prompt_with() { [[ $(picture_row1) == "Введите сообщение :$1" ]]; }
shell_has_terminal() { state_is '#{alternate_on}' 0 && state_is '#{pane_current_command}' sh; }
for way in "Ctrl-Z" "SIGTSTP to the job" "SIGSTOP and SIGCONT"; do
  start_shell "stop-${way// /-}" 100 30
  record_modes "$way"
  tmx send-keys -t "$pane" "clear; '$banner'" Enter
  wait_until 5 prompt_shown || fail "banner's prompt does not appear ($way)"
  tmx send-keys -t "$pane" -l "Стоп"
  wait_until 5 at_prompt_with "Стоп" || fail "the typed text is not echoed ($way)"
  job=$(job_of) || fail "no banner job under the pane's shell ($way)"
  case $way in
    "Ctrl-Z") tmx send-keys -t "$pane" C-z ;;
    "SIGTSTP to the job") kill -TSTP -- "-$job" ;;
    "SIGSTOP and SIGCONT")
      kill -STOP -- "-$job"
      wait_until 5 shows "Stopped" || fail "the shell does not say that the job stopped ($way)"
      kill -CONT -- "-$job"
      wait_until 5 shows "needs the terminal's foreground" ||
        fail "the job continued in the background does not say that it needs the foreground"
      ;;
  esac
  wait_until 5 shell_has_terminal || fail "the stopped job did not give the shell its terminal back ($way)"
  # Only Ctrl-Z gives the terminal back before the job stops: after a signal from outside, the
  # shell may say so on the alternate screen, which the monitor then leaves.
  [[ $way != "Ctrl-Z" ]] || wait_until 5 shows "Stopped" || fail "the shell does not say that the job stopped ($way)"
  state_is '#{cursor_flag}' 1 || fail "the cursor is hidden at the shell's prompt ($way)"
  same_modes_as_before "with the job stopped by $way"
  tmx send-keys -t "$pane" "clear; fg" Enter
  wait_until 5 at_prompt_with "Стоп" || fail "after fg the screen is not written again ($way)"
  state_is '#{alternate_on}' 1 || fail "after fg the picture is not on the alternate screen ($way)"
  tmx send-keys -t "$pane" -l " и снова"
  wait_until 5 at_prompt_with "Стоп и снова" || fail "after fg the keys do not reach the program ($way)"
  tmx send-keys -t "$pane" C-c
  wait_until 5 ended_at_shell || fail "Ctrl-C after fg did not end banner ($way)"
  same_modes_as_before "after fg and the end ($way)"
done
echo "ok: Ctrl-Z, SIGTSTP to the job, SIGSTOP and SIGCONT give the terminal back; fg repaints and types again"

# ---- Started in the background, banner says it needs the foreground and waits stopped: no mode
# left, the next line typed is the shell's; fg brings it. Where nothing could bring it (its job
# orphaned), it ends with a message and status 70 ----
start_shell background 100 30
record_modes background
tmx send-keys -t "$pane" "clear; '$banner' &" Enter
wait_until 5 shows "needs the terminal's foreground: stopped until fg" ||
  fail "banner in the background does not say that it needs the foreground"
shell_has_terminal || fail "banner in the background took the terminal"
tmx send-keys -t "$pane" "echo typed-\$((20 + 22)); jobs" Enter
wait_until 5 shows "typed-42" || fail "the line typed after banner & did not reach the shell"
wait_until 5 shows "Stopped" || fail "banner in the background is not stopped"
same_modes_as_before "with banner waiting in the background"
tmx send-keys -t "$pane" "clear; fg" Enter
wait_until 5 prompt_shown || fail "fg does not bring banner's prompt"
tmx send-keys -t "$pane" -l "Вперёд"
wait_until 5 at_prompt_with "Вперёд" || fail "after fg the keys do not reach banner started in the background"
tmx send-keys -t "$pane" C-c
wait_until 5 ended_at_shell || fail "Ctrl-C did not end banner brought to the foreground"
same_modes_as_before "after banner started in the background ended"

# Orphaned from the start (the interpreter that put it in the background has ended before it
# starts), and orphaned while it runs (it starts in the interpreter's foreground group, and the
# person's shell takes the terminal back when the interpreter ends).
for when in "at its start" "while it runs"; do
  if [[ $when == "at its start" ]]; then job="(sleep 0.5; '$banner'; echo status=\\\$? > '$work/orphan') &"; else
    job="('$banner'; echo status=\\\$? > '$work/orphan') & sleep 1"
  fi
  rm -f "$work/orphan"
  tmx send-keys -t "$pane" "clear; sh -c \"$job\"" Enter
  wait_until 5 file_exists "$work/orphan" || fail "banner in a background job orphaned $when did not end"
  [[ $(cat "$work/orphan") == status=70 ]] ||
    fail "banner in a background job orphaned $when ended with $(cat "$work/orphan")"
  shows "nothing can bring it there" || fail "banner in a background job orphaned $when did not say why it ended"
  shell_has_terminal || fail "banner in a background job orphaned $when kept the terminal"
  same_modes_as_before "after banner in a background job orphaned $when"
done
echo "ok: banner & says it needs the foreground, leaves no mode and takes no line; fg brings it; orphaned at its start or while it runs, it ends with 70"
