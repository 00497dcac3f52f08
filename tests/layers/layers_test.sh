#!/bin/sh
# scripts/check-layers on small trees under the real HACKING: it passes a tree whose includes
# run downwards and fails, naming the file, on one that runs upwards, one that runs sideways
# and a folder the table leaves out.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
check="$source_dir/scripts/check-layers"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree with every folder of the table, each file including only downwards.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/doc" "$work/tree/tests/support"
  cp "$source_dir/doc/HACKING.md" "$work/tree/doc/"
  for dir in "$source_dir"/src/*/; do mkdir -p "$work/tree/src/$(basename "$dir")"; done
  printf '#include "console/console.h"\n' >"$work/tree/tests/support/scripted.h"
  printf '#include "app/app.h"\n#include "version.h"\n' >"$work/tree/src/main.cpp"
  printf '#include "screen/screen.h"\n#include "state/program.h"\n' >"$work/tree/src/search/search.cpp"
  printf '#include "base/failure.h"\n#include "console/keys.h"\n' >"$work/tree/src/console/console.h"
}

expect_failure() {  # what, file, line to add, words the report must hold
  make_tree
  printf '%s\n' "$3" >>"$work/tree/$2"
  if "$check" "$work/tree" >"$work/out" 2>&1; then
    echo "FAIL: $1 was not caught"
    exit 1
  fi
  grep -q "$4" "$work/out" || { echo "FAIL: $1: the report lacks \"$4\":"; cat "$work/out"; exit 1; }
  echo "ok: $1"
}

make_tree
"$check" "$work/tree" || { echo "FAIL: a tree of downward includes was refused"; exit 1; }
expect_failure "an include upwards" src/console/console.h '#include "screen/screen.h"' \
  "src/console/console.h includes screen/screen.h: src/screen is above src/console"
expect_failure "an include sideways" src/search/search.cpp '#include "listing/listing.h"' \
  "src/listing is beside src/search"
expect_failure "the program including test support" src/app/app.h '#include "support/scripted.h"' \
  "tests/support is above src/app"
expect_failure "an include of no layer" src/state/program.h '#include "gui/window.h"' \
  "which is in no layer"
make_tree
mkdir "$work/tree/src/gui"
if "$check" "$work/tree" >"$work/out" 2>&1 || ! grep -q "src/gui is in no row" "$work/out"; then
  echo "FAIL: a folder missing from the table was not caught"
  exit 1
fi
echo "ok: a folder missing from the table"
