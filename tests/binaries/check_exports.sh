#!/usr/bin/env bash
# Exported names and run-time dependencies of one shipped binary: it exports
# exactly the NAMEs and needs only the system's libraries (on Windows gdi32
# among them, for the editors' windows).
#   check_exports.sh so|dll FILE [--data] [--no-deps] NAME...
# --data: the exports of a .so are data (an entry structure, not a function).
# --no-deps: the exports only (a sanitizer build needs the sanitizers' runtimes).
# NM and OBJDUMP name the binutils for another architecture's .so.
set -euo pipefail
kind=$1 file=$2
shift 2
data= deps=1
while [[ ${1:-} == --* ]]; do
  case $1 in
    --data) data=1 ;;
    --no-deps) deps= ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
  shift
done
[[ $# -gt 0 ]] || { echo "usage: check_exports.sh so|dll FILE [--data] [--no-deps] NAME..."; exit 2; }
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
fail() { echo "FAIL $file: $*"; exit 1; }

if [[ $kind == so ]]; then
  symbols=$("${NM:-nm}" -D --defined-only "$file")
  exports=$(awk '{print $3}' <<< "$symbols" | sort | tr '\n' ' ')
  [[ $exports == "$expected" ]] || fail "exports are: $exports"
  if [[ $data ]]; then
    others=$(awk '$2 != "D" {print $2 " " $3}' <<< "$symbols" | tr '\n' ' ')
    [[ -z $others ]] || fail "exports that are not data: $others"
  fi
  if [[ $deps ]]; then
    for lib in $("${OBJDUMP:-objdump}" -p "$file" | awk '/NEEDED/ {print $2}' | sort); do
      case $lib in
        libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2 | ld-linux-aarch64.so.1 | ld-linux-armhf.so.3 | \
        ld-linux-riscv64-lp64d.so.1) ;;
        *) fail "depends on $lib" ;;
      esac
    done
  fi
else
  exports=$(objdump -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/\[/ && NR > 1 {print $NF}' | sort | tr '\n' ' ')
  [[ $exports == "$expected" ]] || fail "exports are: $exports"
  if [[ $deps ]]; then
    for dll in $(objdump -p "$file" | awk '/DLL Name:/ {print tolower($3)}' | sort -u); do
      case $dll in
        kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll | advapi32.dll | ntdll.dll | api-ms-win-*) ;;
        *) fail "imports $dll" ;;
      esac
    done
  fi
fi
echo "exports: $exports"
