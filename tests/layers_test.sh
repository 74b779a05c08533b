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
  mkdir -p "$work/tree"/{platform,runtime,monitor,coins}
  echo '#include <unistd.h>' >"$work/tree/platform/adapter.h"
  echo '#include "platform/adapter.h"' >"$work/tree/runtime/state.h"
  echo '#include "platform/adapter.h"' >"$work/tree/monitor/main.cpp"
  printf '#include "runtime/kabinet.h"\n#include "coins/board.h"\n' >"$work/tree/coins/main.cpp"
  echo 'add_kabinet_program(coins main.cpp)' >"$work/tree/coins/CMakeLists.txt"
  [[ $# -eq 0 ]] || echo "$2" >>"$work/tree/$1"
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
platform/wake.cpp|#include "monitor/back_ends.h"
platform/wake.cpp|#include "coins/board.h"
monitor/main.cpp|#include "runtime/console.h"
monitor/main.cpp|  #  include <banner/x.h>
runtime/state.h|#include "monitor/snapshot.h"
runtime/state.h|#include "shell/settings.h"
coins/main.cpp|#include "platform/adapter.h"
coins/main.cpp|#include "monitor/ending.h"
coins/main.cpp|#include "magicsq/square.h"
coins/main.cpp|#include "../runtime/state.h"
monitor/CMakeLists.txt|target_link_libraries(kabinet-monitor PRIVATE kabinet_runtime)
coins/CMakeLists.txt|target_link_libraries(coins PRIVATE kabinet_platform)
CASES

((failures == 0)) || exit 1
echo "ok: the layer check catches every upward include and link, and passes a sound tree"
