#!/usr/bin/env bash
# make bench-peers: installs the free reverbs that users pick instead of ours
# (Debian packages, not needed by the build or the tests) and times them
# beside our plug-in through the VST 2.4 interface, every rate in one run,
# rounds alternating. Usage: bench/peers.sh HOST OURS.so [extra host options]
set -euo pipefail

host=$1
ours=$2
shift 2

packages=(dragonfly-reverb-vst dpf-plugins-vst zam-plugins)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" > /dev/null 2>&1 || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Each peer's VST 2.4 binary, found where its package put it.
peer() {  # package, file name, label
  local path
  path=$(dpkg -L "$1" | grep -m1 "/$2\$") || { echo "no $2 in $1" >&2; exit 1; }
  peers+=(--label "$3" "$path")
}
peers=()
peer dragonfly-reverb-vst DragonflyPlateReverb-vst.so "Dragonfly Plate"
peer dragonfly-reverb-vst DragonflyRoomReverb-vst.so "Dragonfly Room"
peer dragonfly-reverb-vst DragonflyHallReverb-vst.so "Dragonfly Hall"
peer dpf-plugins-vst MVerb-vst.so "MVerb"
peer dpf-plugins-vst MaFreeverb-vst.so "MaFreeverb"
peer dpf-plugins-vst MaGigaverb-vst.so "MaGigaverb"
peer zam-plugins ZamVerb-vst.so "ZamVerb"

grep -m1 'Model name' /proc/cpuinfo /dev/null | sed 's/.*: */cpu: /' || true
# Ours at the defaults (the reference of the ratios), at the most expensive
# settings (Distnce 1, Furnish 1, both walls 0) and in double precision.
# ZamVerb reports on stderr at every block away from 48 kHz; that line is dropped.
"$host" --rates 44100,48000,96000,192000 --block 512 "$@" \
  --label "Vantorelle" "$ours" \
  --label "Vantorelle, most expensive" --set 6=1 --set 1=1 --set 2=0 --set 3=0 "$ours" \
  --label "Vantorelle, double" --double "$ours" \
  --label "Vantorelle, most expensive, double" --double --set 6=1 --set 1=1 --set 2=0 --set 3=0 "$ours" \
  "${peers[@]}" \
  2> >(grep -v "samplerate mismatch" >&2)
