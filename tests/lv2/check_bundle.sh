#!/usr/bin/env bash
# The bundle's files, its shared object's exports and, unless "nodeps" is
# given, its run-time dependencies (the C library only). NM and OBJDUMP name
# the tools for another architecture.
#   check_bundle.sh BUNDLE [nodeps]
set -euo pipefail
bundle=$1 so=$1/Vantorelle.so
fail() { echo "FAIL $bundle: $*"; exit 1; }
files=$(cd "$bundle" && ls | sort | tr '\n' ' ')
for f in manifest.ttl Vantorelle.ttl Vantorelle.so; do
  [[ -f $bundle/$f ]] || fail "no $f (files: $files)"
done
echo "files: $files"
options=()
[[ ${2:-} == nodeps ]] && options+=(--no-deps)
exec "$(dirname "$0")/../binaries/check_exports.sh" so "$so" "${options[@]}" lv2_descriptor
