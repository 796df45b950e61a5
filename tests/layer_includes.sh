#!/usr/bin/env bash
# The includes against the layers' direction that the compiler would let
# through: a path that climbs out of its folder ("../"), and a JUCE GUI module
# named in core (processor/, audio/) or the engines, whose targets get JUCE's
# GUI headers anyway through juce_audio_processors. Any other wrong-way include
# does not compile: each layer's target sees only the folders below it.
set -uo pipefail
cd "${1:?usage: layer_includes.sh <source folder>}"
climbs=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\./' engines processor audio editor panels)
gui=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](juce_gui_basics|juce_gui_extra|juce_graphics)/' \
  engines processor audio)
status=0
if [[ -n $climbs ]]; then
  printf 'includes that climb out of their folder:\n%s\n' "$climbs"
  status=1
fi
if [[ -n $gui ]]; then
  printf 'JUCE GUI modules included below the editor:\n%s\n' "$gui"
  status=1
fi
[[ $status == 0 ]] && echo "layers: no include against their direction"
exit "$status"
