#!/usr/bin/env bash
# Builds the engine tests for arm64 with Debian's cross compiler and runs them
# under qemu-user: the NEON paths that Apple silicon runs, with their checks
# of every lane against the scalar form. GoogleTest is built for the target
# from Debian's sources (/usr/src/googletest). Engines and their tests only,
# at -O1: the results do not depend on the optimisation level (no contraction,
# no fast-math), and the build stays short.
#
#   scripts/aarch64.sh                       build and run (build/aarch64)
#   scripts/aarch64.sh --gtest_filter='Dsp*' passes its arguments to the tests
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvex_install_packages build test

build=build/aarch64
gtest=build/aarch64-gtest
jobs=${QUORVEX_JOBS:-$(nproc)}
toolchain="$PWD/cmake/aarch64-linux-gnu.cmake"
flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG")
export DISPLAY=

echo "== arm64 build ($build)"
start=$(date +%s)
if [[ ! -f $gtest/install/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S /usr/src/googletest -B "$gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${flags[@]}" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$PWD/$gtest/install" > /dev/null
  cmake --build "$gtest" -j "$jobs" --target install > /dev/null
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${flags[@]}" \
  -DQUORVEX_PLUGIN=OFF -DQUORVEX_TESTS=ON -DQUORVEX_BENCH=OFF -DQUORVEX_WERROR=ON \
  -DGTest_DIR="$PWD/$gtest/install/lib/cmake/GTest" > /dev/null
cmake --build "$build" -j "$jobs" --target engine_tests
echo "build: $(( $(date +%s) - start )) s"

echo "== Engine tests on arm64 (qemu-user), one shard per core"
start=$(date +%s)
logs=$(mktemp -d)
status=0
for ((shard = 0; shard < jobs; shard++)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard timeout -k 10 900 \
    qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/tests/engine_tests" --gtest_brief=1 "$@" > "$logs/$shard" 2>&1 &
done
for ((shard = 0; shard < jobs; shard++)); do wait -n || status=$?; done
for ((shard = 0; shard < jobs; shard++)); do cat "$logs/$shard"; done
rm -rf "$logs"
echo "run: $(( $(date +%s) - start )) s"
exit "$status"
