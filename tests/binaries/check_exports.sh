#!/usr/bin/env bash
# Exported names and run-time dependencies of one shipped binary.
#   check_exports.sh so|dll FILE
# NM and OBJDUMP name the binutils for another architecture's .so.
set -euo pipefail
kind=$1 file=$2
fail() { echo "FAIL $file: $*"; exit 1; }

if [[ $kind == so ]]; then
  exports=$("${NM:-nm}" -D --defined-only "$file" | awk '{print $3}' | sort | tr '\n' ' ')
  [[ $exports == "VSTPluginMain main " ]] || fail "exports are: $exports"
  needed=$("${OBJDUMP:-objdump}" -p "$file" | awk '/NEEDED/ {print $2}' | sort | tr '\n' ' ')
  for lib in $needed; do
    case $lib in
      libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2 | ld-linux-aarch64.so.1) ;;
      *) fail "depends on $lib" ;;
    esac
  done
else
  exports=$(objdump -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/\[/ && NR > 1 {print $NF}' | sort | tr '\n' ' ')
  [[ $exports == "VSTPluginMain main " ]] || fail "exports are: $exports"
  dlls=$(objdump -p "$file" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | api-ms-win-*) ;;
      *) fail "imports $dll" ;;
    esac
  done
fi
echo "exports: $exports"
