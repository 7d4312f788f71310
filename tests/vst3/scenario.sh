#!/usr/bin/env bash
# One scenario through a VST 3 bundle, in both ways the test host drives it:
# parameter changes at the start of the next call, and joined calls with the
# changes as points inside them (--points). Each output must equal this
# build's engine running EXPECTED (the VST 2.4 build's behaviour) with the
# seeds the plug-in drew, and, where given, the golden output.
#   scenario.sh "RUNNER" VST3HOST BUNDLE SCENARIO EXPECTED REPLAY OUTPREFIX SEED [COMPARE GOLDEN]
# RUNNER is empty, "wine" or the emulator command; COMPARE is `testhost compare`'s binary.
set -euo pipefail
runner=$1 host=$2 bundle=$3 scenario=$4 expected=$5 replay=$6 out=$7 seed=$8
compare=${9:-} golden=${10:-}
for mode in plain points; do
  flag=()
  [[ $mode == points ]] && flag=(--points)
  # shellcheck disable=SC2086
  $runner "$host" run "$bundle" "$scenario" "$out.$mode.out" --seed "$seed" "${flag[@]}" | tr -d '\r'
  "$replay" "$expected" "$out.$mode.out"
  if [[ -n $golden ]]; then
    "$compare" compare "$out.$mode.out" "$golden"
  fi
done
