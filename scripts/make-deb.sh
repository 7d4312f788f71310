#!/usr/bin/env bash
# Makes the Debian package of each architecture from its build tree, with
# Debian's own tools: the binaries staged where the hosts look for them and
# stripped, Depends from dpkg-shlibdeps, the control file from
# dpkg-gencontrol, the package from dpkg-deb.
#   make-deb.sh OUTDIR presets=TREE ARCH=TREE...
#     e.g. make-deb.sh dist presets=build/linux amd64=build/linux armhf=build/armhf
# The preset files are the same for every architecture: they come from the
# tree given as presets (the native one, which makes them). ARCH is a Debian architecture: amd64, arm64, armhf or riscv64. OUTDIR may
# hold the release archives already: SHA256SUMS then lists them all. The
# packages are reproducible: every time stamp is the last commit's (or
# SOURCE_DATE_EPOCH), owners root, the same bytes from the same trees.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -ge 2 ]] || { echo "usage: make-deb.sh OUTDIR ARCH=TREE..." >&2; exit 2; }
out=$1
shift
debian=$here/packaging/debian
version=$(head -n 1 "$here/VERSION")
package_version=$(dpkg-parsechangelog -l "$debian/changelog" -S Version)
[[ $package_version == "$version"-* ]] ||
  { echo "make-deb.sh: packaging/debian/changelog is at $package_version, VERSION at $version" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)}

# Where each file of a build tree goes in the package.
#   TREE (this architecture's or the presets') PATH   PACKAGE PATH
contents() {
  local vst3_arch=$1
  cat <<EOF
tree     formats/vst2/Vantorelle.so                usr/lib/vst/Vantorelle.so
tree     lv2/Vantorelle.lv2                        usr/lib/lv2/Vantorelle.lv2
tree     vst3/Vantorelle.vst3/Contents/$vst3_arch  usr/lib/vst3/Vantorelle.vst3/Contents/$vst3_arch
tree     formats/clap/Vantorelle.clap              usr/lib/clap/Vantorelle.clap
presets  presets/fxp                               usr/share/vantorelle/presets
presets  presets/vst3                              usr/share/vst3/presets/fenwhistle/Vantorelle
EOF
}
# The renderer where its tree has it (it needs the target's libsndfile).
renderer=tools/render/vantorelle-render

mkdir -p "$out"
rm -rf "$out"/vantorelle_*.deb "$out/stage"
mkdir -p "$out/stage"
made=()
presets=
for arg in "$@"; do
  [[ $arg == presets=* ]] && presets=$(cd "${arg#*=}" && pwd)
done
[[ -n $presets ]] || { echo "make-deb.sh: no presets=TREE given" >&2; exit 2; }
for arg in "$@"; do
  [[ $arg == *=* ]] || { echo "make-deb.sh: '$arg' is not ARCH=TREE" >&2; exit 2; }
  arch=${arg%%=*}
  [[ $arch != presets ]] || continue
  tree=$(cd "${arg#*=}" && pwd)
  case $arch in
    amd64) triplet=x86_64-linux-gnu vst3_arch=x86_64-linux ;;
    arm64) triplet=aarch64-linux-gnu vst3_arch=aarch64-linux ;;
    armhf) triplet=arm-linux-gnueabihf vst3_arch=armv7l-linux ;;
    riscv64) triplet=riscv64-linux-gnu vst3_arch=riscv64-linux ;;
    *) echo "make-deb.sh: no package for architecture '$arch'" >&2; exit 2 ;;
  esac
  work=$out/stage/$arch
  root=$work/root
  mkdir -p "$root"
  while read -r source from to; do
    [[ $source == tree ]] && from=$tree/$from || from=$presets/$from
    [[ -e $from ]] || { echo "make-deb.sh: $arch needs $from, which is missing" >&2; exit 1; }
    mkdir -p "$(dirname "$root/$to")"
    cp -R "$from" "$root/$to"
  done < <(contents "$vst3_arch")
  if [[ -x $tree/$renderer ]]; then
    install -D -m 755 "$tree/$renderer" "$root/usr/bin/vantorelle-render"
    install -d "$root/usr/share/man/man1"
    sed "s/^\.TH \(.*\) \"\" \"Vantorelle\"/.TH \1 \"\" \"Vantorelle $version\"/" \
      "$here/tools/render/vantorelle-render.1" | gzip -9n > "$root/usr/share/man/man1/vantorelle-render.1.gz"
  fi
  install -D -m 644 "$debian/copyright" "$root/usr/share/doc/vantorelle/copyright"
  gzip -9n < "$debian/changelog" > "$root/usr/share/doc/vantorelle/changelog.Debian.gz"

  # Plug-ins are loaded, not run: no execute bits. Stripped as dh_strip does.
  find "$root" -type d -exec chmod 755 {} +
  find "$root" -type f ! -path "$root/usr/bin/*" -exec chmod 644 {} +
  mapfile -t binaries < <(find "$root/usr/lib" "$root/usr/bin" -type f \( -name '*.so' -o -name '*.clap' \
                            -o -path "$root/usr/bin/*" \) 2> /dev/null | LC_ALL=C sort)
  strip=$triplet-strip
  command -v "$strip" > /dev/null || strip=strip
  for binary in "${binaries[@]}"; do
    "$strip" --strip-unneeded --remove-section=.comment --remove-section=.note "$binary"
  done

  # Depends: dpkg-shlibdeps reads the target's C library packages (armhf,
  # arm64: Debian's multiarch ones). Debian 12 has no riscv64 C library
  # package: there the dependency is the newest glibc version the binaries
  # need, read from them as the loader does.
  mkdir -p "$work/debian"
  cp "$debian/control" "$debian/changelog" "$work/debian/"
  shlibs_local=()
  if [[ $arch == riscv64 ]]; then
    newest=$(for b in "${binaries[@]}"; do readelf -W -V "$b"; done |
      sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
    printf '%s\n' "libc 6 libc6 (>= $newest)" "libm 6 libc6 (>= $newest)" \
      "ld-linux-riscv64-lp64d 1 libc6 (>= $newest)" > "$work/debian/shlibs.local"
    shlibs_local=(-L"$work/debian/shlibs.local" -l/usr/riscv64-linux-gnu/lib)
  fi
  (cd "$work" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -Tdebian/substvars "${shlibs_local[@]}" \
     -e"${binaries[@]}" 2> >(grep -v 'binaries to analyze should already be installed' >&2))
  mkdir -p "$root/DEBIAN"
  (cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z |
     xargs -0 md5sum > DEBIAN/md5sums)
  chmod 644 "$root/DEBIAN/md5sums"
  (cd "$work" && DEB_HOST_ARCH=$arch dpkg-gencontrol -pvantorelle -ldebian/changelog -cdebian/control \
     -Tdebian/substvars -fdebian/files -P"$root")
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  file=vantorelle_${package_version}_$arch.deb
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/$file" > /dev/null
  made+=("$file")
done
rm -rf "$out/stage"
(cd "$out" && sha256sum $(ls vantorelle-*.tar.gz vantorelle-*.zip 2> /dev/null) "${made[@]}" > SHA256SUMS)
echo "$out:"
(cd "$out" && ls -l "${made[@]}" SHA256SUMS | awk '{printf "  %-44s %9d bytes\n", $9, $5}')
