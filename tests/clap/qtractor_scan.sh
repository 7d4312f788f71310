#!/usr/bin/env bash
# Qtractor's CLAP scanner (headless) finds the plug-in: its name, 2 audio
# inputs and 2 outputs, no MIDI, 7 parameters, an editor (GUI), the state
# extension (EXT).
#   qtractor_scan.sh SCANNER CLAP
set -euo pipefail
scanner=$1 clap=$(realpath "$2")
line=$(echo "CLAP:$clap" | QT_QPA_PLATFORM=offscreen HOME=$(mktemp -d) "$scanner" 2>/dev/null |
  grep '^CLAP|' || true)
echo "$line"
pattern="^CLAP\|Vantorelle\|2:2\|0:0\|7:0\|GUI,EXT,RT\|${clap}\|0\|0x[0-9a-f]+$"
[[ $line =~ $pattern ]] || { echo "FAIL expected a line matching $pattern"; exit 1; }
