#!/usr/bin/env bash
# Builds and runs every test: the format of the lines the last commit
# changed, the Release build with all tests and the conformance suite against
# the built VST3, Ardour playing the VST3, the editor tests, host scenarios,
# engine tests and golden renders under AddressSanitizer and
# UndefinedBehaviorSanitizer in the fuzzers' clang build, the fuzzers, and the
# ThreadSanitizer stress and host scenarios. The golden renders run on the
# kernels each platform ships: GCC's eight lanes in Release, clang's four in
# the fuzzers' build, the plain forms in the ThreadSanitizer build; the engine tests
# (which compare every lane with the plain form) also run on arm64's NEON
# kernels under qemu-user. Build folders are reused.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvex_install_packages build test tools

jobs=$(nproc)
export DISPLAY=
# Tests must never touch the real user's folders.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config"

# Every step below must pass (set -e); the counts feed the closing line.
passed=0
started=$(date +%s)
stage() { echo "== $1 (at $(( $(date +%s) - started )) s)"; }
count_ctest() {
  local n
  n=$(grep -oE 'tests passed, 0 tests failed out of [0-9]+' "$1" | grep -oE '[0-9]+$' | tail -n 1)
  passed=$((passed + ${n:-0}))
}
# A GoogleTest log: adds its passed tests to the count, and checks that the
# program rendered on the kernels its build stands for (the line the engine
# and golden tests print).
count_gtest() {
  local log=$1 kernels=$2 n
  if ! grep -qxF "kernels: $kernels" "$log"; then
    echo "!! expected the kernels \"$kernels\", the log says: $(grep -m1 '^kernels:' "$log" || echo nothing)"
    exit 1
  fi
  n=$(grep -oE '\[  PASSED  \] [0-9]+ test' "$log" | grep -oE '[0-9]+' | awk '{ n += $1 } END { print n + 0 }')
  passed=$((passed + n))
}
# A GoogleTest program in one shard per core, side by side; the shards' logs
# one after the other in the given log. Fails if a shard fails.
run_sharded() {
  local limit=$1 program=$2 log=$3 shard status=0
  for ((shard = 0; shard < jobs; shard++)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard timeout -k 10 "$limit" "$program" --gtest_brief=1 \
      > "$log.$shard" 2>&1 &
  done
  for ((shard = 0; shard < jobs; shard++)); do wait -n || status=$?; done
  for ((shard = 0; shard < jobs; shard++)); do cat "$log.$shard"; done | tee "$log"
  [[ $status == 0 ]] || { echo "!! $program failed (exit status $status)"; exit 1; }
}

stage "Format of the lines the last commit changed"
bash scripts/format-check.sh
passed=$((passed + 1))

# Warnings in our own code are errors in both builds: the Release build
# compiles all of it (engines, processor/, audio/, tests, benchmarks), the
# sanitizer build the engines and their tests.
stage "Release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEX_TESTS=ON -DQUORVEX_BENCH=ON -DQUORVEX_WERROR=ON -DQUORVEX_LOG_ASSERTIONS=ON > /dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure --timeout 600 | tee "$test_home/release.log"
count_ctest "$test_home/release.log"

stage "Ardour loads the VST3 headlessly and plays a note"
bash scripts/ardour-render.sh --require-signal
passed=$((passed + 1))

# The editor's tests again, with the editor itself under the sanitizers:
# closing it with a help box, a dialog and the engine menu open among them;
# then the host's scenarios, the VST3 built here loaded in a real window
# under Xvfb while audio renders, loaded and unloaded fifty times in one host
# process, and a validator's checks back to back with its parameter fuzzing
# from its own thread (on one core, for a fixed 30 s). Side by side, one per
# core. They share the fuzzers' clang build (ASan on our code and JUCE's
# parsers, UBSan on our code).
stage "Editor tests, host scenarios and validator rounds under ASan + UBSan (the fuzzers' build)"
bash scripts/fuzz.sh --build-only gui_tests quorvex_host_tests engine_tests golden_tests
QUORVEX_VALIDATOR_SECONDS=30 QUORVEX_VALIDATOR_ROUNDS=100000 \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/fuzz -j "$jobs" -R '^(gui_|host_editor_scenarios$|host_lifecycle$|host_validator_rounds$)' \
  --output-on-failure --timeout 900 | tee "$test_home/asan-editor.log"
count_ctest "$test_home/asan-editor.log"

# The engine tests under the sanitizers (every engine at every rate, low
# rates and user data among them), on what macOS ships: clang builds no
# eight-lane kernels. The golden renders give the GCC build's fingerprints,
# bit for bit.
stage "Engine tests and golden renders under ASan + UBSan, on the four-lane kernels (the fuzzers' clang build)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_sharded 900 build/fuzz/tests/engine_tests "$test_home/clang-engines.log"
count_gtest "$test_home/clang-engines.log" "four-lane SSE2"
run_sharded 900 build/fuzz/tests/golden/golden_tests "$test_home/clang-golden.log"
count_gtest "$test_home/clang-golden.log" "four-lane SSE2"
unset ASAN_OPTIONS UBSAN_OPTIONS

# What Apple silicon runs: the engines built for arm64, their tests under
# qemu-user (the engines alone; a fixed budget for build and run).
stage "Engine tests on arm64's four-lane NEON kernels (cross-built, under qemu-user)"
QUORVEX_JOBS=$jobs timeout -k 10 1200 bash scripts/aarch64.sh | tee "$test_home/arm64.log"
count_gtest "$test_home/arm64.log" "four-lane NEON"

stage "Fuzzers (30 s each)"
bash scripts/fuzz.sh 30
passed=$((passed + 4))

# The ThreadSanitizer build also leaves out every vector path: its golden
# renders check that the plain forms give the same bits.
stage "ThreadSanitizer: the stress and the host's editor scenarios (real windows under Xvfb); golden renders on the plain kernels"
QUORVEX_TSAN_VALIDATOR_SECONDS=30 bash scripts/tsan.sh 30 | tee "$test_home/tsan.log"
passed=$((passed + 4))
if ! grep -qxF "kernels: scalar (forced)" "$test_home/tsan.log"; then
  echo "!! expected the golden renders on the plain kernels"; exit 1
fi
n=$(grep -oE '^golden renders on the plain kernels: [0-9]+ passed' "$test_home/tsan.log" | grep -oE '[0-9]+' | head -n 1)
passed=$((passed + ${n:-0}))

echo "Took $(( $(date +%s) - started )) s"
echo "All suites: $passed passed, 0 failed"
