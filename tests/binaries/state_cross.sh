#!/usr/bin/env bash
# A setting saved by one build restores the same seven values in every other,
# whatever the format: the VST 2.4 chunk, the VST 3 state and the CLAP state
# are the same 28 bytes, and the VST 3 builds also take the VST 2.4 bank
# image a replacing host hands over.
#   state_cross.sh SAVER WORKDIR [--out-of-range] NAME=RUNNER,HOST,PLUGIN...
# A NAME starting vst2- is a VST 2.4 endpoint (the test host's chunk-save and
# chunk-load), any other one uses state-save and state-load; vst3- endpoints
# also load the bank image. RUNNER is "-" (none), wine or an emulator. SAVER
# is one of the NAMEs. --out-of-range saves one value as 1.5, which every
# build must then load clamped to 1.0.
set -euo pipefail
saver=$1 workdir=$2
shift 2
third=1
if [[ ${1:-} == --out-of-range ]]; then
  third=1.5
  shift
fi
declare -A runner host plugin
names=()
for entry in "$@"; do
  name=${entry%%=*}
  IFS=, read -r r h p <<< "${entry#*=}"
  [[ $r == - ]] && r=
  runner[$name]=$r host[$name]=$h plugin[$name]=$p
  names+=("$name")
done
[[ -n ${host[$saver]:-} ]] || { echo "FAIL no endpoint named $saver"; exit 2; }

run() {  # run NAME save|load FILE [ARGS...]
  local name=$1 what=$2
  shift 2
  local sub
  if [[ $name == vst2-* ]]; then sub=chunk-${what}; else sub=state-${what}; fi
  # shellcheck disable=SC2086
  ${runner[$name]} "${host[$name]}" "$sub" "${plugin[$name]}" "$@" | tr -d '\r'
}

mkdir -p "$workdir"
state=$workdir/saved-by-$saver.state
run "$saver" save "$state" 0=0.1 1=0.9 2=0.25 3=$third 4=0.333 5=0.7 6=0.05 > /dev/null
[[ $(stat -c %s "$state") == 28 ]] || { echo "FAIL $saver saved $(stat -c %s "$state") bytes"; exit 1; }
# The float bit patterns of those seven values (3 clamped to 1.0).
expected=$(printf '0x%08x\n' 0x3dcccccd 0x3f666666 0x3e800000 0x3f800000 0x3eaa7efa \
  0x3f333333 0x3d4ccccd)

# The same chunk as a replacing host hands it over from a VST 2.4 project:
# 'VstW' header, then 'CcnK' ... 'FBCh' bank (big-endian fields) around it.
bank=$workdir/saved-by-$saver.fxb
{
  printf 'VstW\0\0\0\x08\0\0\0\x01\0\0\0\0'
  printf 'CcnK\0\0\0\xb4FBCh\0\0\0\x02vntr\0\0\x03\xe8\0\0\0\x01\0\0\0\0'
  head -c 124 /dev/zero
  printf '\0\0\0\x1c'
  cat "$state"
} > "$bank"

status=0
for name in "${names[@]}"; do
  files=("$state")
  [[ $name == vst3-* ]] && files+=("$bank")
  for file in "${files[@]}"; do
    got=$(run "$name" load "$file" | awk '{print $3}')
    if [[ $got == "$expected" ]]; then
      echo "$name restores $(basename "$file")"
    else
      echo "FAIL $name restores $(basename "$file") as:"
      echo "$got"
      status=1
    fi
  done
done
exit $status
