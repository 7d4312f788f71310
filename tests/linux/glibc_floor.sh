#!/usr/bin/env bash
# The oldest C library that each binary loads with: every symbol version it
# needs from the C library must be at most FLOOR, except versions that the
# binary marks weak (the loader lets those be missing).
#   glibc_floor.sh FLOOR FILE...        e.g. glibc_floor.sh 2.35 Vantorelle.so
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: glibc_floor.sh FLOOR FILE..."; exit 2; }
floor=$1
shift
newer() { [[ $1 != "$floor" && $(printf '%s\n%s\n' "$floor" "$1" | sort -V | tail -n 1) == "$1" ]]; }

status=0
for file in "$@"; do
  [[ -f $file ]] || { echo "FAIL $file: missing"; status=1; continue; }
  # readelf reads every architecture's ELF files.
  needs=$(readelf -W -V "$file" | awk '
    /^ *0x[0-9a-f]+: Version: [0-9]+ +File:/ { lib = $5 }
    /Name: GLIBC_/ && lib ~ /^(libc|libm|libpthread|libdl|librt|ld-linux)/ {
      sub(/^GLIBC_/, "", $3); print $3, $5 }')
  highest=0
  while read -r version flags; do
    [[ -n $version ]] || continue
    if newer "$version" && [[ $flags != *WEAK* ]]; then
      symbols=$(readelf -W --dyn-syms "$file" | awk -v v="@GLIBC_$version" \
        'index($8, v) { sub(/@.*/, "", $8); print $8 }' | sort -u | tr '\n' ' ')
      echo "FAIL $file needs GLIBC_$version (newer than $floor) for: $symbols"
      status=1
    fi
    [[ $(printf '%s\n%s\n' "$highest" "$version" | sort -V | tail -n 1) == "$version" ]] && highest=$version
  done <<< "$needs"
  echo "$(basename "$(dirname "$file")")/$(basename "$file"): GLIBC_$highest at the newest"
done
exit $status
