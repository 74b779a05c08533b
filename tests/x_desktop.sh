# A desktop of its own for the window tests and benchmarks (sourced, not run): a virtual X
# display with a small window manager (fullscreen is the window manager's to carry out) and a US
# keyboard, and a program's window on it.

source "$(dirname "${BASH_SOURCE[0]}")/polling.sh"

# Starts Xvfb on a free display of 1600x1200 and openbox with its default settings in FOLDER (but
# Print Screen, which the desktop of the tests leaves to the window), and exports DISPLAY. Sets
# desktop_pids. The server never resets (it would refuse connections meanwhile) when its last client
# goes: a client left over from an earlier desktop of the same number may come and go. A window
# manager that could not connect is started again.
desktop_pids=()
start_desktop() {  # FOLDER
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$1/display" 2>"$1/xvfb.err" &
  desktop_pids=($!)
  display_known() { [[ -s $1/display ]]; }
  wait_until 20 display_known "$1" || { cat "$1/xvfb.err"; return 1; }
  export DISPLAY=:$(cat "$1/display")
  mkdir -p "$1/config/openbox"
  sed '/<keybind key="Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$1/config/openbox/rc.xml"
  local tries
  managed_or_ended() { wmctrl -m >/dev/null 2>&1 || ended "${desktop_pids[1]}"; }
  for tries in 1 2 3; do
    XDG_CONFIG_HOME=$1/config openbox --sm-disable >"$1/openbox.out" 2>&1 &
    desktop_pids[1]=$!
    wait_until 20 managed_or_ended && ! ended "${desktop_pids[1]}" && break
  done
  wmctrl -m >/dev/null 2>&1 || { cat "$1/openbox.out"; return 1; }
  setxkbmap us
}

stop_desktop() {
  local pid
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null; done
  desktop_pids=()
}

# Finds the monitor that the program PID started and its window, and gives the window the focus.
# Sets monitor and window; fails when the program ends first or nothing shows within 20 s.
monitor=-1 window=none
find_window() {  # PID
  monitor_and_window_found() {
    monitor=$(ps -o pid= --ppid "$1" | tr -d ' ' | head -n 1)
    [[ -n $monitor ]] && window=$(xdotool search --onlyvisible --pid "$monitor" 2>/dev/null | tail -n 1) &&
      [[ -n $window ]]
  }
  shown_or_ended() { monitor_and_window_found "$1" || ended "$1"; }
  wait_until 20 shown_or_ended "$1" && ! ended "$1" || return 1
  xdotool windowactivate "$window" 2>/dev/null
  focused() { [[ $(xdotool getactivewindow 2>/dev/null) == "$window" ]]; }
  wait_until 10 focused
}

# The window's size, as WIDTH=... HEIGHT=... for eval.
window_size() { xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }

# Sets window_x and window_y to the place of the window's inside on the screen. (The X and Y of
# getwindowgeometry count the window manager's frame twice.) Moves the host's pointer there.
window_origin() {
  local X Y SCREEN WINDOW
  xdotool mousemove --window "$window" 0 0
  eval "$(xdotool getmouselocation --shell)"
  window_x=$X window_y=$Y
}

# Types a command line at the focused window: the text, then Enter.
command_line() { xdotool type --delay 20 "$1" && xdotool key Return; }
