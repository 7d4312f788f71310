#!/usr/bin/env bash
# Runs one scenario through a plug-in binary and compares with its golden output.
#   golden_run.sh TESTHOST PLUGIN SCENARIO GOLDEN OUT SEED
set -euo pipefail
"$1" run "$2" "$3" "$5" --seed "$6"
"$1" compare "$5" "$4"
