#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s), each with its
# own corpus under build-fuzz/corpus. Prints each one's last lines, executions a second among them.
# Usage: tools/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
tools/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The longest input of each: most parse a line or a few; a script reaches past its line bound, a
# picture to many runs over the full canvas, an adapter to the header and the keyboard's block, a
# settings file to every field and past the nesting bound many times over.
declare -A max_len=(
  [adapter_fuzz]=600 [draw_fuzz]=600 [fields_fuzz]=300 [file_lines_fuzz]=600 [format_number_fuzz]=8
  [mouse_report_fuzz]=64 [numbers_fuzz]=300 [paint_fuzz]=4096 [script_fuzz]=8192 [script_language_fuzz]=600
  [settings_fuzz]=4096 [terminal_input_fuzz]=600 [utf8_fuzz]=64 [web_message_fuzz]=128 [desktop_keys_fuzz]=300
)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${!max_len[@]}")
for target in $(printf '%s\n' "${targets[@]}" | sort); do
  corpus="$PWD/build-fuzz/corpus/$target"  # whole: a fuzzer may change its folder
  mkdir -p "$corpus"
  # A target's seeds, where it has some, show it the form its input takes.
  [ ! -d "fuzz/seeds/$target" ] || cp -n "fuzz/seeds/$target"/* "$corpus"/
  echo "== $target"
  "build-fuzz/bin/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" "$corpus" 2>&1 | tail -n 3
done
