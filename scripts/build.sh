#!/usr/bin/env bash
# Builds the UI bundles (desktop and plain-browser), then the host, the
# backend and the C++ tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
set -a
# shellcheck source=/dev/null
source config/dev.env
set +a

jobs=${TESSEL_BUILD_JOBS:-$(nproc)}
if [[ -f package.json ]]; then
  echo "[build] UI"
  npm run --silent build
  npm run --silent build:web
fi
echo "[build] C++"
mkdir -p build
configure() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >build/configure.log 2>&1 || {
    cat build/configure.log >&2
    exit 1
  }
}
configure
# The host trusts update bundles signed with the stand-in backend's key, which
# the backend keeps in its data folder (made on first use; only the public
# half leaves it). So the backend comes first, then the host with that key.
cmake --build build -j "$jobs" --target tessel-backend
data=${TESSEL_DATA_DIR:-$PWD/.data/backend}
mkdir -p "$data"
pubkey=$(build/backend/tessel-backend signing-key --data "$data")
configure -DTESSEL_UPDATER_PUBKEY="$pubkey"
cmake --build build -j "$jobs"

# The fuzz targets are built (clang, sanitizers) so they keep compiling; they
# run by hand, e.g.: build-fuzz/host/fuzz_shell_config -max_total_time=60
if [[ ${TESSEL_SKIP_FUZZERS:-0} != 1 ]]; then
  echo "[build] fuzz targets"
  mkdir -p build-fuzz
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSEL_BUILD_FUZZERS=ON -DTESSEL_BUILD_GTK=OFF >build-fuzz/configure.log 2>&1 || {
    cat build-fuzz/configure.log >&2
    exit 1
  }
  mapfile -t fuzzers < <(
    ls host/fuzz/fuzz_*.cpp host/updater/fuzz/fuzz_*.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$//'
    ls backend/fuzz/fuzz_*.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$//; s/^/backend_/'
  )
  ((${#fuzzers[@]} == 0)) || cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}"
fi
