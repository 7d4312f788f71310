#!/usr/bin/env bash
# One golden scenario through the Linux bundle hosted by JUCE's VST 3 code:
# the output equals the golden one and the VST 2.4 build's, run with the
# same seed by our VST 2.4 test host.
#   juce_scenario.sh JUCE_HOST BUNDLE SCENARIO GOLDEN TESTHOST VST2_PLUGIN OUTPREFIX SEED
set -euo pipefail
juce=$1 bundle=$2 scenario=$3 golden=$4 testhost=$5 vst2=$6 out=$7 seed=$8
"$juce" run "$bundle" "$scenario" "$out.juce.out" --seed "$seed"
"$testhost" compare "$out.juce.out" "$golden"
"$testhost" run "$vst2" "$scenario" "$out.vst2.out" --seed "$seed"
"$testhost" compare "$out.juce.out" "$out.vst2.out"
