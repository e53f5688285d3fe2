#!/usr/bin/env bash
# Times "Add All PSD File(s) In Folder" on a tree of 10,000 documents in 1,000
# folders, next to `find` on the same tree.
#   bench/scan_tree.sh [build-dir]
set -euo pipefail
build=${1:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"

# The test builds the tree where it is told to, scans it and prints its time.
QT_QPA_PLATFORM=offscreen TESSAPLY_SCAN_TREE="$tree" \
  "$build/bin/joblist_tests" --gtest_filter='AddFolderLarge.*' | grep '^\[ scan'

for run in 1 2 3; do
  start=$(date +%s%N)
  count=$(find "$tree" -type f -name '*.psd' | wc -l)
  end=$(date +%s%N)
  echo "[ find     ] run $run: $count files in $(( (end - start) / 1000000 )) ms"
done
