#!/usr/bin/env bash
# Builds and runs every test: the Release build with all tests and the
# conformance suite against the built VST3, Ardour playing the VST3, the
# engine tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# fuzzers and the ThreadSanitizer stress. Build folders are reused.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvex_install_packages

jobs=$(nproc)
export DISPLAY=
# Tests must never touch the real user's folders.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config"

echo "== Release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure --timeout 600

echo "== Ardour loads the VST3 headlessly and plays a note"
bash scripts/ardour-render.sh --require-signal

echo "== Engine tests under ASan + UBSan"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEX_PLUGIN=OFF -DQUORVEX_BENCH=OFF -DQUORVEX_SANITIZE=ON > /dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900

echo "== Fuzzers (about a minute each)"
bash scripts/fuzz.sh 60

echo "== ThreadSanitizer stress"
bash scripts/tsan.sh 30
