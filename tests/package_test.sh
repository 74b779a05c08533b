#!/bin/bash
# The Debian package as a school gets it: tools/package.sh builds it, lintian finds no error, apt-get
# installs it, the installed desktop entry and AppStream data are valid, the installed shell logs a
# pupil in under the installed harness, the installed room serves its page and gives a seat the
# shell; a removal keeps the room's state, a purge deletes it and leaves no file of the package.
# It installs system wide: it runs only as root on a system without the package (else status 77).
# Usage: package_test.sh SOURCE_FOLDER
set -u
source "$(dirname "$0")/polling.sh"
top=$(cd "${1:?usage: package_test.sh SOURCE_FOLDER}" && pwd)
skip() { echo "SKIP: $1"; exit 77; }
fail() { echo "FAIL: $1"; exit 1; }
state=(/var/lib/private/kabinet-room /var/lib/kabinet-room)

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
dpkg-query -W -f='${Status}' kabinet 2>/dev/null | grep -qv '^unknown ok not-installed$' &&
  skip "a kabinet package is on this system"
for folder in "${state[@]}"; do [ -e "$folder" ] && skip "$folder is there, a room's state the purge would delete"; done

work=$(mktemp -d)
room=
made_private=
made_state=
cleanup() {
  [ -n "$room" ] && kill "$room" 2>/dev/null && wait "$room" 2>/dev/null
  # A failure halfway leaves no package behind.
  dpkg-query -W -f='${Status}' kabinet 2>/dev/null | grep -qv 'not-installed' &&
    apt-get purge -y -qq -o DPkg::Lock::Timeout=120 kabinet >/dev/null 2>&1
  [ -n "$made_state" ] && rm -rf "${state[@]}"
  [ -n "$made_private" ] && rmdir /var/lib/private 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=120)
export DEBIAN_FRONTEND=noninteractive

deb=$(DEB_BUILD_OPTIONS="parallel=6 noautodbgsym" "$top/tools/package.sh" "$work/package" 2>"$work/package.err" | tail -n 1)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
[[ $deb == "$work"/package/kabinet_*_"$arch".deb && -f $deb ]] || { cat "$work/package.err"; fail "package.sh printed '$deb'"; }
version=$(dpkg-deb -f "$deb" Version)
[[ $(basename "$deb") == "kabinet_${version}_${arch}.deb" ]] || fail "the package's name $(basename "$deb") does not carry its version $version"
lintian --fail-on error "${deb%.deb}.changes" >"$work/lintian.out" 2>&1 || { cat "$work/lintian.out"; fail "lintian"; }
echo "ok: $(basename "$deb") built, lintian finds no error"

# Every path the package holds that the system does not hold yet must be gone after the purge.
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's|/$||' >"$work/paths"
while read -r path; do [ -e "$path" ] || [ -L "$path" ] || echo "$path"; done <"$work/paths" >"$work/new_paths"

"${apt[@]}" install "$deb" >"$work/apt.out" 2>&1 || { cat "$work/apt.out"; fail "apt-get install"; }
for command in kabinet kabinet-settings kabinet-monitor; do
  [[ $(command -v "$command") == /usr/bin/$command ]] || fail "$command is not in /usr/bin"
  [ -f "/usr/share/man/man1/$command.1.gz" ] || fail "no manual page for $command"
  # A command that answers --version says the package's.
  if said=$(KABINET_MONITOR=none "$command" --version 2>/dev/null </dev/null); then
    [[ $said == *"$version"* ]] || fail "$command --version says '$said', the package $version"
  fi
done
[ -x /usr/libexec/kabinet/kabinet-window ] && [ -x /usr/libexec/kabinet/kabinet-web ] && [ -L /usr/libexec/kabinet/COINS.EXE ] ||
  fail "the monitors or the game names are not in /usr/libexec/kabinet"
desktop-file-validate /usr/share/applications/kabinet.desktop || fail "desktop-file-validate"
metainfo=(/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" >"$work/appstream.out" 2>&1 || { cat "$work/appstream.out"; fail "appstreamcli validate"; }
grep -q "<release version=\"$version\"" "${metainfo[@]}" || fail "the AppStream data do not say version $version"
for icon in 48x48 128x128 256x256; do [ -f /usr/share/icons/hicolor/$icon/apps/kabinet.png ] || fail "no $icon icon"; done
[ -f /usr/share/doc/kabinet/README.md ] && [ -f /usr/share/doc/kabinet/copyright ] || fail "no README or copyright"
if [ -f /lib/systemd/system/kabinet-room.service ] || [ -f /usr/lib/systemd/system/kabinet-room.service ]; then
  ls /etc/systemd/system/*.wants/kabinet-room.service >/dev/null 2>&1 && fail "the install enabled the room's service"
fi
echo "ok: installed in /usr/libexec/kabinet with kabinet, kabinet-settings and kabinet-monitor on the path, valid desktop entry and AppStream data"

# Used as installed, with the demo's settings made by the installed tool.
cd "$work" || exit 1
export KABINET_SETTINGS=$work/settings.toml PATH=/usr/bin:/bin
"$top/tools/demo_settings.sh" /usr/bin "$KABINET_SETTINGS" || fail "the installed kabinet-settings"
mkdir "$work/room"
{ printf 'idle\nsnap prompt\n'; cat "$top/tools/demo_login.script" -; } >turn.script <<'SCRIPT'
key Down
idle
snap menu
SCRIPT
kabinet-monitor script turn.script --dir "$work/room" -- kabinet >"$work/turn.out" 2>&1 || { cat "$work/turn.out"; fail "the installed shell's turn"; }
# The yellow frame on the menu's second item, and the pupil's login in the report log.
[[ $(od -An -tu1 -j $((150 * 640 + 170)) -N1 menu.raw | tr -d ' ') == 14 ]] || fail "the installed shell showed no menu"
iconv -f CP866 -t UTF-8 "$work/room/REPORT.LOC" | grep -q '^Петя ' || fail "REPORT.LOC does not log the pupil"
echo "ok: the installed shell, under the installed harness, logs a pupil in and shows its menu"

# The classroom's server as installed, its address read back as a teacher reads it.
kabinet-room --listen 127.0.0.1:0 --dir "$work/room" >"$work/room.out" 2>"$work/room.err" &
room=$!
wait_until 10 kabinet-room address --dir "$work/room" >/dev/null 2>&1
address=$(kabinet-room address --dir "$work/room" 2>/dev/null)
[[ $address =~ ^http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{32}$ ]] || { cat "$work/room.err"; fail "the room printed '$address'"; }
# The seat's picture comes to be the name prompt the harness showed.
/usr/bin/python3 - "$address" "$top/tools" prompt.raw <<'PY' || { cat "$work/room.err"; fail "the installed room"; }
import http.client, struct, sys, time
sys.path.insert(0, sys.argv[2])
import websocket
from seat_records import records
origin, token = sys.argv[1].split('/#')
host = origin.split('//')[1]
page = http.client.HTTPConnection(host, timeout=20)
page.request('GET', '/')
response = page.getresponse()
if response.status != 200 or b'<html' not in response.read().lower():
    sys.exit(f'the page: status {response.status}')
seat = websocket.create_connection(f'ws://{host}/seat', timeout=20)
seat.send_binary(b'\x00' + token.encode())
prompt = open(sys.argv[3], 'rb').read()
picture = bytearray(640 * 350)
deadline = time.monotonic() + 20
while picture != prompt:
    if time.monotonic() > deadline:
        sys.exit(f'the seat shows {sum(a != b for a, b in zip(picture, prompt))} pixels unlike the name prompt')
    seat.settimeout(max(0.1, deadline - time.monotonic()))
    for kind, body in records(seat.recv()):
        if kind == 0x04:  # a picture: its place, its width and height, a colour number a pixel
            x, y, width, height = struct.unpack_from('<HHHH', body)
            for row in range(height):
                picture[(y + row) * 640 + x:(y + row) * 640 + x + width] = body[8 + row * width:8 + (row + 1) * width]
seat.close()
PY
kill "$room" && wait "$room"
room=
echo "ok: the installed room serves its page, and a seat the shell's name prompt"

# The room's state as the service leaves it, under its dynamic user.
[ -d /var/lib/private ] || { mkdir -m 0700 /var/lib/private && made_private=yes; }
made_state=yes
mkdir /var/lib/private/kabinet-room && echo token >/var/lib/private/kabinet-room/token && ln -s private/kabinet-room /var/lib/kabinet-room
"${apt[@]}" remove kabinet >"$work/apt.out" 2>&1 || { cat "$work/apt.out"; fail "apt-get remove"; }
[ -f /var/lib/kabinet-room/token ] || fail "the removal deleted the room's state"
"${apt[@]}" purge kabinet >"$work/apt.out" 2>&1 || { cat "$work/apt.out"; fail "apt-get purge"; }
dpkg-query -W -f='${Status}' kabinet 2>/dev/null | grep -qv 'not-installed' && fail "dpkg still knows the package after the purge"
for path in "${state[@]}" $(cat "$work/new_paths"); do
  [ -e "$path" ] || [ -L "$path" ] && fail "$path is left after the purge"
done
echo "ok: a removal keeps the room's state, a purge deletes it and every file of the package"
