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
exports=$(${NM:-nm} -D --defined-only "$so" | awk '{print $3}' | sort | tr '\n' ' ')
[[ $exports == "lv2_descriptor " ]] || fail "exports are: $exports"
if [[ ${2:-} != nodeps ]]; then
  for lib in $(${OBJDUMP:-objdump} -p "$so" | awk '/NEEDED/ {print $2}'); do
    case $lib in
      libc.so.6 | libm.so.6 | ld-linux-*.so.*) ;;
      *) fail "depends on $lib" ;;
    esac
  done
fi
echo "files: $files; exports: $exports"
