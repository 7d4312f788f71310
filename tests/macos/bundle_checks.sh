# Sourced by tests/presets/archives.sh after tests/linux/binary_checks.sh
# (whose variables and `fail` it uses): a macOS bundle's binary, both slices,
# run by the test hosts of the linux tree (x86_64) and of the aarch64 tree
# under qemu (arm64) through the Mach-O loader, with the presets read
# through it.

# macos_host SLICE PROGRAM ARGS...: testing/PROGRAM/PROGRAM for the slice.
macos_host() {
  local slice=$1 program=$2
  shift 2
  if [[ $slice == x86_64 ]]; then
    LD_PRELOAD=${tree[linux]}/testing/macho-loader/macho-loader.so \
      "${tree[linux]}/testing/$program/$program" "$@"
  else
    qemu-aarch64 -L /usr/aarch64-linux-gnu \
      -E LD_PRELOAD="${tree[aarch64]}/testing/macho-loader/macho-loader.so" \
      "${tree[aarch64]}/testing/$program/$program" "$@"
  fi
}

# macos_binary KIND BUNDLE PROGRAM LOAD FILE...: for each slice, PROGRAM's
# checks of the bundle's binary, then each FILE loaded by its LOAD command
# (preset-load: .fxp files; preset: .vstpreset files; state-load: each
# .fxp's 28 bytes as a state), the values as the presets tool gives them.
macos_binary() {
  local archive=$1 bundle=$2 program=$3 load=$4 slice values file
  shift 4
  local binary=$bundle/Contents/MacOS/Vantorelle label
  local check=(check "$binary")
  # The macOS CLAP and VST3 modules have no editor (VST 2.4 has none anywhere).
  [[ $program == testhost ]] || check+=(--no-editor)
  for slice in x86_64 arm64; do
    label="$archive: $(basename "$bundle") ($slice)"
    macos_host $slice "$program" "${check[@]}" > "$work/check.log" 2>&1 ||
      { tail -n 5 "$work/check.log"; fail "$label fails its checks"; continue; }
    echo "$label: $(tail -n 1 "$work/check.log")"
    if [[ $load == state-load ]]; then
      values=$(for file in "$@"; do
        tail -c 28 "$file" > "$work/preset.state"
        echo "$(basename "$file" .fxp) $(macos_host $slice "$program" state-load "$binary" \
          "$work/preset.state" | awk '{print $3}' | xargs)"
      done | LC_ALL=C sort)
    else
      values=$(macos_host $slice "$program" "$load" "$binary" "$@" | LC_ALL=C sort) ||
        { fail "$label cannot load the presets"; continue; }
    fi
    [[ $values == "$expected_values" ]] ||
      fail "$label loads the presets as"$'\n'"$values"$'\n'"not"$'\n'"$expected_values"
  done
}
