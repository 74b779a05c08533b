#!/usr/bin/env bash
# Builds the suite's Debian package with debhelper from a clean copy of the tree, in OUT_FOLDER
# (default build-package/), and prints the .deb's path as its last line. The version is the CMake
# project's; the changelog that says it is written here, dated by the last commit.
# Usage: tools/package.sh [OUT_FOLDER]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" package
mkdir -p "${1:-$top/build-package}"
out=$(cd "${1:-$top/build-package}" && pwd)
version=$(sed -n 's/^project(kabinet VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || { echo "package.sh: no version in the CMake project" >&2; exit 1; }
maintainer=$(sed -n 's/^Maintainer: //p' "$top/packaging/debian/control")

source=$out/kabinet-$version
rm -rf "$source"
mkdir -p "$source"
# The tree as git knows it (uncommitted changes too, the build folders, other ignored files and
# OUT_FOLDER not); a tree without git is copied but for its build folders.
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    (cd "$top" && xargs -0 sh -c 'out=$1; shift; for f; do
       case $PWD/$f in "$out"/*) ;; *) [ -e "$f" ] && printf "%s\0" "$f" ;; esac
     done' - "$out") |
    tar -C "$top" --null -T - -cf - | tar -C "$source" -xf -
  date=$(git -C "$top" log -1 --format=%cD 2>/dev/null || date -R)
else
  tar -C "$top" --exclude='./build*' -cf - . | tar -C "$source" -xf -
  date=$(date -R)
fi
cp -r "$top/packaging/debian" "$source/debian"
cat >"$source/debian/changelog" <<CHANGELOG
kabinet ($version) unstable; urgency=medium

  * Kabinet $version.

 -- $maintainer  $date
CHANGELOG

echo "Building kabinet $version in $source (the log: $out/build.log)" >&2
# As many jobs as processors, unless DEB_BUILD_OPTIONS names its own parallel=N.
jobs=(-j"$(nproc)")
[[ ${DEB_BUILD_OPTIONS:-} == *parallel=* ]] && jobs=()
(cd "$source" && dpkg-buildpackage -b -us -uc "${jobs[@]}") >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log" >&2; echo "package.sh: dpkg-buildpackage failed" >&2; exit 1; }
deb=$out/kabinet_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }
echo "$deb"
