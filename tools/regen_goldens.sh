#!/usr/bin/env bash
# Records the golden render fingerprints (tests/golden/fingerprints.txt) from
# the current sources, in the Release build. Run it only when the sound is
# meant to change, and say in the commit why it did; the output lists every
# case whose samples moved, with its figures before and after.
#
#   tools/regen_goldens.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target golden_regen
DISPLAY= "$build/tests/golden/golden_regen" "$PWD/tests/golden/fingerprints.txt"
