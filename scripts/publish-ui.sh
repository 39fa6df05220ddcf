#!/usr/bin/env bash
# Builds the desktop UI bundle with a version and build id, then publishes it
# to the stand-in backend's update server (packed, signed, recorded).
#
#   scripts/publish-ui.sh VERSION [publish options…]
#   e.g. scripts/publish-ui.sh 0.2.2 --notes "修复若干问题" --min-binary 0.2.1
#
# Options after VERSION go to `tessel-backend publish` (--min-binary,
# --notes, --channel, --mandatory). Environment:
#   TESSEL_BACKEND_DATA   the backend's data folder (default .data/backend)
#   TESSEL_BACKEND_BIN    the backend executable (default build/backend/tessel-backend)
#   TESSEL_SKIP_UI_BUILD  1 = publish ui/dist as it is
# The host must be built with the matching key:
#   cmake -DTESSEL_UPDATER_PUBKEY="$(build/backend/tessel-backend signing-key --data .data/backend)" …
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 1)) || [[ $1 == -* ]]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
version=$1
shift

set -a
# shellcheck source=/dev/null
source config/dev.env
set +a

data=${TESSEL_BACKEND_DATA:-.data/backend}
backend=${TESSEL_BACKEND_BIN:-build/backend/tessel-backend}
if [[ ! -x $backend ]]; then
  echo "[publish] $backend is missing; build it first (scripts/build.sh)" >&2
  exit 1
fi

# The build id the bundle reports (BUILD_ID) is the one its manifest carries.
build_id=$(TZ=Asia/Shanghai date +%Y%m%d%H%M%S)
if [[ ${TESSEL_SKIP_UI_BUILD:-0} != 1 ]]; then
  echo "[publish] building the UI $version ($build_id)"
  VITE_APP_VERSION=$version VITE_BUILD_ID=$build_id npm run --silent build
  "$backend" publish --data "$data" --dir ui/dist --version "$version" --build-id "$build_id" "$@"
else
  "$backend" publish --data "$data" --dir ui/dist --version "$version" "$@"
fi
