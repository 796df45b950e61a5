#!/usr/bin/env bash
# Renders the editor with the snapshot test's code and copies the 1126x790
# picture to docs/editor.png for the README. Run by hand when the look changes.
#
#   tools/refresh_screenshot.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target gui_tests
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY= \
  "$build/tests/editor/gui_tests" --gtest_filter=EditorLayout.SnapshotsAtTheFourSizes
cp "$build/snapshots/editor_1126x790.png" docs/editor.png
echo "docs/editor.png updated"
