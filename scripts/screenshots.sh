#!/usr/bin/env bash
# Renders the editor at 765x537, 1126x790, 1294x908 and 2252x1580 on every
# effect page, the LFO and mix views, with the preset browser, the settings
# page, its MPE page and the about screen open, in help mode and with the MPE
# keyboard, as PNG files in <build>/screenshots/ for a look by eye:
#
#   scripts/screenshots.sh [build folder, default build/release]
#
# The build folder must be configured with -DQUORVEX_TESTS=ON; gui_tests is
# built first. Nothing is checked: the disabled test only draws.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
cmake --build "$build" -j3 --target gui_tests
DISPLAY= "$build/tests/editor/gui_tests" --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
echo "Screenshots in $build/screenshots/"
