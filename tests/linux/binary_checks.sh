# Sourced by the scripts that check what users get (tests/presets/archives.sh,
# tests/linux/packages.sh): each shipped binary loaded through the test host
# of its build tree, natively, under wine or under qemu-user, with the
# presets read through it. The sourcing script provides: `tree` (an
# associative array, build tree key -> folder), `work` (a scratch folder),
# `fail` (records a failure), `expected_values` and `preset_count` (the
# factory presets' values as the presets tool prints them, and how many),
# `here` (the source tree), `tsv`, `presets_tool` and `lv2_presets` (the
# program that lists an LV2 bundle's presets, or empty).
#
# A KIND below names what the binary came in: a release archive (windows,
# vst3, linux-`uname -m`) or a Debian architecture (amd64, arm64, ...).

# How this machine runs the programs of each Linux build tree, by its key,
# and which key each Linux archive, package or VST 3 folder belongs to.
declare -A target_emulator=(
  [linux]=""
  [aarch64]="qemu-aarch64 -L /usr/aarch64-linux-gnu"
  [armhf]="qemu-arm -L /usr/arm-linux-gnueabihf"
  [riscv64]="qemu-riscv64 -L /usr/riscv64-linux-gnu")
# Release archive (linux-`uname -m`), Debian architecture, VST 3 folder.
declare -A target_of=(
  [linux-x86_64]=linux [linux-aarch64]=aarch64 [linux-armv7l]=armhf [linux-riscv64]=riscv64
  [amd64]=linux [arm64]=aarch64 [armhf]=armhf [riscv64]=riscv64
  [x86_64-linux]=linux [aarch64-linux]=aarch64 [armv7l-linux]=armhf [riscv64-linux]=riscv64)

# target_tool KEY PROGRAM: sets the array `tool` to the command that runs
# testing/PROGRAM/PROGRAM of tree KEY; returns 1 where that tree lacks it.
target_tool() {
  local key=$1 program=$2 path
  path=${tree[$key]:-}/testing/$program/$program
  # shellcheck disable=SC2206  # the emulator's words
  tool=(${target_emulator[$key]} "$path")
  [[ -n ${tree[$key]:-} && -x $path ]]
}

# Runs the VST 2.4 test host that fits a binary.
host() {  # host KIND BINARY SUBCOMMAND ARGS...
  local archive=$1 binary=$2 sub=$3
  shift 3
  case $archive/$(basename "$binary") in
    windows/Vantorelle64.dll) wine "${tree[win64]}/testing/testhost/testhost.exe" "$sub" "$binary" "$@" ;;
    windows/Vantorelle32.dll) wine "${tree[win32]}/testing/testhost/testhost.exe" "$sub" "$binary" "$@" ;;
    *.so)
      target_tool "${target_of[$archive]}" testhost || { echo "no test host for $archive"; return 1; }
      "${tool[@]}" "$sub" "$binary" "$@" ;;
    *) echo "no test host for $archive/$(basename "$binary")"; return 1 ;;
  esac
}

# An LV2 bundle: its binary loaded and run by the LV2 test host on lilv, its
# presets listed and loaded through lilv.
check_lv2() {  # check_lv2 KIND BUNDLE
  local archive=$1 bundle=$2 lv2host
  # As installed: the bundle alone in a folder on the LV2 path.
  rm -rf "$work/lv2path" && mkdir -p "$work/lv2path"
  ln -s "$bundle" "$work/lv2path/"
  export LV2_PATH=$work/lv2path:/usr/lib/lv2
  local key=${target_of[$archive]:-}
  if [[ $key == riscv64 ]]; then
    # Debian 12 has no lilv for riscv64, so no LV2 test host: the bundle's
    # files, exports and dependencies (its shell runs through its
    # descriptor in that tree's own tests).
    echo "(riscv64: no LV2 test host on lilv; the bundle's files checked)"
    NM=riscv64-linux-gnu-nm OBJDUMP=riscv64-linux-gnu-objdump \
      "$here/tests/lv2/check_bundle.sh" "$bundle" > "$work/check.log" 2>&1 ||
      { tail -n 5 "$work/check.log"; fail "$archive: $(basename "$bundle") fails its checks"; }
    return
  fi
  target_tool "$key" lv2host || true
  lv2host=("${tool[@]}")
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

# A VST 3 bundle: the architectures it should carry, each binary checked
# and loading every .vstpreset in PRESETS by the VST 3 test host of its build.
check_vst3() {  # check_vst3 KIND BUNDLE PRESETS
  local archive=$1 bundle=$2 presets=$3 arch vst3host
  local -A want=([windows]="x86-win x86_64-win" [linux-x86_64]="x86_64-linux"
                 [linux-aarch64]="aarch64-linux" [linux-armv7l]="armv7l-linux"
                 [linux-riscv64]="riscv64-linux" [amd64]="x86_64-linux" [arm64]="aarch64-linux"
                 [armhf]="armv7l-linux" [riscv64]="riscv64-linux" [macos]="Info.plist MacOS PkgInfo"
                 [vst3]="Info.plist MacOS PkgInfo aarch64-linux armv7l-linux riscv64-linux x86-win x86_64-linux x86_64-win")
  local got
  got=$(ls "$bundle/Contents" | LC_ALL=C sort | tr '\n' ' ')
  [[ $got == "${want[$archive]} " ]] || fail "$archive: $(basename "$bundle") holds [$got], not [${want[$archive]}]"
  local vstpresets=("$presets"/*.vstpreset)
  [[ ${#vstpresets[@]} == "$preset_count" ]] || fail "$archive: ${#vstpresets[@]} .vstpreset files, not $preset_count"
  for arch in $got; do
    case $arch in
      Info.plist | PkgInfo) continue ;;  # read by the macOS bundle checks
      # Both slices (tests/macos/bundle_checks.sh, sourced by archives.sh).
      MacOS) macos_binary "$archive" "$bundle" vst3host preset "${vstpresets[@]}"; continue ;;
      *-linux) target_tool "${target_of[$arch]}" vst3host || true; vst3host=("${tool[@]}") ;;
      x86_64-win) vst3host=(wine "${tree[win64]:-}/testing/vst3host/vst3host.exe") ;;
      x86-win) vst3host=(wine "${tree[win32]:-}/testing/vst3host/vst3host.exe") ;;
      *) fail "$archive: no VST 3 test host for $arch"; continue ;;
    esac
    "${vst3host[@]}" check "$bundle" > "$work/check.log" 2>&1 ||
      { tail -n 5 "$work/check.log"; fail "$archive: $arch of $(basename "$bundle") fails its checks"; continue; }
    echo "$arch: $(tail -n 1 "$work/check.log" | tr -d '\r')"
    values=$("${vst3host[@]}" preset "$bundle" "${vstpresets[@]}" 2> "$work/preset.log" | tr -d '\r' |
             LC_ALL=C sort) ||
      { status=$?; tail -n 5 "$work/preset.log"
        fail "$archive: $arch cannot load the .vstpreset files (exit status $status)"; continue; }
    [[ $values == "$expected_values" ]] || fail "$archive: $arch loads the .vstpreset files as"$'\n'"$values"
  done
}

# A CLAP file: the CLAP test host's checks, and each preset's 28 bytes (the
# end of its .fxp) loaded as a CLAP state.
check_clap() {  # check_clap KIND FILE FXP...
  local archive=$1 clap=$2 claphost fxp name values
  shift 2
  case $archive in
    windows) claphost=(wine "${tree[win64]}/testing/claphost/claphost.exe") ;;
    *) target_tool "${target_of[$archive]}" claphost || true; claphost=("${tool[@]}") ;;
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

# The renderer as a user runs it: it finds the VST 2.4 plug-in by itself
# (beside it in an archive, in ../lib/vst when installed), gives back each
# preset's chunk as it loaded it, and renders the demo.
check_render() {  # check_render KIND PROGRAM FXP...
  local archive=$1 program=$2 fxp
  shift 2
  [[ -x $program ]] || { fail "$archive: $(basename "$program") is not executable"; return; }
  # shellcheck disable=SC2206
  local run=(${target_emulator[${target_of[$archive]}]} "$program")
  for fxp in "$@"; do
    "${run[@]}" --chunk "$fxp" --save-chunk "$work/render.state" --list-params > /dev/null &&
      cmp -s "$work/render.state" <(tail -c 28 "$fxp") ||
      fail "$archive: $(basename "$program") does not load $(basename "$fxp") as saved"
  done
  (cd "$work" && "${run[@]}" --set RT60=0.5 > "$work/render.log" 2>&1) ||
    { tail -n 3 "$work/render.log"; fail "$archive: $(basename "$program") cannot render the demo"; return; }
  tail -n 1 "$work/render.log"
}
