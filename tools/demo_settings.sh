#!/usr/bin/env bash
# Makes the demo's settings file with kabinet-settings: the names and passwords the README lists
# (Хозяин with ключ, Учитель with мел, everybody else гость) and the demo's credit texts.
# Usage: tools/demo_settings.sh BIN_FOLDER FILE
set -euo pipefail
tool=${1:?usage: tools/demo_settings.sh BIN_FOLDER FILE}/kabinet-settings
file=${2:?usage: tools/demo_settings.sh BIN_FOLDER FILE}
set_text() { "$tool" --file "$file" set "$@" >/dev/null; }
set_text owner_name "Хозяин"
set_text teacher_name "Учитель"
set_text notice "Кабинет: демонстрационный класс."
set_text heading "В кабинете:"
set_text credit_1 "Магические квадраты: квадрат нечетной стороны до 19."
set_text credit_2 "Игра в монетки: ханойская башня, ход за ходом."
set_text credit_3 "Съешь все!: съешьте все шары, не запираясь в стенах."
set_text credit_4 "Бегущая строка: программа banner, запускается отдельно."
set_text menu_line "Стрелки и Enter или мышь; Esc - выход"
for account in owner:ключ teacher:мел other:гость; do
  printf '%s\n' "${account#*:}" | "$tool" --file "$file" password "${account%%:*}" >/dev/null
done
