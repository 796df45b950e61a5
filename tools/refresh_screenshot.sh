#!/usr/bin/env bash
# Takes docs/editor.png from the Standalone app built from this tree, the way
# a user sees it: a real window on a private Xvfb (scripts/xvfb-run.sh), the
# editor at 1126x790 (window scale 1.0, from a settings file in a temporary
# HOME, so the real settings are never touched), grabbed with xwd once it has
# drawn and cut to the window. Run by hand when the look changes, and look at
# the picture before committing it.
#
#   tools/refresh_screenshot.sh [build folder, default build/release]
#
# Needs, beside what the tests use (xvfb, x11-utils): x11-apps (xwd) and
# imagemagick (convert).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
for tool in Xvfb xwd xwininfo convert; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: apt-get install xvfb x11-utils x11-apps imagemagick" >&2; exit 1; }
done
convert -version 2> /dev/null | grep -q ImageMagick || { echo "convert is not ImageMagick's: apt-get install imagemagick" >&2; exit 1; }

cmake --build "$build" --target Quorvex_Standalone
app=$(find "$build/plugin" -path '*Standalone/Quorvex' -type f -perm -u+x | head -n 1)
[ -n "$app" ] || { echo "no Standalone app under $build/plugin" >&2; exit 1; }

home=$(mktemp -d)
shot=$(mktemp --suffix=.png)
trap 'rm -rf "$home" "$shot"' EXIT
mkdir -p "$home/.config/Quorvex"
cat > "$home/.config/Quorvex/Quorvex.settings" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="windowScale" val="1.0"/>
</PROPERTIES>
XML

# Inside the private display: start the app, wait for its window to be
# mapped and drawn (the editor's start-up timer and first repaints), grab it.
# JUCE draws the window's frame itself (title bar above, a border around), so
# the editor is the 1126x790 at the bottom centre of the window.
HOME="$home" XDG_CONFIG_HOME="$home/.config" APP="$app" SHOT="$shot" scripts/xvfb-run.sh bash -c '
  set -euo pipefail
  "$APP" > /dev/null 2>&1 &
  pid=$!
  trap "kill $pid 2> /dev/null || true; wait $pid 2> /dev/null || true" EXIT
  window=
  for _ in $(seq 1 200); do
    window=$(xwininfo -root -tree 2> /dev/null | awk "/\"Quorvex\"/ {print \$1; exit}")
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the Standalone window did not appear" >&2; xwininfo -root -tree >&2; exit 1; }
  sleep 3
  width=$(xwininfo -id "$window" | awk "/Width:/ {print \$2}")
  height=$(xwininfo -id "$window" | awk "/Height:/ {print \$2}")
  border=$(( (width - 1126) / 2 ))
  top=$(( height - 790 - border ))
  [ "$border" -ge 0 ] && [ "$top" -ge 0 ] || { echo "the window is ${width}x${height}, smaller than the editor" >&2; exit 1; }
  xwd -id "$window" -silent | convert xwd:- -crop "1126x790+${border}+${top}" +repage "$SHOT"
'
cp "$shot" docs/editor.png
echo "docs/editor.png updated: $(identify -format '%wx%h' docs/editor.png)"
