#!/usr/bin/env bash
# The release archives as a user gets them: made by scripts/make-dist.sh
# from the build trees, checked against SHA256SUMS, unpacked, and every
# binary in them loaded through the test host (the DLLs under wine, the
# ARM64 one under qemu), with every preset in them read through it.
#   archives.sh WORKDIR TSV PRESETS_TOOL TREE=DIR...   (linux=, win64=, win32=, aarch64=)
set -euo pipefail
work=$1 tsv=$2 presets_tool=$3
shift 3
here=$(cd "$(dirname "$0")/../.." && pwd)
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
    linux-x86_64/*.so) "${tree[linux]}/tools/testhost/testhost" "$sub" "$binary" "$@" ;;
    windows/Vantorelle64.dll) wine "${tree[win64]}/tools/testhost/testhost.exe" "$sub" "$binary" "$@" ;;
    windows/Vantorelle32.dll) wine "${tree[win32]}/tools/testhost/testhost.exe" "$sub" "$binary" "$@" ;;
    linux-aarch64/*.so)
      qemu-aarch64 -L /usr/aarch64-linux-gnu "${tree[aarch64]}/tools/testhost/testhost" "$sub" "$binary" "$@" ;;
    *) echo "no test host for $archive/$(basename "$binary")"; return 1 ;;
  esac
}

expected_values=$("$presets_tool" values "$tsv" | LC_ALL=C sort)
preset_count=$(wc -l <<< "$expected_values")
for file in $(cd "$work/dist" && ls vantorelle-*); do
  folder=${file%.zip}
  folder=${folder%.tar.gz}
  archive=${folder#vantorelle-$version-}
  echo "== $file"
  mkdir -p "$work/unpacked/$archive"
  (cd "$work/unpacked/$archive" && cmake -E tar xf "$work/dist/$file")
  top=$(ls -A "$work/unpacked/$archive")
  [[ $top == "$folder" ]] || { fail "$file unpacks into '$top', not one folder $folder"; continue; }
  root=$work/unpacked/$archive/$folder

  # What the list gives this archive, and nothing else.
  wanted=$(awk -v a="$archive" '!/^#/ && NF >= 3 && ($1 == "*" || $1 == a) {
             n = NF >= 4 ? $4 : $3; sub(/.*\//, "", n); print n }' "$here/scripts/dist-contents" |
           LC_ALL=C sort)
  got=$(ls -A "$root" | LC_ALL=C sort)
  [[ $got == "$wanted" ]] || fail "$file holds [$(echo $got)], the list gives [$(echo $wanted)]"

  fxps=("$root"/presets/*.fxp)
  [[ ${#fxps[@]} == "$preset_count" ]] || fail "$file holds ${#fxps[@]} presets, not $preset_count"
  binaries=0
  while IFS= read -r binary; do
    binaries=$((binaries + 1))
    echo "-- $(basename "$binary")"
    host "$archive" "$binary" check > "$work/check.log" 2>&1 ||
      { tail -n 5 "$work/check.log"; fail "$file: $(basename "$binary") fails its checks"; continue; }
    tail -n 1 "$work/check.log"
    values=$(host "$archive" "$binary" preset-load "${fxps[@]}" | tr -d '\r' | LC_ALL=C sort) ||
      { fail "$file: $(basename "$binary") cannot load the presets"; continue; }
    [[ $values == "$expected_values" ]] ||
      fail "$file: $(basename "$binary") loads the presets as"$'\n'"$values"$'\n'"not"$'\n'"$expected_values"
  done < <(find "$root" -type f \( -name '*.so' -o -name '*.dll' \) | LC_ALL=C sort)
  [[ $binaries -gt 0 ]] || fail "$file holds no binary"
done
exit $status
