#!/usr/bin/env bash
# A chunk saved by one build restores the same seven values in all of them.
#   chunk_cross.sh SAVER WORKDIR LINUX_TESTHOST LINUX_SO WIN64_TESTHOST WIN64_DLL
#                  WIN32_TESTHOST WIN32_DLL [AARCH64_TESTHOST AARCH64_SO]
# SAVER is linux, win64, win32 or aarch64; the Windows test hosts run under
# wine, the aarch64 one is a command that runs it (under an emulator).
set -euo pipefail
saver=$1 workdir=$2
declare -A testhost=([linux]=$3 [win64]=$5 [win32]=$7)
declare -A plugin=([linux]=$4 [win64]=$6 [win32]=$8)
builds=(linux win64 win32)
if [[ $# -ge 10 ]]; then
  testhost[aarch64]=$9
  plugin[aarch64]=${10}
  builds+=(aarch64)
fi

host() {  # host BUILD SUBCOMMAND ARGS... (the plug-in goes after the subcommand)
  local build=$1 sub=$2
  shift 2
  if [[ $build == linux || $build == aarch64 ]]; then
    "${testhost[$build]}" "$sub" "${plugin[$build]}" "$@"
  else
    wine "${testhost[$build]}" "$sub" "${plugin[$build]}" "$@"
  fi
}

mkdir -p "$workdir"
chunk=$workdir/saved-by-$saver.chunk
host "$saver" chunk-save "$chunk" 0=0.1 1=0.9 2=0.25 3=1 4=0.333 5=0.7 6=0.05
# The float bit patterns of those seven values.
expected=$(printf '0x%08x\n' 0x3dcccccd 0x3f666666 0x3e800000 0x3f800000 0x3eaa7efa \
  0x3f333333 0x3d4ccccd)

status=0
for build in "${builds[@]}"; do
  got=$(host "$build" chunk-load "$chunk" | tr -d '\r' | awk '{print $3}')
  if [[ $got == "$expected" ]]; then
    echo "$build restores the chunk saved by $saver"
  else
    echo "FAIL $build restores the chunk saved by $saver as:"
    echo "$got"
    status=1
  fi
done
exit $status
