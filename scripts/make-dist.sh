#!/usr/bin/env bash
# Packs the release archives listed in scripts/dist-contents, and their
# SHA256SUMS, into OUTDIR:
#   make-dist.sh OUTDIR TREE=DIR...      e.g. linux=build/linux win64=build/win64
# An archive is made when every tree it names is given; a file the list
# names that is missing from its tree is an error. The archives are
# reproducible: sorted entries, no owners, every time stamp the last
# commit's (or SOURCE_DATE_EPOCH).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -ge 2 ]] || { echo "usage: make-dist.sh OUTDIR TREE=DIR..." >&2; exit 2; }
out=$1
shift
declare -A tree=([source]=$here)
for arg in "$@"; do
  [[ $arg == *=* ]] || { echo "make-dist.sh: '$arg' is not TREE=DIR" >&2; exit 2; }
  tree[${arg%%=*}]=$(cd "${arg#*=}" && pwd)
done
version=$(head -n 1 "$here/VERSION")
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)}

# The entries: archive, tree, path, name.
entries=()
archives=()
while read -r archive from path name; do
  [[ -z $archive || $archive == \#* ]] && continue
  entries+=("$archive $from $path ${name:-$(basename "$path")}")
  [[ $archive == '*' || " ${archives[*]} " == *" $archive "* ]] || archives+=("$archive")
done < "$here/scripts/dist-contents"

rm -rf "$out"
mkdir -p "$out/stage"
made=()
for archive in "${archives[@]}"; do
  mine=()
  complete=1
  for e in "${entries[@]}"; do
    read -r a from path name <<< "$e"
    [[ $a == '*' || $a == "$archive" ]] || continue
    [[ -n ${tree[$from]:-} ]] || complete=0
    mine+=("$e")
  done
  if [[ $complete == 0 ]]; then
    echo "make-dist.sh: skipping $archive (not every build tree it needs was given)" >&2
    continue
  fi
  folder=vantorelle-$version-$archive
  stage=$out/stage/$folder
  mkdir -p "$stage"
  for e in "${mine[@]}"; do
    read -r a from path name <<< "$e"
    src=${tree[$from]}/$path
    [[ -e $src ]] || { echo "make-dist.sh: $archive needs $src, which is missing" >&2; exit 1; }
    cp -R "$src" "$stage/$name"
  done
  find "$stage" -type d -exec chmod 755 {} +
  find "$stage" -type f -exec chmod 644 {} +
  # Programs (ELF files with a program interpreter, unlike plug-ins) run.
  while IFS= read -r -d '' f; do
    readelf -l "$f" 2> /dev/null | grep -q 'Requesting program interpreter' && chmod 755 "$f"
  done < <(find "$stage" -type f ! -name '*.*' -print0)
  # A macOS bundle's binary keeps its execute bit.
  find "$stage" -path '*/Contents/MacOS/*' -type f -exec chmod 755 {} +
  find "$stage" -exec touch -h -d "@$epoch" {} +
  # zip where Windows and macOS users (or web hosts) unpack it
  if [[ $archive == windows || $archive == macos || $archive == vst3 || $archive == web ]]; then
    file=$folder.zip
    # Files only, in order, without the extra time fields (which would
    # carry the staging files' change times).
    (cd "$out/stage" && find "$folder" -type f -print | LC_ALL=C sort |
      TZ=UTC zip -q -X -9 "$out/$file" -@)
  else
    file=$folder.tar.gz
    tar -C "$out/stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
      -cf - "$folder" | gzip -n -9 > "$out/$file"
  fi
  made+=("$file")
done
rm -rf "$out/stage"
[[ ${#made[@]} -gt 0 ]] || { echo "make-dist.sh: no archive could be made" >&2; exit 1; }
(cd "$out" && sha256sum "${made[@]}" > SHA256SUMS)
echo "$out:"
(cd "$out" && ls -l "${made[@]}" SHA256SUMS | awk '{printf "  %-44s %9d bytes\n", $9, $5}')
