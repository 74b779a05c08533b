#!/bin/bash
# The format check on a small tree of its own, in the tree's style: a formatted tree passes; a
# drifted file, tracked or new, is named and fails the check while one in an ignored build folder
# is left alone; --fix formats the drifted files and leaves the check passing.
# Usage: format_check_test.sh CHECK_FORMAT_SCRIPT CLANG_FORMAT_STYLE
set -u
check=${1:?usage: format_check_test.sh CHECK_FORMAT_SCRIPT CLANG_FORMAT_STYLE}
style=${2:?usage: format_check_test.sh CHECK_FORMAT_SCRIPT CLANG_FORMAT_STYLE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $1:"
  cat "$work/out"
  failures=$((failures + 1))
}

tree=$work/tree
mkdir -p "$tree/platform" "$tree/build"
cp "$style" "$tree/.clang-format"
echo 'build*/' >"$tree/.gitignore"
printf '#include "platform/wake.h"\n\nint wake() { return 1; }\n' >"$tree/platform/wake.cpp"
printf '#pragma once\n\nint wake();\n' >"$tree/platform/wake.h"
printf 'int  built( ){return 2;}\n' >"$tree/build/generated.cpp"
git -C "$tree" init -q && git -C "$tree" add -A && git -C "$tree" -c user.name=t -c user.email=t@t commit -qm tree

"$check" "$tree" >"$work/out" || fail "a formatted tree is refused"

printf 'int  later( ){return 1;}\n' >>"$tree/platform/wake.cpp"
printf 'struct  Fresh{int a;};\n' >"$tree/platform/fresh.h"
if "$check" "$tree" >"$work/out"; then fail "drift passes"; fi
grep -q '^platform/wake.cpp: ' "$work/out" || fail "the drifted tracked file is not named"
grep -q '^platform/fresh.h: ' "$work/out" || fail "the drifted new file is not named"
if grep -q 'platform/wake.h\|generated' "$work/out"; then fail "a formatted or ignored file is named"; fi

"$check" --fix "$tree" >"$work/out" || fail "--fix fails"
"$check" "$tree" >"$work/out" || fail "the tree --fix formatted is refused"
grep -q '^int  built' "$tree/build/generated.cpp" || { echo "ignored build output changed" >"$work/out"; fail "--fix"; }

((failures == 0)) || exit 1
echo "ok: the format check names every drifted file, --fix formats them, the build output is left alone"
