#!/bin/bash
# The layers as a checked fact: programs include the runtime and their own folder, the runtime
# the platform, the monitor the platform, the platform only itself, and the CMake link lines point
# down the same way (the monitor never links the runtime). Prints every include or link that
# points up or sideways, and fails when there is one.
# Usage: check_layers.sh SOURCE_FOLDER
set -u
root=${1:?usage: check_layers.sh SOURCE_FOLDER}
programs="shell magicsq coins eatall banner"

# The folders of the suite whose headers a folder may include.
may_include() {
  case $1 in
    platform) echo platform ;;
    runtime) echo "runtime platform" ;;
    monitor) echo "monitor platform" ;;
    *) echo "runtime $1" ;;
  esac
}

# The suite's libraries that a folder's CMakeLists may not link.
may_not_link() {
  case $1 in
    platform) echo "kabinet_runtime kabinet_monitor_parts kabinet_monitor_life" ;;
    runtime) echo "kabinet_monitor_parts kabinet_monitor_life" ;;
    monitor) echo kabinet_runtime ;;
    *) echo "kabinet_platform kabinet_monitor_parts kabinet_monitor_life" ;;
  esac
}

faults=0
fault() {
  echo "upward: $1"
  faults=$((faults + 1))
}

for folder in platform runtime monitor $programs; do
  [[ -d $root/$folder ]] || continue
  allowed=" $(may_include "$folder") "
  while IFS= read -r found; do  # FILE:LINE:the include
    if [[ $found =~ \#[[:space:]]*include[[:space:]]*[\<\"]\.\./ ]]; then
      fault "$found (a path out of the folder)"
      continue
    fi
    [[ $found =~ \#[[:space:]]*include[[:space:]]*[\<\"]([^/\>\"]+)/ ]] || continue
    included=${BASH_REMATCH[1]}
    case " platform runtime monitor $programs " in *" $included "*) ;; *) continue ;; esac
    [[ $allowed == *" $included "* ]] || fault "$found"
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' "$root/$folder")

  [[ -f $root/$folder/CMakeLists.txt ]] || continue
  for library in $(may_not_link "$folder"); do
    while IFS= read -r found; do fault "$root/$folder/CMakeLists.txt:$found"; done \
      < <(grep -nw -- "$library" "$root/$folder/CMakeLists.txt")
  done
done

((faults == 0)) || { echo "$faults upward include(s) or link(s)"; exit 1; }
echo "the layers hold"
