#!/bin/bash
# The tree's C++ in the style of its .clang-format, as a checked fact: formats every C++ file of the
# tree (in a git checkout the files git tracks and the new ones it does not ignore; elsewhere every
# file but those under build folders and hidden ones) with clang-format-16 and names each file whose
# text would change, failing when there is one. With --fix, formats them in place instead. One
# version only: another clang-format lays out some lines differently, and the check would then fail
# on a tree that is formatted.
# Usage: check_format.sh [--fix] [SOURCE_FOLDER]   (the folder defaults to the tree this script is in)
# CLANG_FORMAT names another binary of version 16 where it is not on the PATH as clang-format-16.
set -euo pipefail
fix=false
if [[ ${1:-} == --fix ]]; then
  fix=true
  shift
fi
[[ $# -le 1 && ${1:-} != -* ]] || { echo "usage: check_format.sh [--fix] [SOURCE_FOLDER]" >&2; exit 64; }
root=${1:-$(dirname "$0")/..}
formatter=${CLANG_FORMAT:-clang-format-16}
command -v "$formatter" >/dev/null || { echo "$formatter is missing: tools/setup.sh tests installs it" >&2; exit 69; }
version=$("$formatter" --version)
[[ $version =~ version\ 16\. ]] || { echo "$formatter is not clang-format 16: $version" >&2; exit 69; }
cd "$root"

cpp_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'
  else
    find . -mindepth 1 \( -name 'build*' -o -name '.*' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0'
  fi
}
files=()
while IFS= read -r -d '' file; do
  if [[ -f $file ]]; then files+=("$file"); fi  # git still lists a file deleted but not yet committed
done < <(cpp_files | sort -z)
((${#files[@]} > 0)) || { echo "no C++ files in $PWD"; exit 0; }

if $fix; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P "$(nproc)" "$formatter" --style=file -i
  echo "formatted ${#files[@]} files"
  exit 0
fi

# A file beside its formatted text: how many lines differ, where any do.
drift() {
  local formatted
  formatted=$(mktemp)
  if ! "$formatter" --style=file "$1" >"$formatted"; then
    echo "$1: clang-format failed"
  elif ! cmp -s "$1" "$formatted"; then
    echo "$1: $(diff "$1" "$formatted" | grep -c '^[<>]') lines differ"
  fi
  rm -f "$formatted"
}
export -f drift
export formatter
drifted=$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$(nproc)" bash -c 'drift "$1"' drift | sort)
if [[ -n $drifted ]]; then
  echo "$drifted"
  echo "$(wc -l <<<"$drifted") of ${#files[@]} files are not formatted: tools/check_format.sh --fix formats them"
  exit 1
fi
echo "all ${#files[@]} C++ files are formatted"
