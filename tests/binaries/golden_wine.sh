#!/usr/bin/env bash
# One scenario in a Windows build, under wine:
#   1. this build's engine reproduces the golden output bit for bit;
#   2. the DLL, loaded through its entry point with srand(SEED), writes exactly
#      what the engine writes with the generator seeds the DLL drew.
#   golden_wine.sh WINE TESTHOST_EXE DLL REPLAY_EXE REPLAY SCENARIO GOLDEN OUT SEED
set -euo pipefail
wine=$1 host=$2 dll=$3 replay_exe=$4 replay=$5 scenario=$6 golden=$7 out=$8 seed=$9
"$wine" "$replay_exe" "Z:$scenario" "Z:$golden"
"$wine" "$host" run "$dll" "$scenario" "$out" --seed "$seed"
"$replay" "$scenario" "$out"
