#!/usr/bin/env bash
# The VST 3 editor in JUCE's hosting code (the code of JUCE-based DAWs):
# `juce-vst3-host editor` opens it in a window of JUCE's (its XEmbed of the
# view) and, while its message loop runs, this script's inner part checks
# that the editor's window on the screen shows exactly what the editor draws
# alone (editor_images --render), at the defaults and after "0.25" is typed
# into Dry/Wet's value box; the host then checks that JUCE's Dry/Wet
# parameter holds 0.25.
#   juce_editor.sh HOST BUNDLE RENDERER WORKDIR
# Run under tests/editor/with_xvfb.sh.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../editor/real_host.sh"

if [[ ${1:-} != --inner ]]; then
  host=$1 bundle=$2 render=$3 work=$(realpath -m "$4")
  rm -rf "$work" && mkdir -p "$work"
  # JUCE takes a window manager's atoms as given and sets properties with
  # them; on a bare Xvfb they must exist first (interned here, and kept by a
  # client that stays connected, so the server does not reset).
  xprop -root -spy VANTORELLE_ATOM > /dev/null 2>&1 &
  holder=$!
  trap 'kill $holder 2> /dev/null || true' EXIT
  sleep 0.3
  for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
      _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    xprop -root -f VANTORELLE_ATOM 32a -set VANTORELLE_ATOM "$atom"
  done
  "$host" editor "$bundle" 5=0.25 "$(realpath "$0")" --inner "$render" "$work"
  exit
fi

render=$2 work=$3
geometry=$(xwininfo -root -tree | awk '/has no name/ && / 760x480\+/ { print $NF; exit }')
[[ -n $geometry ]] || fail "no editor window on the screen"
editor_at "$geometry" "JUCE's window"
same opened
type_dry_wet 0.25
same typed --value 5=0.25
