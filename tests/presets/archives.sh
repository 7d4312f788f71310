#!/usr/bin/env bash
# The release archives as a user gets them: made by scripts/make-dist.sh
# from the build trees, checked against SHA256SUMS, unpacked, and every
# binary in them loaded through the test host (the DLLs under wine, the
# ARM64 ones under qemu, both slices of a macOS binary through the Mach-O
# loader), with every preset in them read through it: the
# .fxp files through each VST binary, an LV2 bundle's presets through lilv,
# the .vstpreset files through each binary of a VST 3 bundle; every relative
# link and picture of the Markdown files in them resolves inside the archive.
#   archives.sh WORKDIR TSV PRESETS_TOOL [lv2-presets=PROGRAM] TREE=DIR...
# TREE is linux, win64, win32, aarch64, armhf, riscv64, web or macos; PROGRAM is
# lv2_preset_values.
set -euo pipefail
work=$1 tsv=$2 presets_tool=$3
shift 3
here=$(cd "$(dirname "$0")/../.." && pwd)
lv2_presets=
if [[ ${1:-} == lv2-presets=* ]]; then
  lv2_presets=${1#lv2-presets=}
  shift
fi
declare -A tree
for arg in "$@"; do tree[${arg%%=*}]=${arg#*=}; done
version=$(head -n 1 "$here/VERSION")

rm -rf "$work"
mkdir -p "$work"
"$here/scripts/make-dist.sh" "$work/dist" "$@" > /dev/null
(cd "$work/dist" && sha256sum --quiet -c SHA256SUMS)

status=0
fail() { echo "FAIL $*"; status=1; }
source "$here/tests/linux/binary_checks.sh"
source "$here/tests/macos/bundle_checks.sh"

expected_values=$("$presets_tool" values "$tsv" | LC_ALL=C sort)
preset_count=$(wc -l <<< "$expected_values")
for file in $(cd "$work/dist" && ls vantorelle-*); do
  folder=${file%.zip}
  folder=${folder%.tar.gz}
  archive=${folder#vantorelle-$version-}
  echo "== $file"
  twice=$(cmake -E tar tf "$work/dist/$file" | sed 's|/$||' | LC_ALL=C sort | uniq -d)
  [[ -z $twice ]] || fail "$file holds entries twice: $(echo $twice)"
  mkdir -p "$work/unpacked/$archive"
  (cd "$work/unpacked/$archive" && cmake -E tar xf "$work/dist/$file")
  top=$(ls -A "$work/unpacked/$archive")
  [[ $top == "$folder" ]] || { fail "$file unpacks into '$top', not one folder $folder"; continue; }
  root=$work/unpacked/$archive/$folder

  # What the list gives this archive, and nothing else.
  # (A name with folders adds to the entry of its first folder.)
  wanted=$(awk -v a="$archive" '!/^#/ && NF >= 3 && ($1 == "*" || $1 == a) {
             if (NF >= 4) { n = $4; sub(/\/.*/, "", n) } else { n = $3; sub(/.*\//, "", n) }
             print n }' "$here/scripts/dist-contents" | LC_ALL=C sort -u)
  got=$(ls -A "$root" | LC_ALL=C sort)
  [[ $got == "$wanted" ]] || fail "$file holds [$(echo $got)], the list gives [$(echo $wanted)]"

  # The documentation as the archive holds it: no link leads to a file that
  # only the source tree has.
  if node "$here/scripts/check-links.mjs" "$root" "$root" > "$work/links.log"; then
    tail -n 1 "$work/links.log"
  else
    cat "$work/links.log"
    fail "$file: its Markdown files link to what it does not hold"
  fi

  fxps=()
  if [[ -d $root/presets ]]; then
    fxps=("$root"/presets/*.fxp)
    [[ ${#fxps[@]} == "$preset_count" ]] || fail "$file holds ${#fxps[@]} presets, not $preset_count"
  fi
  # Every entry is checked by its kind; a kind without a check here fails,
  # so a format added to the list comes with its check.
  binaries=0
  mapfile -t entries < <(ls -A "$root")
  for entry in "${entries[@]}"; do
    path=$root/$entry
    echo "-- $entry"
    case $entry in
      README.md | CHANGELOG.md | LICENSE | THIRD-PARTY-NOTICES.md | docs | presets | vst3-presets) ;;
      *.vst3)
        binaries=$((binaries + 1))
        check_vst3 "$archive" "$path" "$root/vst3-presets" ;;
      *.lv2)
        binaries=$((binaries + 1))
        check_lv2 "$archive" "$path" ;;
      *.clap)
        binaries=$((binaries + 1))
        if [[ $archive == macos ]]; then
          macos_binary "$archive" "$path" claphost state-load "${fxps[@]}"
        else
          check_clap "$archive" "$path" "${fxps[@]}"
        fi ;;
      *.vst)
        binaries=$((binaries + 1))
        macos_binary "$archive" "$path" testhost preset-load "${fxps[@]}" ;;
      site)
        binaries=$((binaries + 1))
        node "$here/tests/web/site_check.mjs" "$path" "$here/tests/data/golden" "$version" ||
          fail "$file: the site fails its check" ;;
      vantorelle-render)
        binaries=$((binaries + 1))
        check_render "$archive" "$path" "${fxps[@]}" ;;
      *.so | *.dll)
        binaries=$((binaries + 1))
        host "$archive" "$path" check > "$work/check.log" 2>&1 ||
          { tail -n 5 "$work/check.log"; fail "$file: $entry fails its checks"; continue; }
        tail -n 1 "$work/check.log"
        values=$(host "$archive" "$path" preset-load "${fxps[@]}" | tr -d '\r' | LC_ALL=C sort) ||
          { fail "$file: $entry cannot load the presets"; continue; }
        [[ $values == "$expected_values" ]] ||
          fail "$file: $entry loads the presets as"$'\n'"$values"$'\n'"not"$'\n'"$expected_values" ;;
      *) fail "$file: no check for $entry (add one to tests/presets/archives.sh)" ;;
    esac
  done
  [[ $binaries -gt 0 ]] || fail "$file holds no binary"
done
exit $status
