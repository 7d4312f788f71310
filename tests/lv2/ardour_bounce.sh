#!/usr/bin/env bash
# Vantorelle.lv2 in a real host, by hand (not part of make test): Ardour 7
# records noise, bounces it through the plug-in (RT60 2, Dry/Wet 0.75),
# and the bounce must equal, sample for sample, what lv2apply renders from
# the same recording with the same settings.
#   tests/lv2/ardour_bounce.sh [BUILD_TREE]   (default build/linux)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "${1:-$here/../../build/linux}" && pwd)
dir=$(mktemp -d /tmp/vantorelle-ardour.XXXXXX)
export LV2_PATH=$tree/lv2:/usr/lib/lv2
(cd "$dir" && ardour7-lua "$here/ardour/bounce.lua" "$dir") 2>&1 | tee "$dir/ardour.log" |
  grep -E '^(listed|recorded|instance|set|dry|bounced):|^  port'
python3 "$here/ardour/compare.py" "$dir" "$(grep '^dry:' "$dir/ardour.log" | awk '{print $2}')" \
  "$(grep '^bounced:' "$dir/ardour.log" | awk '{print $2}')"
