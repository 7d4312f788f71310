#!/usr/bin/env bash
# A bundle description with an extra data file (a presets file, as the
# manifest generator takes them): the file is copied in, and lilv finds the
# preset it holds for the plug-in.
#   resource_bundle.sh LV2TTL LV2HOST DIR RESOURCE PRESET_URI
set -euo pipefail
generator=$1 host=$2 dir=$3 resource=$4 preset=$5
rm -rf "$dir" && mkdir -p "$dir/Vantorelle.lv2"
"$generator" "$dir/Vantorelle.lv2" Vantorelle.so "$resource"
cmp "$resource" "$dir/Vantorelle.lv2/$(basename "$resource")"
info=$(LV2_PATH="$dir:/usr/lib/lv2" "$host" info urn:fenwhistle:vantorelle)
echo "$info"
grep -q "preset $preset " <<< "$info" || { echo "FAIL: preset $preset not found"; exit 1; }
# A name that is not a plain file name is refused.
if "$generator" "$dir/Vantorelle.lv2" "bad name.so" 2> /dev/null; then
  echo "FAIL: a file name with a blank was taken"; exit 1
fi
