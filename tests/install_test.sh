#!/bin/bash
# The installed suite: cmake --install into a folder of the test's own puts the programs, the
# game names and the monitor in libexec/kabinet and only kabinet and kabinet-settings in bin; the
# installed shell, started by its name on the path, logs in and launches coins from its menu.
# Usage: install_test.sh BUILD_FOLDER
set -u
build=${1:?usage: install_test.sh BUILD_FOLDER}
tools=$(cd "$(dirname "$0")/../tools" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.out" 2>&1 || { cat "$work/install.out"; fail "cmake --install failed"; }
[[ $(ls "$work/prefix/bin") == $'kabinet\nkabinet-settings' ]] || fail "bin holds $(ls "$work/prefix/bin" | tr '\n' ' ')"
for program in shell banner coins magicsq eatall kabinet-monitor kabinet-window MAGICSQ.EXE COINS.EXE EATALL.EXE; do
  [[ -x $work/prefix/libexec/kabinet/$program ]] || fail "libexec/kabinet/$program is missing"
done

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
monitor=$work/prefix/libexec/kabinet/kabinet-monitor
KABINET_SETTINGS=$settings "$monitor" script turn -- kabinet >"$work/out" 2>&1 || { cat "$work/out"; fail "the installed shell's turn"; }
pixel() { od -An -tu1 -j $(($2 * 640 + $1)) -N1 "$3.raw" | tr -d ' '; }
# coins' prompt in light cyan on row 1, and after it the yellow highlight on item 2
[[ $(od -An -tu1 -N $((14 * 640)) coins.raw | tr -s ' ' '\n' | grep -c '^11$') -gt 50 ]] || fail "no coins prompt in light cyan"
[[ $(pixel 170 150 back) == 14 && $(pixel 405 180 back) == 14 ]] || fail "the menu did not come back with item 2 highlighted"
echo "ok: installed layout, the game names off the path, the installed shell launching coins"
