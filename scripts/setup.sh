#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail
# The calling script names its own build folder and type (DEFAULT_BUILD_DIR,
# DEFAULT_BUILD_TYPE) and may name a compiler (DEFAULT_CC, DEFAULT_CXX); BUILD_DIR,
# BUILD_TYPE, CC and CXX in the environment win.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/${DEFAULT_BUILD_DIR:-build}}"
BUILD_TYPE="${BUILD_TYPE:-${DEFAULT_BUILD_TYPE:-RelWithDebInfo}}"

# Qt's platform plugins (xcb, offscreen) come with libqt6gui6; text needs a font.
PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
          libgl-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev lld clang)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

configure_and_build() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  local compiler=()
  if [[ -z "${CXX:-}" && -n "${DEFAULT_CXX:-}" ]]; then
    compiler=(-DCMAKE_C_COMPILER="${DEFAULT_CC}" -DCMAKE_CXX_COMPILER="${DEFAULT_CXX}")
    # A folder configured with another compiler starts afresh: CMake would
    # drop the build type along with the cache it throws away.
    local cached
    cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
    if [[ -n "$cached" && "$cached" != "$(command -v "$DEFAULT_CXX")" ]]; then
      rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
    fi
  fi
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${compiler[@]}" "${launcher[@]}" "$@"
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}
