#!/usr/bin/env bash
# Installs the Debian packages that building and running the suite need; with the argument tests,
# also what the tests and benchmarks need; with fuzz, what the fuzzers need; with package, what
# tools/package.sh needs. Safe to run again: when all of them are there it changes nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config  # build
  console-cyrillic        # the console font of the 640x350 mode, embedded when building
  libpng-dev              # the harness's snapshots of the 640x350 mode, and the window's screenshots
  libgif-dev              # the harness's runs as animated GIFs (--movie)
  libtomlplusplus-dev     # the shell's settings file
  libsodium-dev           # the shell's password hashes
  libsdl2-dev libx11-dev  # the window, and the desktop's bell
  libboost-dev            # the web monitor's HTTP and WebSocket server
  libqrencode-dev         # the classroom's address as a QR code in the terminal
)
case "${1:-}" in
  tests)
    packages+=(
      libgtest-dev            # tests
      libbenchmark-dev        # benchmarks
      tmux                    # the terminal tests: a real terminal to type at and read back
      screen                  # ... and GNU screen, read back through a tmux pane
      xvfb openbox            # the window tests: a desktop with a small window manager, for fullscreen
      xdotool wmctrl          # ... keys and the mouse typed into it, and a polite close
      xclip                   # ... the clipboard and the primary selection it pastes
      x11-apps x11-xkb-utils  # ... screenshots (xwd), and the Russian keyboard layout (setxkbmap)
      util-linux              # the file tests: another user (setpriv), a small full disk (unshare)
      chromium python3-websocket  # the web monitor's tests: a real browser driven through its DevTools
      python3-pil             # ... its screenshots read back
      nodejs                  # ... and the page's modules alone, under node:test
      nginx-light openssl     # ... behind a reverse proxy with TLS
      gdb                     # ... a core of the server (gcore) searched for a pasted password
      clang-format-16 clang-tidy-16  # the tree's format and its lint, checked by the tests
      systemd                 # the classroom's service unit, checked by systemd-analyze
      # The Debian package's test: built by tools/package.sh, checked by lintian; the installed
      # desktop entry, AppStream data and manual pages validated.
      debhelper lintian
      desktop-file-utils appstream man-db
    )
    ;;
  package) packages+=(debhelper) ;;  # tools/package.sh: the package built with Debian's own tools
  fuzz) packages+=(clang-16 libclang-rt-16-dev) ;;  # libFuzzer, and a clang that has std::source_location
  "") ;;
  *) echo "usage: tools/setup.sh [tests|fuzz|package]" >&2; exit 64 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
