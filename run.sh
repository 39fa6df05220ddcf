#!/usr/bin/env bash
# Installs what is missing, builds everything, starts the stand-in backend on
# 127.0.0.1:3001 and the desktop app against it. Without a display it starts
# a virtual one (Xvfb) and says how to look at it.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

./scripts/setup.sh
./scripts/build.sh

set -a
# shellcheck source=/dev/null
source config/dev.env
set +a
host=${TESSEL_BACKEND_HOST}
port=${TESSEL_BACKEND_PORT}
data=${TESSEL_DATA_DIR:-$root/.data/backend}
mkdir -p "$data"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

if [[ -x build/backend/tessel-backend ]]; then
  ui_web=$root/ui/dist-web
  ui_args=()
  [[ -d $ui_web ]] && ui_args=(--ui "$ui_web")
  build/backend/tessel-backend --host "$host" --port "$port" --data "$data" "${ui_args[@]}" &
  pids+=($!)
  for _ in $(seq 1 100); do
    curl -fsS -o /dev/null "http://$host:$port/api/health" 2>/dev/null && break
    curl -s -o /dev/null "http://$host:$port/" 2>/dev/null && break
    sleep 0.1
  done
  echo "[run] backend on http://$host:$port (data in $data)"
  echo "[run] sign in with $TESSEL_DEFAULT_EMAIL / $TESSEL_DEFAULT_PASSWORD (config/dev.env)"
  [[ -d $ui_web ]] && echo "[run] the UI is also served to any browser at http://$host:$port/"
fi

if [[ -z ${DISPLAY:-} ]]; then
  display=:${TESSEL_DISPLAY_NUMBER:-77}
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
  pids+=($!)
  echo "[run] no display: started Xvfb on $DISPLAY. To see the window:"
  echo "[run]   DISPLAY=$DISPLAY import -window root screenshot.png   (then open screenshot.png)"
fi

echo "[run] starting Tessel (quit from the tray menu, or Ctrl+C here)"
build/host/tessel
