#!/bin/bash
# The installed suite: cmake --install into a folder of the test's own puts the programs, the
# game names and the monitors in libexec/kabinet and only kabinet, kabinet-settings,
# kabinet-monitor and kabinet-room in bin, the desktop entry, icons, AppStream
# data and manual pages valid; the installed shell, started by its name on the path under the
# harness started by its name, logs in and launches coins from its menu.
# Usage: install_test.sh BUILD_FOLDER
set -u
source "$(dirname "$0")/polling.sh"
build=${1:?usage: install_test.sh BUILD_FOLDER}
tools=$(cd "$(dirname "$0")/../tools" && pwd)
work=$(mktemp -d)
room=
trap '[ -n "$room" ] && kill "$room" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.out" 2>&1 || { cat "$work/install.out"; fail "cmake --install failed"; }
commands=$(ls "$work/prefix/bin")
[[ $commands == $'kabinet\nkabinet-monitor\nkabinet-room\nkabinet-settings' ]] || fail "bin holds $(ls "$work/prefix/bin" | tr '\n' ' ')"
for program in shell banner coins magicsq eatall kabinet-monitor kabinet-window kabinet-web MAGICSQ.EXE COINS.EXE EATALL.EXE; do
  [[ -x $work/prefix/libexec/kabinet/$program ]] || fail "libexec/kabinet/$program is missing"
done
# The desktop's part, valid as the desktop and AppStream tools read it; a manual page for each
# command in bin, without a warning from man.
share=$work/prefix/share
desktop-file-validate "$share/applications/kabinet.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml >"$work/appstream.out" 2>&1 ||
  { cat "$work/appstream.out"; fail "appstreamcli validate"; }
for size in 48 128 256; do
  # A PNG's width and height, big-endian, after its signature and the IHDR chunk's head.
  [[ $(od -An -tu4 --endian=big -j 16 -N 8 "$share/icons/hicolor/${size}x$size/apps/kabinet.png" | tr -s ' ') == " $size $size" ]] ||
    fail "no ${size}x$size icon"
done
for command in $(ls "$work/prefix/bin"); do
  page=$share/man/man1/$command.1
  [ -f "$page" ] || fail "no manual page for $command"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns of $command.1: $warnings"
done
[ -f "$share/doc/kabinet/README.md" ] && [ -f "$share/doc/kabinet/copyright" ] || fail "no README or copyright in doc/kabinet"

export PATH=$work/prefix/bin:/usr/bin:/bin
command -v COINS.EXE >/dev/null && fail "a game name is on the search path"
cd "$work" || exit 1
settings=$work/settings.toml
"$tools/demo_settings.sh" "$work/prefix/bin" "$settings" || fail "kabinet-settings"

# The menu, then coins from item 2: its prompt, one coin, Esc at its first wait, the menu back.
cat "$tools/demo_login.script" - >turn <<'SCRIPT'
key Down
idle
key Enter
idle
snap coins
type 1
key Enter
key Esc
idle
snap back
SCRIPT
KABINET_SETTINGS=$settings kabinet-monitor script turn -- kabinet >"$work/out" 2>&1 || { cat "$work/out"; fail "the installed shell's turn"; }
pixel() { od -An -tu1 -j $(($2 * 640 + $1)) -N1 "$3.raw" | tr -d ' '; }
# coins' prompt in light cyan on row 1, and after it the yellow highlight on item 2
[[ $(od -An -tu1 -N $((14 * 640)) coins.raw | tr -s ' ' '\n' | grep -c '^11$') -gt 50 ]] || fail "no coins prompt in light cyan"
[[ $(pixel 170 150 back) == 14 && $(pixel 405 180 back) == 14 ]] || fail "the menu did not come back with item 2 highlighted"
echo "ok: installed layout, the game names off the path, the desktop's files and manual pages valid, the installed shell launching coins"

# The README's room, as it is written there: the harness by its name, the shell by its installed path.
kabinet-monitor web --listen 127.0.0.1:0 --public-origin https://kabinet.example.org --dir "$work" -- "$work/prefix/bin/kabinet" >"$work/room.out" 2>&1 &
room=$!
wait_until 10 test -s "$work/room.out"
[[ $(head -n 1 "$work/room.out") =~ ^https://kabinet\.example\.org/#[0-9a-f]{32}$ ]] || { cat "$work/room.out"; fail "the installed room printed no address"; }
kill "$room" && wait "$room" || fail "the installed room did not end in order on SIGTERM"
room=
echo "ok: the installed room started as the README starts it"
