#!/usr/bin/env bash
# Makes the README's pictures with the harness, one script a program, so that they show what the
# programs draw today: docs/NAME.png for shell, magicsq, coins and eatall, and docs/banner.gif, the
# run of banner's marquee once round as an animation on the harness's clock.
# Usage: tools/readme_pictures.sh [BIN_FOLDER [OUT_FOLDER]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
mkdir -p "${2:-$top/docs}"
out=$(cd "${2:-$top/docs}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

settings=$work/settings.toml
"$top/tools/demo_settings.sh" "$bin" "$settings"

picture() {  # NAME PROGRAM [--graphics]: the script on standard input ends in "snap NAME"
  cat >"$1.script"
  KABINET_SETTINGS=$settings "$bin/kabinet-monitor" script "$1.script" ${3:-} -- "$bin/$2" >/dev/null
  cp "$1.png" "$out/$1.png"
}

movie() {  # NAME PROGRAM: the run of the script on standard input as NAME.gif
  cat >"$1.script"
  KABINET_SETTINGS=$settings "$bin/kabinet-monitor" script "$1.script" --movie "$out/$1.gif" -- "$bin/$2" >/dev/null
}

cat "$top/tools/demo_login.script" - <<'SCRIPT' | picture shell shell
key Down
idle
snap shell
SCRIPT

picture magicsq magicsq <<'SCRIPT'
type 7
key Enter
snap magicsq
SCRIPT

picture coins coins <<'SCRIPT'
type 4
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
snap coins
SCRIPT

picture eatall eatall --graphics <<'SCRIPT'
clock 2001-03-05 09:07:03.20
key Right
key Right
key Down
key Down
key Right
snap eatall
SCRIPT

# The marquee steps once a tick: 80 ticks take the message round its 80 columns once.
movie banner banner <<'SCRIPT'
type Кабинет: пять программ в одной машине
key Enter
ticks 80
SCRIPT
