#!/usr/bin/env bash
# scripts/check-layers over a small tree: it passes a tree whose layers
# include only what they may, and fails one whose core includes a header of
# the content layer, naming the file and line.
set -euo pipefail
source_dir=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/engine/core/base" "$tree/engine/content/canvas"
cp "$source_dir/scripts/check-layers" "$tree/scripts/"
printf '#include "engine/core/base/context.h"\n' >"$tree/engine/core/base/a.cpp"
printf '#include "engine/core/base/context.h"\n' >"$tree/engine/content/canvas/b.cpp"
"$tree/scripts/check-layers" || { echo "a clean tree was refused"; exit 1; }

printf '#include <cstdint>\n#include "engine/content/canvas/canvas.h"\n' \
  >"$tree/engine/core/base/upward.cpp"
if report=$("$tree/scripts/check-layers" 2>&1); then
  echo "an include of a higher layer passed"
  exit 1
fi
grep -q 'engine/core/base/upward.cpp:2: engine/core may not include engine/content/canvas/canvas.h' \
  <<<"$report" || { echo "unexpected report: $report"; exit 1; }
