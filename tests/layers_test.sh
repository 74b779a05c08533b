#!/bin/bash
# The layer check on small trees of its own: each upward include or link is caught and named, and
# a tree whose layers hold passes.
# Usage: layers_test.sh CHECK_LAYERS_SCRIPT
set -u
check=${1:?usage: layers_test.sh CHECK_LAYERS_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree with the file holding the line, besides a few includes that are allowed.
tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"/{platform,runtime,monitor/shared,monitor/web,monitor/terminal,settings,programs/coins,programs/shell}
  echo '#include <unistd.h>' >"$work/tree/platform/adapter.h"
  echo '#include "platform/adapter.h"' >"$work/tree/runtime/state.h"
  printf '#include "platform/adapter.h"\n#include "monitor/terminal/screen.h"\n' >"$work/tree/monitor/main.cpp"
  echo '#include "platform/adapter.h"' >"$work/tree/monitor/shared/picture.h"
  printf '#include "monitor/shared/picture.h"\n#include "monitor/web/seat.h"\n' >"$work/tree/monitor/web/seat.cpp"
  echo '#include "monitor/shared/picture.h"' >"$work/tree/monitor/terminal/screen.cpp"
  printf '#include "platform/terminal_input.h"\n#include "settings/settings_file.h"\n' >"$work/tree/settings/settings_tool.cpp"
  printf '#include "runtime/kabinet.h"\n#include "programs/coins/board.h"\n' >"$work/tree/programs/coins/main.cpp"
  printf '#include "runtime/kabinet.h"\n#include "settings/settings.h"\n' >"$work/tree/programs/shell/login.cpp"
  echo 'add_kabinet_program(coins main.cpp)' >"$work/tree/programs/coins/CMakeLists.txt"
  echo 'target_link_libraries(kabinet-settings PRIVATE kabinet_settings kabinet_platform)' >"$work/tree/settings/CMakeLists.txt"
  [[ $# -eq 0 ]] || { mkdir -p "$(dirname "$work/tree/$1")"; echo "$2" >>"$work/tree/$1"; }
}

tree
if ! "$check" "$work/tree" >"$work/out"; then
  echo "FAIL: a tree whose layers hold is refused:"
  cat "$work/out"
  failures=$((failures + 1))
fi

while IFS='|' read -r file line; do
  tree "$file" "$line"
  if "$check" "$work/tree" >"$work/out" || ! grep -qF "$file" "$work/out"; then
    echo "FAIL: not caught: $line in $file"
    cat "$work/out"
    failures=$((failures + 1))
  fi
done <<'CASES'
platform/adapter.h|#include "runtime/state.h"
platform/wake.cpp|#include "monitor/shared/back_ends.h"
platform/wake.cpp|#include "programs/coins/board.h"
platform/wake.cpp|#include "settings/settings.h"
monitor/main.cpp|#include "runtime/console.h"
monitor/main.cpp|  #  include <programs/banner/x.h>
monitor/shared/picture.h|#include "monitor/web/wire.h"
monitor/web/seat.cpp|#include "monitor/terminal/screen.h"
monitor/web/seat.cpp|#include "settings/settings.h"
monitor/terminal/screen.cpp|#include "runtime/text.h"
runtime/state.h|#include "monitor/script/snapshot.h"
runtime/state.h|#include "settings/settings.h"
settings/settings_tool.cpp|#include "monitor/terminal/screen.h"
settings/settings_tool.cpp|#include "runtime/console.h"
programs/coins/main.cpp|#include "platform/adapter.h"
programs/coins/main.cpp|#include "monitor/shared/ending.h"
programs/coins/main.cpp|#include "programs/magicsq/square.h"
programs/coins/main.cpp|#include "settings/settings.h"
programs/coins/main.cpp|#include "../runtime/state.h"
monitor/CMakeLists.txt|target_link_libraries(kabinet-monitor PRIVATE kabinet_runtime)
settings/CMakeLists.txt|target_link_libraries(kabinet-settings PRIVATE kabinet_monitor_parts)
programs/coins/CMakeLists.txt|target_link_libraries(coins PRIVATE kabinet_platform)
elsewhere/thing.cpp|#include "platform/adapter.h"
CASES

((failures == 0)) || exit 1
echo "ok: the layer check catches every upward include and link, and passes a sound tree"
