#!/usr/bin/env bash
# Fresh Debian 12 to an installed plug-in: packages, Release build, install.
# The VST3 goes to ~/.vst3 and the Standalone app to ~/.local/bin, where
# Linux hosts and shells look for them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvex_install_packages build

# The plug-in alone: tests and benchmarks are scripts/test.sh's.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF -DQUORVEX_WERROR=OFF
cmake --build build/release --target Quorvex_VST3 Quorvex_Standalone

artefacts=build/release/plugin/Quorvex_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Quorvex.vst3"
cp -r "$artefacts/VST3/Quorvex.vst3" "$HOME/.vst3/"
cp "$artefacts/Standalone/Quorvex" "$HOME/.local/bin/Quorvex"
echo "Installed $HOME/.vst3/Quorvex.vst3 and $HOME/.local/bin/Quorvex"
