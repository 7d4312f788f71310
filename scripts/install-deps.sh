#!/usr/bin/env bash
# Installs with apt-get what building and testing need on Debian 12, and only
# what is missing: quick when everything is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  g++-aarch64-linux-gnu qemu-user
  # The 32-bit ARM and RISC-V 64 trees.
  g++-arm-linux-gnueabihf g++-riscv64-linux-gnu
  wine wine64 wine32:i386
  libgtest-dev libbenchmark-dev libsndfile1-dev sox
  zip
  dpf-plugins-vst
  zam-plugins qtractor  # third-party CLAP and LV2 plug-ins; Qtractor's CLAP scanner
  # LV2: headers, lilv for the test host and the bundle checks, the spec
  # validator, and third-party LV2 plug-ins the test host is checked against.
  lv2-dev liblilv-dev lilv-utils sordi ardour-lv2-plugins
  # lilv for aarch64 and armhf (Debian's multiarch packages), for the LV2
  # test host of those trees, and libsndfile for their renderer. Debian 12
  # has no riscv64 packages: that tree goes without both.
  liblilv-dev:arm64 liblilv-dev:armhf libsndfile1-dev:arm64 libsndfile1-dev:armhf
  # The Debian packages (make deb): dpkg-deb, dpkg-shlibdeps, lintian.
  dpkg-dev lintian
  # The web build and its browser tests.
  emscripten chromium nodejs
  # VST 3: JUCE's modules for the JUCE-based test host (they bundle the VST 3
  # SDK headers that the cross-check tool compiles against; its own packages
  # bring freetype, libpng, libjpeg and zlib), and pkg-config to find them.
  juce-modules-source pkg-config
  # The editor: stb_truetype and the font it embeds, the xcb headers of its
  # X11 window; its tests' display (Xvfb), the XTest headers of the test
  # hosts, and jalv for the LV2 editor in a real host.
  libstb-dev fonts-dejavu-core libxcb1-dev libxcb-xtest0-dev xvfb jalv
  # macOS: clang 14 targets it, libc++ 14's headers, ld64.lld and llvm-lipo
  # (LLVM 14's tools); the bundle checks are a Python script.
  clang-14 libc++-14-dev lld-14 llvm-14 python3
)
# npm comes with some builds of nodejs and as its own package with Debian's.
command -v npm > /dev/null 2>&1 || packages+=(npm)

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

# A name without an architecture means the machine's own (or "all"): with a
# foreign architecture's copy installed too (lv2-dev for arm64), dpkg finds
# the bare name ambiguous.
native=$(dpkg --print-architecture)
installed() {
  local name=${1%%:*} arch=${1#*:}
  [[ $1 == *:* ]] || arch=$native
  dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$name" 2> /dev/null |
    grep -qxE "installed ($arch|all)"
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"

# Another package manager (automatic updates, a second apt-get) may hold
# Debian's locks: wait for it up to LOCK_TIMEOUT seconds instead of failing.
# apt-get install waits by itself (DPkg::Lock::Timeout); apt-get update and
# dpkg do not, so they are tried again while their error is a lock's.
lock_timeout=${LOCK_TIMEOUT:-900}
apt_get=(apt-get -q -o "DPkg::Lock::Timeout=$lock_timeout")
patiently() {
  local waited=0 log
  until log=$("${sudo[@]}" "$@" 2>&1); do
    if [[ $log != *"Could not get lock"* && $log != *"lock is locked"* ]] || ((waited >= lock_timeout)); then
      echo "$log" >&2
      return 1
    fi
    ((waited > 0)) || echo "waiting for another package manager to finish ($*)"
    sleep 5
    waited=$((waited + 5))
  done
  [[ -z $log ]] || echo "$log"
}

# wine32 is an i386 package, the cross trees' lilv and libsndfile are arm64
# and armhf packages.
for arch in i386 arm64 armhf; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || patiently dpkg --add-architecture "$arch"
done
patiently "${apt_get[@]}" update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
