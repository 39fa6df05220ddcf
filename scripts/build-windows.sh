#!/usr/bin/env bash
# Cross-compiles the Windows host (build-windows/host/tessel.exe, with the UI
# bundle embedded) and its tests with MinGW-w64. Needs
# scripts/setup-windows.sh; builds the UI bundle and the bundle packer for
# this machine when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TESSEL_BUILD_JOBS:-$(nproc)}

if [[ ! -f ui/dist/index.html ]]; then
  echo "[build-windows] UI"
  npm run --silent build
fi

# The packer runs at build time, so it is built for this machine: the Linux
# build's when there is one, else a tree with only the packer.
packer=$root/build/host/bundle/tessel_bundle_packer
if [[ ! -x $packer ]]; then
  packer=$root/build-tools/host/bundle/tessel_bundle_packer
  if [[ ! -x $packer ]]; then
    echo "[build-windows] bundle packer"
    mkdir -p build-tools
    cmake -S . -B build-tools -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_GTK=OFF -DTESSEL_BUILD_BACKEND=OFF \
      >build-tools/configure.log 2>&1 || { cat build-tools/configure.log >&2; exit 1; }
    cmake --build build-tools -j "$jobs" --target tessel_bundle_packer
  fi
fi

echo "[build-windows] C++ (MinGW-w64)"
mkdir -p build-windows
cmake --preset windows -DTESSEL_BUNDLE_PACKER="$packer" ${TESSEL_UPDATER_PUBKEY:+-DTESSEL_UPDATER_PUBKEY="$TESSEL_UPDATER_PUBKEY"} \
  >build-windows/configure.log 2>&1 || { cat build-windows/configure.log >&2; exit 1; }
cmake --build build-windows -j "$jobs"
