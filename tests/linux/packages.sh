#!/usr/bin/env bash
# The Debian packages as a user gets them, without installing anything on
# this machine: made by scripts/make-deb.sh from the build trees, twice (the
# same bytes both times), checked against SHA256SUMS, read by lintian (no
# error), unpacked with dpkg-deb -x into a folder of their own, and every
# binary in it loaded from there through the test host of its build, with
# the presets read through it.
#   packages.sh WORKDIR TSV PRESETS_TOOL [lv2-presets=PROGRAM] presets=TREE ARCH=TREE...
# ARCH is amd64, arm64, armhf or riscv64; PROGRAM is lv2_preset_values.
set -euo pipefail
work=$1 tsv=$2 presets_tool=$3
shift 3
here=$(cd "$(dirname "$0")/../.." && pwd)
lv2_presets=
if [[ ${1:-} == lv2-presets=* ]]; then
  lv2_presets=${1#lv2-presets=}
  shift
fi
declare -A tree deb_tree
for arg in "$@"; do
  key=${arg%%=*}
  [[ $key == presets ]] && continue
  deb_tree[$key]=${arg#*=}
done

rm -rf "$work"
mkdir -p "$work"
"$here/scripts/make-deb.sh" "$work/dist" "$@" > /dev/null
"$here/scripts/make-deb.sh" "$work/again" "$@" > /dev/null
(cd "$work/dist" && sha256sum --quiet -c SHA256SUMS)

status=0
fail() { echo "FAIL $*"; status=1; }
expected_values=$("$presets_tool" values "$tsv" | LC_ALL=C sort)
preset_count=$(wc -l <<< "$expected_values")
cmp -s "$work/dist/SHA256SUMS" "$work/again/SHA256SUMS" ||
  fail "two runs of make-deb.sh give different packages:"$'\n'"$(diff "$work/dist/SHA256SUMS" "$work/again/SHA256SUMS")"
source "$here/tests/linux/binary_checks.sh"

for arch in "${!deb_tree[@]}"; do
  deb=$(cd "$work/dist" && ls vantorelle_*_"$arch".deb)
  echo "== $deb"
  # lintian refuses nothing here but errors; its warnings are the README's.
  lintian --tag-display-limit 0 "$work/dist/$deb" > "$work/lintian.log" 2>&1 || true
  grep -v '^running with root privileges' "$work/lintian.log" || true
  grep -q '^E: ' "$work/lintian.log" && fail "$deb: lintian reports errors"
  depends=$(dpkg-deb -f "$work/dist/$deb" Depends)
  [[ $depends == *"libc6 (>= "* ]] || fail "$deb: Depends is '$depends', without the C library"

  root=$work/root-$arch
  dpkg-deb -x "$work/dist/$deb" "$root"
  # Only the binaries of this architecture's tree, checked by its hosts.
  tree=([${target_of[$arch]}]=${deb_tree[$arch]})
  fxps=("$root"/usr/share/vantorelle/presets/*.fxp)
  [[ ${#fxps[@]} == "$preset_count" ]] || fail "$deb holds ${#fxps[@]} .fxp presets, not $preset_count"
  vst2=$root/usr/lib/vst/Vantorelle.so
  host "$arch" "$vst2" check > "$work/check.log" 2>&1 ||
    { tail -n 5 "$work/check.log"; fail "$deb: usr/lib/vst/Vantorelle.so fails its checks"; }
  values=$(host "$arch" "$vst2" preset-load "${fxps[@]}" | tr -d '\r' | LC_ALL=C sort) || true
  [[ $values == "$expected_values" ]] || fail "$deb: usr/lib/vst/Vantorelle.so loads the presets as"$'\n'"$values"
  check_vst3 "$arch" "$root/usr/lib/vst3/Vantorelle.vst3" "$root/usr/share/vst3/presets/fenwhistle/Vantorelle"
  check_clap "$arch" "$root/usr/lib/clap/Vantorelle.clap" "${fxps[@]}"
  check_lv2 "$arch" "$root/usr/lib/lv2/Vantorelle.lv2"
  if [[ -x ${deb_tree[$arch]}/tools/render/vantorelle-render ]]; then
    [[ -f $root/usr/share/man/man1/vantorelle-render.1.gz ]] || fail "$deb: no man page for vantorelle-render"
    check_render "$arch" "$root/usr/bin/vantorelle-render" "${fxps[@]}"
  elif [[ -e $root/usr/bin/vantorelle-render ]]; then
    fail "$deb holds a renderer its tree does not have"
  fi
done
exit $status
