#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in build/fuzz and
# runs each one for a bounded time. Fails when any of them finds a crash; the
# crashing input is kept in build/fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh                         every target, 60 s each
#   QUORVEX_JOBS=3 scripts/fuzz.sh          builds with three jobs and runs three
#                                           targets at a time (default: all cores)
#   scripts/fuzz.sh 600                     every target, 10 minutes each
#   QUORVEX_FUZZ_SECONDS=3600 scripts/fuzz.sh fuzz_state
#   build/fuzz/tests/fuzz/fuzz_state <input>    replays one input
#   scripts/fuzz.sh --build-only gui_tests  only builds, the fuzzers and the named targets
#
# The same build runs the editor's tests under the sanitizers (scripts/test.sh):
# one ASan build of the shared code serves both.
#
# The corpus found so far lives in build/fuzz/corpus/<target> and is reused;
# the seeds are tests/fuzz/corpus/<target> plus the states the processor
# itself saves (written by fuzz_seeds on every run).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvex_install_packages build test

seconds=${QUORVEX_FUZZ_SECONDS:-60}
build_only=()
if [[ $# -gt 0 && $1 == --build-only ]]; then shift; build_only=("$@"); set --; fi
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_state fuzz_preset fuzz_userdata fuzz_import)

build=build/fuzz
jobs=${QUORVEX_JOBS:-$(nproc)}
export DISPLAY=

echo "== Fuzz build ($build)"
start=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEX_FUZZ=ON -DQUORVEX_TESTS=ON -DQUORVEX_BENCH=OFF -DQUORVEX_WERROR=OFF -DQUORVEX_LOG_ASSERTIONS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" > /dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" fuzz_seeds "${build_only[@]}"
echo "build: $(( $(date +%s) - start )) s"
[[ ${#build_only[@]} -eq 0 ]] || exit 0

generated="$build/corpus-generated"
rm -rf "$generated"
"$build/tests/fuzz/fuzz_seeds" "$generated"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target per core at a time: each is single-threaded and runs for its
# fixed time whatever runs beside it.
run_target() {
  local target=$1 name=${1#fuzz_}
  local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  local seeds=() dir
  for dir in "tests/fuzz/corpus/$name" "$generated/$name"; do
    [[ -d $dir ]] && seeds+=("$dir")
  done
  # Leaks are looked for once, at exit (LeakSanitizer, detect_leaks=1 above),
  # not after every input: libFuzzer ran an input again and scanned the whole
  # heap whenever it ended with more allocations than frees (on the state
  # target's corpus, 30 % more executions plus the scans). A leak still fails
  # the run, with the allocation's stack; `-detect_leaks=1` on a replay of the
  # corpus names the input. Nothing else writes the corpus while a target
  # runs, so it is not reread every second.
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
                 -detect_leaks=0 -reload=0 -artifact_prefix="$artifacts/")
  case $name in
    state|preset) options+=(-max_len=65536 -dict=tests/fuzz/state.dict) ;;
    userdata|import) options+=(-max_len=8192) ;;
  esac
  local status=0
  "$build/tests/fuzz/$target" "${options[@]}" "$corpus" "${seeds[@]}" > "$build/$target.log" 2>&1 || status=$?
  echo "$status" > "$build/$target.status"
}

for target in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  echo "== $target: ${seconds} s"
  rm -f "$build/$target.status"
  run_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  log="$build/$target.log"
  if [[ $(cat "$build/$target.status" 2>/dev/null) == 0 ]]; then
    grep -E '^(fuzz_|stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$log" || true
  else
    tail -n 60 "$log"
    echo "!! $target failed; inputs in $build/artifacts/${target#fuzz_}, full log in $log"
    failed+=("$target")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzzing found crashes in: ${failed[*]}"
  exit 1
fi
echo "Fuzzing: ${#targets[@]} passed, 0 failed"
