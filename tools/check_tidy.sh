#!/bin/bash
# clang-tidy-16 with the checks of .clang-tidy over every C++ file of the tree (not a build's
# output), each compiled as BUILD_FOLDER's compile_commands.json says; a file no build compiles
# there (the fuzzers outside a fuzz build) takes the flags of its nearest neighbour. The headers of
# the tree are checked wherever they are included. Prints every finding, and fails when there is one.
# Usage: check_tidy.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
root=$(realpath "${1:?usage: check_tidy.sh SOURCE_FOLDER BUILD_FOLDER}")
build=$(realpath "${2:?usage: check_tidy.sh SOURCE_FOLDER BUILD_FOLDER}")
tidy=clang-tidy-16
command -v "$tidy" >/dev/null || { echo "check_tidy: $tidy is not installed (tools/setup.sh tests)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "check_tidy: no compile_commands.json in $build" >&2; exit 1; }

# The tree's own files: every folder at the top but the builds and the hidden ones.
mapfile -d '' files < <(find "$root" \( -path "$root/build*" -o -path "$root/.*" \) -prune -o -type f -name '*.cpp' -print0 |
                        sort -z)
folders=$(printf '%s\n' "${files[@]}" | sed "s|^$root/||; s|/.*||" | sort -u | paste -sd '|')
quoted_root=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c '"$0" -p "$1" --quiet --warnings-as-errors="*" --header-filter="$2" "$3" \
                                        >"$4/$(printf %s "$3" | tr / _)" 2>&1' \
        "$tidy" "$build" "^$quoted_root/($folders)/" {} "$logs" || status=1
# Only the findings: clang-tidy counts the warnings it kept quiet about on every file.
cat "$logs"/* | grep -Ev '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$|treated as errors' || true
[ "$status" = 0 ] || echo "check_tidy: findings above (checks in .clang-tidy)" >&2
exit "$status"
