#!/usr/bin/env bash
# Builds the UI bundles (desktop and plain-browser), then the host, the
# backend and the C++ tests into build/. Only what changed is built again:
# a second run with nothing changed takes seconds.
#   TESSEL_BUILD_FUZZERS=1 also builds the fuzz targets (clang) into build-fuzz/.
#   TESSEL_CXX_TARGETS="a b" builds only those C++ targets (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/dev-env.sh
source scripts/dev-env.sh

jobs=${TESSEL_BUILD_JOBS:-$(nproc)}

# A UI build is current when no input is newer than it and it was made with
# the same settings (the API origin and the default account are built in).
ui_settings="$TESSEL_BACKEND_HOST:$TESSEL_BACKEND_PORT ${TESSEL_DEFAULT_EMAIL:-} ${VITE_API_BASE:-} ${VITE_SYNC_ENDPOINT:-} ${VITE_APP_VERSION:-} ${VITE_BUILD_ID:-}"
ui_current() {
  local stamp=$1/.build-stamp
  [[ -f $stamp && $(cat "$stamp") == "$ui_settings" ]] || return 1
  [[ -z $(find ui config package.json package-lock.json tsconfig*.json -newer "$stamp" \
    -not -path 'ui/dist*' -not -path 'ui/node_modules*' -print -quit) ]]
}
build_ui() {
  local script=$1 out=$2
  if ui_current "$out"; then
    echo "[build] UI ($out) is up to date"
    return
  fi
  echo "[build] UI ($out)"
  npm run --silent "$script"
  echo "$ui_settings" >"$out/.build-stamp"
}
if [[ -f package.json ]]; then
  build_ui build ui/dist
  build_ui build:web ui/dist-web
fi

echo "[build] C++"
mkdir -p build
configure() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSEL_DEV_BACKEND_PORT="$TESSEL_BACKEND_PORT" \
    "-DTESSEL_UPDATER_ENDPOINT=http://$TESSEL_BACKEND_HOST:$TESSEL_BACKEND_PORT/api/ota/check/{{current_sequence}}" \
    "$@" >build/configure.log 2>&1 || {
    cat build/configure.log >&2
    exit 1
  }
}
# The host trusts update bundles signed with the stand-in backend's key, which
# the backend keeps in its data folder (made on first use; only the public
# half leaves it). So the backend comes first, then the host with that key.
[[ -f build/CMakeCache.txt ]] || configure
cmake --build build -j "$jobs" --target tessel-backend
data=${TESSEL_DATA_DIR:-$PWD/.data/backend}
mkdir -p "$data"
pubkey=$(build/backend/tessel-backend signing-key --data "$data")
configure -DTESSEL_UPDATER_PUBKEY="$pubkey"
read -ra targets <<<"${TESSEL_CXX_TARGETS:-all}"
cmake --build build -j "$jobs" --target "${targets[@]}"

# The fuzz targets (clang, sanitizers) run by hand, e.g.:
#   build-fuzz/host/fuzz_shell_config -max_total_time=60
if [[ ${TESSEL_BUILD_FUZZERS:-0} == 1 ]]; then
  echo "[build] fuzz targets"
  mkdir -p build-fuzz
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSEL_BUILD_FUZZERS=ON -DTESSEL_BUILD_GTK=OFF >build-fuzz/configure.log 2>&1 || {
    cat build-fuzz/configure.log >&2
    exit 1
  }
  mapfile -t fuzzers < <(
    ls host/fuzz/fuzz_*.cpp host/updater/fuzz/fuzz_*.cpp shared/*/fuzz/fuzz_*.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$//'
    ls backend/fuzz/fuzz_*.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$//; s/^/backend_/'
  )
  ((${#fuzzers[@]} == 0)) || cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}"
fi
