#!/usr/bin/env bash
# Builds core-layer probes with core's own settings: one that includes core and
# the engines must compile, each that includes the editor must not.
set -uo pipefail
build=${1:?usage: layer_direction.sh <build folder>}
if ! out=$(cmake --build "$build" --target layer_probe_core 2>&1); then
  printf 'core code that includes core did not compile:\n%s\n' "$out"
  exit 1
fi
status=0
for probe in editor editor_data panel; do
  if out=$(cmake --build "$build" --target "layer_probe_$probe" 2>&1); then
    echo "core code that includes the editor compiled: layer_probe_$probe"
    status=1
  elif ! grep -q 'No such file' <<< "$out"; then
    printf 'layer_probe_%s failed for another reason than a header it cannot see:\n%s\n' "$probe" "$out"
    status=1
  fi
done
[[ $status == 0 ]] && echo "layers: core compiles, core including the editor does not"
exit "$status"
