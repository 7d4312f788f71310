#!/usr/bin/env bash
# The bundle's files, its shared objects' exports (the plug-in's and the
# editor's) and, unless "nodeps" is given, their run-time dependencies (the C
# library only: the editor loads the X library itself when it opens). NM and
# OBJDUMP name the tools for another architecture.
#   check_bundle.sh BUNDLE [nodeps]
set -euo pipefail
bundle=$1 so=$1/Vantorelle.so
fail() { echo "FAIL $bundle: $*"; exit 1; }
files=$(cd "$bundle" && ls | sort | tr '\n' ' ')
for f in manifest.ttl Vantorelle.ttl Vantorelle.so Vantorelle_ui.so; do
  [[ -f $bundle/$f ]] || fail "no $f (files: $files)"
done
echo "files: $files"
options=()
[[ ${2:-} == nodeps ]] && options+=(--no-deps)
check=$(dirname "$0")/../binaries/check_exports.sh
"$check" so "$so" "${options[@]}" lv2_descriptor
exec "$check" so "$bundle/Vantorelle_ui.so" "${options[@]}" lv2ui_descriptor
