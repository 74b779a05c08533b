#!/bin/bash
# The layers as a checked fact, over every folder with code but the tests, benchmarks and fuzzers
# (which may reach any piece they test or measure):
#   platform/            only itself
#   runtime/             the platform
#   monitor/shared/      the platform: what every back end of the monitor shares
#   monitor/BACK_END/    itself, monitor/shared and the platform (script, terminal, window, web:
#                        no back end reaches into another)
#   monitor/             its own files (kabinet-monitor's entry) any back end and the platform
#   settings/            the settings file and kabinet-settings: itself and the platform (the
#                        password's keys come from the platform's terminal decoder)
#   programs/PROGRAM/    itself and the runtime; the shell the settings too
# and the CMake link lines point down the same way (the monitor and the settings never link the
# runtime, a program never links the platform past the runtime). Prints every include or link that
# points up or sideways, and fails when there is one.
# Usage: check_layers.sh SOURCE_FOLDER
set -u
root=${1:?usage: check_layers.sh SOURCE_FOLDER}
back_ends="script terminal window web"

# The unit of the suite a path in the tree (a folder, or an include's path) belongs to:
# programs/shell, monitor/web, monitor, runtime, ...; nothing for a path outside the suite's code.
unit_of() {
  local path=$1
  case $path in
    programs/*/*) path=${path#programs/}; echo "programs/${path%%/*}" ;;
    monitor/shared/* | monitor/script/* | monitor/terminal/* | monitor/window/* | monitor/web/*)
      path=${path#monitor/}; echo "monitor/${path%%/*}" ;;
    monitor/* | platform/* | runtime/* | settings/*) echo "${path%%/*}" ;;
  esac
}

# The units a unit may include.
may_include() {
  case $1 in
    platform) echo platform ;;
    runtime) echo "runtime platform" ;;
    monitor/shared) echo "monitor/shared platform" ;;
    monitor/*) echo "$1 monitor/shared platform" ;;
    monitor) echo "monitor $(for b in shared $back_ends; do echo -n "monitor/$b "; done)platform" ;;
    settings) echo "settings platform" ;;
    programs/shell) echo "programs/shell runtime settings" ;;
    programs/*) echo "$1 runtime" ;;
  esac
}

# The suite's libraries a unit's CMakeLists may not link.
may_not_link() {
  local monitor_libraries="kabinet_monitor_parts kabinet_monitor_life"
  case $1 in
    platform) echo "kabinet_runtime kabinet_settings $monitor_libraries" ;;
    runtime) echo "kabinet_settings $monitor_libraries" ;;
    monitor*) echo "kabinet_runtime kabinet_settings" ;;
    settings) echo "kabinet_runtime $monitor_libraries" ;;
    programs/*) echo "kabinet_platform $monitor_libraries" ;;
  esac
}

faults=0
fault() {
  echo "upward: $1"
  faults=$((faults + 1))
}

folders=()
while IFS= read -r folder; do folders+=("${folder#"$root"/}"); done \
  < <(find "$root" -mindepth 1 -type d \( -name tests -o -name bench -o -name fuzz -o -name 'build*' -o -name '.*' \) -prune \
        -o -type f \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt \) -printf '%h\n' | sort -u)

for folder in "${folders[@]}"; do
  # The top CMakeLists, and programs/', tie the units together.
  [[ $folder == "$root" || $folder == programs ]] && continue
  unit=$(unit_of "$folder/")
  if [[ -z $unit ]]; then
    for file in "$root/$folder"/*.h "$root/$folder"/*.cpp "$root/$folder"/CMakeLists.txt; do
      [[ -f $file ]] && fault "$file: code in a folder of no layer"
    done
    continue
  fi
  allowed=" $(may_include "$unit") "
  while IFS= read -r found; do  # FILE:LINE:the include
    if [[ $found =~ \#[[:space:]]*include[[:space:]]*[\<\"]\.\./ ]]; then
      fault "$found (a path out of the folder)"
      continue
    fi
    [[ $found =~ \#[[:space:]]*include[[:space:]]*[\<\"]([^\>\"]+)[\>\"] ]] || continue
    included=$(unit_of "${BASH_REMATCH[1]}")
    [[ -z $included || $allowed == *" $included "* ]] || fault "$found"
  done < <(grep -HnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' "$root/$folder"/* 2>/dev/null)

  [[ -f $root/$folder/CMakeLists.txt ]] || continue
  for library in $(may_not_link "$unit"); do
    while IFS= read -r found; do fault "$root/$folder/CMakeLists.txt:$found"; done \
      < <(grep -nw -- "$library" "$root/$folder/CMakeLists.txt")
  done
done

((faults == 0)) || { echo "$faults upward include(s) or link(s)"; exit 1; }
echo "the layers hold"
