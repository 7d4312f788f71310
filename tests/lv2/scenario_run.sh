#!/usr/bin/env bash
# One scenario through the LV2 bundle, compared with a reference output: a
# golden file, or (REFERENCE "vst:PLUGIN") what the VST build gives for the
# same scenario and seed.
#   scenario_run.sh LV2HOST TESTHOST URI SCENARIO REFERENCE OUT SEED
set -euo pipefail
lv2host=$1 testhost=$2 uri=$3 scenario=$4 reference=$5 out=$6 seed=$7
if [[ $reference == vst:* ]]; then
  "$testhost" run "${reference#vst:}" "$scenario" "$out.vst" --seed "$seed"
  reference=$out.vst
fi
"$lv2host" run "$uri" "$scenario" "$out" --seed "$seed"
"$testhost" compare "$out" "$reference"
