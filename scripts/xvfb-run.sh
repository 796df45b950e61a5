#!/usr/bin/env bash
# Runs a command against a private Xvfb display, for tests that open real
# windows (pop-up menus, modal boxes, keyboard focus):
#
#   scripts/xvfb-run.sh build/release/tests/editor/gui_tests --gtest_filter=RealWindow*
#
# Xvfb runs with -noreset, and the window-manager atoms JUCE 7.0.5 asks for are
# interned first: bare Xvfb has no window manager, and JUCE would otherwise
# hand X an empty atom and be killed with BadAtom.
set -euo pipefail

# Displays from :100 up, each tried by starting Xvfb on it: a number already
# taken makes that Xvfb exit, and the next is tried, so two runs started at
# the same moment (ctest -j) cannot share one. Not :0: JUCE connects to :0
# when DISPLAY is empty, and the headless tests beside this one must find no
# server there rather than this one, which goes away when its test ends.
number_file=$(mktemp)
xvfb_pid=
trap 'if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi; rm -f "$number_file"' EXIT
number=
for candidate in $(seq 100 399); do
  : > "$number_file"
  Xvfb ":$candidate" -displayfd 3 -screen 0 2400x1700x24 -noreset -nolisten tcp 3> "$number_file" > /dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$number_file" ] && break
    kill -0 "$xvfb_pid" 2> /dev/null || break
    sleep 0.05
  done
  if [ -s "$number_file" ] && kill -0 "$xvfb_pid" 2> /dev/null; then
    number=$(head -n 1 "$number_file" | tr -d '[:space:]')
    break
  fi
  kill "$xvfb_pid" 2> /dev/null || true
  wait "$xvfb_pid" 2> /dev/null || true
  xvfb_pid=
done
[ -n "$number" ] || { echo "Xvfb could not start on any display from :100 to :399" >&2; exit 1; }
display=":$number"

for _ in $(seq 1 100); do
  DISPLAY="$display" xprop -root > /dev/null 2>&1 && break
  sleep 0.05
done

i=0
for atom in WM_PROTOCOLS WM_STATE WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE _NET_WM_PING \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN \
            _NET_FRAME_EXTENTS _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS; do
  i=$((i + 1))
  DISPLAY="$display" xprop -root -f "QUORVEX_ATOM_$i" 32a -set "QUORVEX_ATOM_$i" "$atom"
done

DISPLAY="$display" "$@"
