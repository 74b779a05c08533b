#!/bin/bash
# Every command of the suite read the same way: --help prints the usage on standard output with
# status 0, --version the command's name and the suite's version, and an option it does not know
# the usage on standard error with status 64, nothing on standard output.
# Usage: commands_test.sh BIN_FOLDER VERSION
set -u
bin=${1:?usage: commands_test.sh BIN_FOLDER VERSION}
version=${2:?usage: commands_test.sh BIN_FOLDER VERSION}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
faults=0
fail() {
  echo "FAIL: $*" >&2
  faults=$((faults + 1))
}

# The command line before the option, and the name --version gives.
commands=(
  "shell|kabinet"
  "banner|banner"
  "coins|coins"
  "magicsq|magicsq"
  "eatall|eatall"
  "EATALL.EXE|eatall"
  "kabinet-settings|kabinet-settings"
  "kabinet-monitor|kabinet-monitor"
  "kabinet-monitor script|kabinet-monitor"
  "kabinet-monitor terminal|kabinet-monitor"
  "kabinet-monitor web|kabinet-web"
  "kabinet-window|kabinet-window"
  "kabinet-web|kabinet-web"
)

for entry in "${commands[@]}"; do
  read -ra words <<<"${entry%%|*}"
  name=${entry##*|}
  words[0]=$bin/${words[0]}
  shown="${entry%%|*}"

  "${words[@]}" --help >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  [[ $status == 0 ]] || fail "$shown --help: status $status"
  grep -q '^usage: ' "$scratch/out" || fail "$shown --help: no usage on standard output"
  [[ -s $scratch/err ]] && fail "$shown --help: wrote to standard error"

  got=$("${words[@]}" --version 2>&1 </dev/null)
  status=$?
  [[ $status == 0 && $got == "$name $version" ]] || fail "$shown --version: \"$got\", status $status"

  "${words[@]}" --no-such-option >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  [[ $status == 64 ]] || fail "$shown --no-such-option: status $status, not 64"
  grep -q '^usage: ' "$scratch/err" || fail "$shown --no-such-option: no usage on standard error"
  [[ -s $scratch/out ]] && fail "$shown --no-such-option: wrote to standard output"
done

[[ $faults == 0 ]] || exit 1
echo "every command answers --help, --version and a wrong option"
