#!/usr/bin/env bash
# A program that prints presets as `vantorelle-presets values` does (name,
# then the seven values' bit patterns) prints exactly the factory presets.
#   same_values.sh TSV PRESETS_TOOL COMMAND [ARGS...]
set -euo pipefail
tsv=$1 tool=$2
shift 2
expected=$("$tool" values "$tsv" | LC_ALL=C sort)
got=$("$@" | tr -d '\r' | LC_ALL=C sort)
[[ $got == "$expected" ]] && exit 0
echo "FAIL $(basename "$1") gives"$'\n'"$got"$'\n'"not"$'\n'"$expected"
exit 1
