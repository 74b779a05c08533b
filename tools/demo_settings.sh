#!/usr/bin/env bash
# Makes the demo's settings file with kabinet-settings init: the suite's standard names and texts,
# and the passwords the README lists (Хозяин with ключ, Учитель with мел, everybody else гость).
# Usage: tools/demo_settings.sh BIN_FOLDER FILE
set -euo pipefail
tool=${1:?usage: tools/demo_settings.sh BIN_FOLDER FILE}/kabinet-settings
file=${2:?usage: tools/demo_settings.sh BIN_FOLDER FILE}
printf '%s\n' ключ мел гость | "$tool" --file "$file" init >/dev/null
