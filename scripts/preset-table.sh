#!/usr/bin/env bash
# The README's table of factory presets, measured: each preset's .fxp loaded
# by vantorelle-render --measure at 48 kHz, its seven displays, broadband T30
# and the range of the octave bands' T30.
#   preset-table.sh RENDER_TOOL FACTORY_TSV FXP_DIR
set -euo pipefail
render=$1 tsv=$2 fxp=$3
echo "| Preset | For | RT60 | Furnish | SolidWl | ReflcWl | Predlay | Dry/Wet | Distnce | T30 | octave bands |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
tail -n +2 "$tsv" | tr -d '\r' | while IFS=$'\t' read -r name description rest; do
  [[ -n $name ]] || continue
  "$render" --measure --chunk "$fxp/$name.fxp" | awk -v name="$name" -v description="$description" '
    NR == 1 {  # "T30 from an impulse at R Hz, NAME DISPLAY ..."
      sub(/^[^,]*, /, "")
      n = split($0, f, " ")
      for (i = 2; i <= n; i += 2) displays = displays " | " f[i]
    }
    $1 == "broadband" { broadband = $2 " s" }
    $2 == "Hz" || $2 == "kHz" {
      if ($3 == "-") { open = 1; next }
      if (low == "" || $3 + 0 < low + 0) low = $3
      if (high == "" || $3 + 0 > high + 0) high = $3
    }
    END {
      spread = low == "" ? "-" : (low == high ? low : low "-" high) " s"
      if (open) spread = spread " (some bands without a 35 dB decay)"
      printf "| %s | %s%s | %s | %s |\n", name, description, displays, broadband, spread
    }'
done
