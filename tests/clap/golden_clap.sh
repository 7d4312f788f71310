#!/usr/bin/env bash
# One golden scenario through a .clap file, loaded by the CLAP test host.
#   golden_clap.sh native CLAPHOST CLAP SCENARIO GOLDEN OUT SEED COMPARE
#     the output equals the golden one (same seeds from the same rand);
#   golden_clap.sh wine|qemu CLAPHOST CLAP SCENARIO GOLDEN OUT SEED COMPARE
#                  TESTHOST VST REPLAY
#     the output equals the VST build's for the same seed on the same
#     system, and the engine of this build with those seeds (the platform's
#     rand gives other seeds than the golden ones).
# COMPARE is the Linux testhost (its compare command).
set -euo pipefail
runner=$1 claphost=$2 clap=$3 scenario=$4 golden=$5 out=$6 seed=$7 compare=$8
case $runner in
  native) run=() ;;
  wine) run=(wine) ;;
  qemu) run=(qemu-aarch64 -L /usr/aarch64-linux-gnu) ;;
esac
"${run[@]}" "$claphost" run "$clap" "$scenario" "$out" --seed "$seed" | tr -d '\r'
if [[ $runner == native ]]; then
  "$compare" compare "$out" "$golden"
else
  testhost=$9 vst=${10} replay=${11}
  "${run[@]}" "$testhost" run "$vst" "$scenario" "$out.vst" --seed "$seed"
  "$compare" compare "$out" "$out.vst"
  "$replay" "$scenario" "$out"
fi
