#!/usr/bin/env bash
# A shipped .clap exports clap_entry and nothing else, and needs only the
# system's libraries.
#   exports.sh so|dll FILE
set -euo pipefail
kind=$1 file=$2
fail() { echo "FAIL $file: $*"; exit 1; }

if [[ $kind == so ]]; then
  exports=$(${NM:-nm} -D --defined-only "$file" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')
  [[ $exports == "D clap_entry " ]] || fail "exports are: $exports"
  for lib in $(${OBJDUMP:-objdump} -p "$file" | awk '/NEEDED/ {print $2}'); do
    case $lib in
      libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2 | ld-linux-aarch64.so.1) ;;
      *) fail "depends on $lib" ;;
    esac
  done
else
  exports=$(${OBJDUMP:-objdump} -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/\[/ && NR > 1 {print $NF}' | sort | tr '\n' ' ')
  [[ $exports == "clap_entry " ]] || fail "exports are: $exports"
  for dll in $(${OBJDUMP:-objdump} -p "$file" | awk '/DLL Name:/ {print tolower($3)}' | sort -u); do
    case $dll in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | api-ms-win-*) ;;
      *) fail "imports $dll" ;;
    esac
  done
fi
echo "exports: $exports"
