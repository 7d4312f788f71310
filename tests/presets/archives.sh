#!/usr/bin/env bash
# The release archives as a user gets them: made by scripts/make-dist.sh
# from the build trees, checked against SHA256SUMS, unpacked, and every
# binary in them loaded through the test host (the DLLs under wine, the
# ARM64 ones under qemu), with every preset in them read through it: the
# .fxp files through each VST binary, an LV2 bundle's presets through lilv,
# the .vstpreset files through each binary of a VST 3 bundle; every relative
# link and picture of the Markdown files in them resolves inside the archive.
#   archives.sh WORKDIR TSV PRESETS_TOOL [lv2-presets=PROGRAM] TREE=DIR...
# TREE is linux, win64, win32 or aarch64; PROGRAM is lv2_preset_values.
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

# Runs the test host that fits a binary of an archive.
host() {  # host ARCHIVE BINARY SUBCOMMAND ARGS...
  local archive=$1 binary=$2 sub=$3
  shift 3
  case $archive/$(basename "$binary") in
    linux-x86_64/*.so) "${tree[linux]}/testing/testhost/testhost" "$sub" "$binary" "$@" ;;
    windows/Vantorelle64.dll) wine "${tree[win64]}/testing/testhost/testhost.exe" "$sub" "$binary" "$@" ;;
    windows/Vantorelle32.dll) wine "${tree[win32]}/testing/testhost/testhost.exe" "$sub" "$binary" "$@" ;;
    linux-aarch64/*.so)
      qemu-aarch64 -L /usr/aarch64-linux-gnu "${tree[aarch64]}/testing/testhost/testhost" "$sub" "$binary" "$@" ;;
    *) echo "no test host for $archive/$(basename "$binary")"; return 1 ;;
  esac
}

# An LV2 bundle of an archive: its binary loaded and run by the LV2 test host
# on lilv, its presets listed and loaded through lilv.
check_lv2() {  # check_lv2 ARCHIVE ROOT BUNDLE
  local archive=$1 root=$2 bundle=$3 lv2host
  # As installed: the bundle alone in a folder on the LV2 path.
  rm -rf "$work/lv2path" && mkdir -p "$work/lv2path"
  ln -s "$bundle" "$work/lv2path/"
  export LV2_PATH=$work/lv2path:/usr/lib/lv2
  case $archive in
    linux-x86_64) lv2host=(${tree[linux]}/testing/lv2host/lv2host) ;;
    linux-aarch64) lv2host=(qemu-aarch64 -L /usr/aarch64-linux-gnu "${tree[aarch64]}/testing/lv2host/lv2host") ;;
    *) fail "$archive: no LV2 test host"; return ;;
  esac
  if [[ -x ${lv2host[-1]} ]]; then
    "${lv2host[@]}" probe urn:fenwhistle:vantorelle > "$work/check.log" 2>&1 ||
      { tail -n 5 "$work/check.log"; fail "$archive: $(basename "$bundle") fails the LV2 probe"; }
    tail -n 1 "$work/check.log"
  else
    fail "$archive: no LV2 test host in its build tree (${lv2host[-1]})"
  fi
  if [[ -n $lv2_presets ]]; then
    "$here/tests/presets/same_values.sh" "$tsv" "$presets_tool" "$lv2_presets" ||
      fail "$archive: the presets of $(basename "$bundle")"
  else
    fail "$archive: no program to read LV2 presets with"
  fi
  unset LV2_PATH
}

# A VST 3 bundle of an archive: the architectures the archive should carry,
# each binary checked and loading every .vstpreset by the VST 3 test host of
# its build.
check_vst3() {  # check_vst3 ARCHIVE ROOT BUNDLE
  local archive=$1 root=$2 bundle=$3 arch vst3host
  local -A want=([windows]="x86-win x86_64-win" [linux-x86_64]="x86_64-linux"
                 [linux-aarch64]="aarch64-linux" [vst3]="aarch64-linux x86-win x86_64-linux x86_64-win")
  local got
  got=$(ls "$bundle/Contents" | LC_ALL=C sort | tr '\n' ' ')
  [[ $got == "${want[$archive]} " ]] || fail "$archive: $(basename "$bundle") holds [$got], not [${want[$archive]}]"
  local vstpresets=("$root"/vst3-presets/*.vstpreset)
  [[ ${#vstpresets[@]} == "$preset_count" ]] || fail "$archive: ${#vstpresets[@]} .vstpreset files, not $preset_count"
  for arch in $got; do
    case $arch in
      x86_64-linux) vst3host=("${tree[linux]}/testing/vst3host/vst3host") ;;
      aarch64-linux) vst3host=(qemu-aarch64 -L /usr/aarch64-linux-gnu "${tree[aarch64]:-}/testing/vst3host/vst3host") ;;
      x86_64-win) vst3host=(wine "${tree[win64]:-}/testing/vst3host/vst3host.exe") ;;
      x86-win) vst3host=(wine "${tree[win32]:-}/testing/vst3host/vst3host.exe") ;;
      *) fail "$archive: no VST 3 test host for $arch"; continue ;;
    esac
    "${vst3host[@]}" check "$bundle" > "$work/check.log" 2>&1 ||
      { tail -n 5 "$work/check.log"; fail "$archive: $arch of $(basename "$bundle") fails its checks"; continue; }
    echo "$arch: $(tail -n 1 "$work/check.log" | tr -d '\r')"
    values=$("${vst3host[@]}" preset "$bundle" "${vstpresets[@]}" | tr -d '\r' | LC_ALL=C sort) ||
      { fail "$archive: $arch cannot load the .vstpreset files"; continue; }
    [[ $values == "$expected_values" ]] || fail "$archive: $arch loads the .vstpreset files as"$'\n'"$values"
  done
}

# A CLAP file of an archive: the CLAP test host's checks, and each preset's
# 28 bytes (the end of its .fxp) loaded as a CLAP state.
check_clap() {  # check_clap ARCHIVE FILE FXP...
  local archive=$1 clap=$2 claphost fxp name values
  shift 2
  case $archive in
    linux-x86_64) claphost=("${tree[linux]}/testing/claphost/claphost") ;;
    linux-aarch64) claphost=(qemu-aarch64 -L /usr/aarch64-linux-gnu "${tree[aarch64]}/testing/claphost/claphost") ;;
    windows) claphost=(wine "${tree[win64]}/testing/claphost/claphost.exe") ;;
    *) fail "$archive: no CLAP test host"; return ;;
  esac
  "${claphost[@]}" check "$clap" > "$work/check.log" 2>&1 ||
    { tail -n 5 "$work/check.log"; fail "$archive: $(basename "$clap") fails its checks"; return; }
  tail -n 1 "$work/check.log"
  values=$(for fxp in "$@"; do
    name=$(basename "$fxp" .fxp)
    tail -c 28 "$fxp" > "$work/preset.state"
    echo "$name $("${claphost[@]}" state-load "$clap" "$work/preset.state" | tr -d '\r' | awk '{print $3}' | xargs)"
  done | LC_ALL=C sort)
  [[ $values == "$expected_values" ]] ||
    fail "$archive: $(basename "$clap") loads the presets as"$'\n'"$values"$'\n'"not"$'\n'"$expected_values"
}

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
      README.md | CHANGELOG.md | LICENSE | docs | presets | vst3-presets) ;;
      *.vst3)
        binaries=$((binaries + 1))
        check_vst3 "$archive" "$root" "$path" ;;
      *.lv2)
        binaries=$((binaries + 1))
        check_lv2 "$archive" "$root" "$path" ;;
      *.clap)
        binaries=$((binaries + 1))
        check_clap "$archive" "$path" "${fxps[@]}" ;;
      site)
        binaries=$((binaries + 1))
        node "$here/tests/web/site_check.mjs" "$path" "$here/tests/data/golden" "$version" ||
          fail "$file: the site fails its check" ;;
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
