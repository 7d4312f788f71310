#!/usr/bin/env bash
# A state saved by one build in one format loads the same seven values in
# every other: the VST chunk and the CLAP state are the same 28 bytes.
#   state_cross.sh SAVER WORKDIR ENDPOINT...
# ENDPOINT is NAME,RUNNER,HOST,PLUGIN: NAME starts with vst- or clap- (the
# test host's chunk-/state- commands), RUNNER is native, wine or qemu.
# SAVER is one of the NAMEs.
set -euo pipefail
saver=$1 workdir=$2
shift 2
declare -A runner host plugin
names=()
for endpoint in "$@"; do
  IFS=, read -r name r h p <<< "$endpoint"
  names+=("$name") runner[$name]=$r host[$name]=$h plugin[$name]=$p
done

call() {  # call NAME save|load FILE [VALUES...]
  local name=$1 action=$2
  shift 2
  local sub
  case $name in vst-*) sub=chunk-$action ;; clap-*) sub=state-$action ;; esac
  case ${runner[$name]} in
    native) "${host[$name]}" "$sub" "${plugin[$name]}" "$@" ;;
    wine) wine "${host[$name]}" "$sub" "${plugin[$name]}" "$@" ;;
    qemu) qemu-aarch64 -L /usr/aarch64-linux-gnu "${host[$name]}" "$sub" "${plugin[$name]}" "$@" ;;
  esac
}

mkdir -p "$workdir"
state=$workdir/saved-by-$saver.state
# Saved as set (3 = 1.5 out of range), loaded clamped (1.5 becomes 1.0).
call "$saver" save "$state" 0=0.1 1=0.9 2=0.25 3=1.5 4=0.333 5=0.7 6=0.05
[[ $(stat -c %s "$state") == 28 ]] || { echo "FAIL $saver saved $(stat -c %s "$state") bytes"; exit 1; }
expected=$(printf '0x%08x\n' 0x3dcccccd 0x3f666666 0x3e800000 0x3f800000 0x3eaa7efa \
  0x3f333333 0x3d4ccccd)

status=0
for name in "${names[@]}"; do
  got=$(call "$name" load "$state" | tr -d '\r' | awk '{print $3}')
  if [[ $got == "$expected" ]]; then
    echo "$name loads what $saver saved"
  else
    echo "FAIL $name loads what $saver saved as:"
    echo "$got"
    status=1
  fi
done
exit $status
