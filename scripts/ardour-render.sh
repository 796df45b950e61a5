#!/usr/bin/env bash
# Loads the VST3 into Ardour 7 without a GUI (dummy audio backend), plays one
# note and reads the track's meter. Needs Debian's `ardour` package; builds
# nothing.
#
#   scripts/ardour-render.sh [--require-signal] [BUNDLE]
#
# BUNDLE defaults to the Release build's Quorvex.vst3. Exit status 0 when
# Ardour loaded the plug-in; with --require-signal the meter must also have
# shown signal while the note was held.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

require_signal=""
bundle=""
for a in "$@"; do
  case "$a" in
    --require-signal) require_signal="require-signal" ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    -*) echo "unknown option: $a" >&2; exit 2 ;;
    *) bundle="$a" ;;
  esac
done
bundle=${bundle:-$repo/build/release/plugin/Quorvex_artefacts/Release/VST3/Quorvex.vst3}

ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst3-scanner
if [ ! -x "$scanner" ] || ! command -v ardour7-lua > /dev/null; then
  echo "Ardour 7 not found (Debian package: ardour)" >&2
  exit 2
fi
if [ ! -d "$bundle" ]; then
  echo "no VST3 bundle at $bundle (build the Quorvex_VST3 target first)" >&2
  exit 2
fi
bundle=$(cd "$bundle" && pwd)

# Ardour keeps its plug-in cache, config and scan log under HOME; a throw-away
# one leaves the user's own setup untouched and starts every run clean.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
unset DISPLAY
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/Quorvex.vst3"
# Ardour ignores a scan result that is not strictly newer than the plug-in,
# and the scanner stamps it in whole seconds: a copy made in the same second
# as the scan would never be listed.
find "$HOME/.vst3/Quorvex.vst3" -exec touch -d '1 minute ago' {} +

# Ardour finds a scanned plug-in by a hash of the module's path as the scanner
# was given it, so hand it exactly the path Ardour derives from ~/.vst3.
LD_LIBRARY_PATH=$ardour_lib "$scanner" "$HOME/.vst3/Quorvex.vst3"

timeout 300 ardour7-lua "$repo/tests/ardour/render_note.lua" "$work/session" $require_signal
