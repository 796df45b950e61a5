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

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 2400x1700x24 -noreset -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true' EXIT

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
