#!/usr/bin/env bash
# Builds the processor stress test with ThreadSanitizer in build/tsan and runs
# it: parameter changes from two threads, state and program calls from the
# message thread, the editor opened and closed, rendering on the audio thread.
# Fails on any data race not listed in tests/tsan/suppressions.txt.
#
#   scripts/tsan.sh            30 s of stress
#   scripts/tsan.sh 300        five minutes
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvex_install_packages build test

seconds=${1:-${QUORVEX_STRESS_SECONDS:-30}}
build=build/tsan
jobs=$(nproc)
export DISPLAY=

echo "== ThreadSanitizer build ($build)"
start=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEX_TSAN=ON -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF -DQUORVEX_WERROR=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" > /dev/null
cmake --build "$build" -j "$jobs" --target processor_stress
echo "build: $(( $(date +%s) - start )) s"

echo "== Stress under ThreadSanitizer: ${seconds} s"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan/suppressions.txt halt_on_error=0 exitcode=66 second_deadlock_stack=1 report_signal_unsafe=0"
"$build/tests/tsan/processor_stress" "$seconds"
echo "ThreadSanitizer: 1 passed, 0 failed"
