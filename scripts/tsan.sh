#!/usr/bin/env bash
# Builds the processor stress test, the VST3 and the test host with
# ThreadSanitizer in build/tsan and runs them. The stress: parameter changes
# from two threads, state and program calls from the message thread, the
# editor opened and closed in a real window on a private Xvfb display,
# rendering on the audio thread. Then the host's editor scenarios: the VST3
# built here loaded by the test host in a real window while its audio thread
# renders (the host's JUCE outside juce_core and juce_events is not
# instrumented: only the plug-in is under test), and its lifecycle scenario
# (fifty loads and unloads in one process), and a validator's checks back to
# back with its parameter fuzzing, for a fixed time on one core. Fails on any
# data race not listed in tests/tsan/suppressions.txt, on a failed scenario,
# and on a hang:
# the stress gives up two minutes after its time, and each run is killed
# three minutes after its budget.
#
# The build leaves out every SSE, NEON and AVX path (QUORVEX_SCALAR_KERNELS):
# the kernels' plain forms, whose golden renders run here too (not under the
# sanitizer's hang watch) and must match the fingerprints the vector builds
# record, bit for bit.
#
#   scripts/tsan.sh            30 s of stress, then the scenarios
#   scripts/tsan.sh 300        five minutes of stress
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvex_install_packages build test

seconds=${1:-${QUORVEX_STRESS_SECONDS:-30}}
build=build/tsan
jobs=$(nproc)
export DISPLAY=
ignore="-fsanitize-ignorelist=$PWD/tests/tsan/ignorelist.txt"

echo "== ThreadSanitizer build ($build)"
start=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEX_TSAN=ON -DQUORVEX_TESTS=ON -DQUORVEX_BENCH=OFF -DQUORVEX_WERROR=OFF -DQUORVEX_SCALAR_KERNELS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG $ignore" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG $ignore" > /dev/null
cmake --build "$build" -j "$jobs" --target processor_stress quorvex_host_tests golden_tests
echo "build: $(( $(date +%s) - start )) s"

echo "== Stress under ThreadSanitizer: ${seconds} s, the editor in a real window (Xvfb)"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan/suppressions.txt halt_on_error=0 exitcode=66 second_deadlock_stack=1 report_signal_unsafe=0"

# check NAME LIMIT COMMAND...: runs the command for at most LIMIT seconds and
# stops the script, naming the run, on a hang, a data race or a failure.
check() {
  local name=$1 limit=$2 status=0
  shift 2
  timeout -k 10 "$limit" "$@" || status=$?
  case $status in
    0) ;;
    124 | 137) echo "$name: HUNG, killed after $limit s"; exit 1 ;;
    66) echo "$name: data races reported above"; exit 1 ;;
    *) echo "$name failed (exit status $status)"; exit 1 ;;
  esac
}

# side_by_side RUN...: the runs (functions below) at once, two cores being
# enough for two; their output one after the other. Stops the script if any
# failed.
side_by_side() {
  local status=0 pids=() run
  for run in "$@"; do
    ( "$run" ) > "$build/$run.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  for run in "$@"; do cat "$build/$run.log"; done
  [[ $status == 0 ]] || exit 1
}

host="$build/tests/host/quorvex_host_tests"
stress() {
  check "ThreadSanitizer stress" $(( ${seconds%.*} + 180 )) \
    bash scripts/xvfb-run.sh "$build/tests/tsan/processor_stress" "$seconds"
}

scenarios() {
  echo "== The host's editor scenarios under ThreadSanitizer (Xvfb)"
  check "Host scenarios under ThreadSanitizer" 600 \
    bash scripts/xvfb-run.sh "$host" --gtest_filter='HostEditorScenarios.*'
}

# All fifty cycles, as in Release and ASan; a run that hangs is stopped
# after its fixed time.
lifecycles=${QUORVEX_TSAN_LIFECYCLES:-50}
lifecycle() {
  echo "== The plug-in loaded, edited, fuzzed and unloaded $lifecycles times under ThreadSanitizer (Xvfb)"
  check "Host lifecycle under ThreadSanitizer" 480 \
    env QUORVEX_LIFECYCLES="$lifecycles" bash scripts/xvfb-run.sh "$host" --gtest_filter='HostLifecycle.*'
}

# A validator's checks back to back, then its parameter fuzzing from its own
# thread, pinned to one core as the validator ran, for a fixed time.
validator_seconds=${QUORVEX_TSAN_VALIDATOR_SECONDS:-60}
validator() {
  echo "== Validator rounds under ThreadSanitizer (Xvfb, one core): ${validator_seconds} s"
  local core
  core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
  check "Validator rounds under ThreadSanitizer" $((validator_seconds + 240)) \
    env QUORVEX_VALIDATOR_SECONDS="$validator_seconds" QUORVEX_VALIDATOR_ROUNDS=100000 \
    taskset -c "$core" bash scripts/xvfb-run.sh "$host" --gtest_filter='HostValidatorRounds.*'
}

# Each run's rules are its own work (counts, thread clocks, a hang's fixed
# limit), so two share the machine: the fixed-time ones beside the longest.
side_by_side stress scenarios
side_by_side lifecycle validator
echo "ThreadSanitizer: 4 passed, 0 failed"

# The goldens in two shards side by side: under the sanitizer one process
# would leave a core idle for minutes.
echo "== Golden renders on the plain kernels"
start=$(date +%s)
status=0
for shard in 0 1; do
  GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard timeout -k 10 900 "$build/tests/golden/golden_tests" --gtest_brief=1 \
    > "$build/golden-$shard.log" 2>&1 &
done
for shard in 0 1; do wait -n || status=$?; done
cat "$build/golden-0.log" "$build/golden-1.log"
[[ $status == 0 ]] || { echo "Golden renders on the plain kernels failed (exit status $status)"; exit 1; }
goldens=$(cat "$build/golden-0.log" "$build/golden-1.log" | grep -oE '\[  PASSED  \] [0-9]+ test' | grep -oE '[0-9]+' \
  | awk '{ n += $1 } END { print n + 0 }')
echo "golden renders on the plain kernels: $goldens passed in $(( $(date +%s) - start )) s"
