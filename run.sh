#!/usr/bin/env bash
# Installs what is missing, builds what changed, starts the stand-in backend
# on 127.0.0.1:3001 and the desktop app against it. Without a display it
# starts a virtual one (Xvfb) and says how to look at it.
# Another port: TESSEL_BACKEND_PORT=3002 ./run.sh (the app is built for it).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
# shellcheck source=scripts/dev-env.sh
source scripts/dev-env.sh
host=${TESSEL_BACKEND_HOST}
port=${TESSEL_BACKEND_PORT}
data=${TESSEL_DATA_DIR:-$root/.data/backend}

port_taken() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
refuse_taken_port() {
  echo "[run] port $port on $host is already in use by another program, so the backend cannot listen there." >&2
  echo "[run] Stop that program, or choose another port, e.g.: TESSEL_BACKEND_PORT=$((port + 1)) ./run.sh" >&2
  exit 1
}
port_taken && refuse_taken_port

./scripts/setup.sh
# Only the two programs: the C++ tests are ./test.sh's to build.
TESSEL_CXX_TARGETS=${TESSEL_CXX_TARGETS:-tessel-backend tessel} ./scripts/build.sh

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

mkdir -p "$data"
port_taken && refuse_taken_port
ui_args=()
[[ -d ui/dist-web ]] && ui_args=(--ui "$root/ui/dist-web")
build/backend/tessel-backend --host "$host" --port "$port" --data "$data" "${ui_args[@]}" &
backend=$!
pids+=("$backend")
for _ in $(seq 1 100); do
  curl -fsS -o /dev/null "http://$host:$port/api/health" 2>/dev/null && break
  kill -0 "$backend" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$backend" 2>/dev/null || ! curl -fsS -o /dev/null "http://$host:$port/api/health" 2>/dev/null; then
  echo "[run] the backend did not start on http://$host:$port (see its messages above)" >&2
  exit 1
fi
echo "[run] backend on http://$host:$port (data in $data)"
echo "[run] sign in with $TESSEL_DEFAULT_EMAIL / $TESSEL_DEFAULT_PASSWORD (config/dev.env)"
[[ -d ui/dist-web ]] && echo "[run] the UI is also served to any browser at http://$host:$port/"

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
  echo "[run] no display: started Xvfb on $DISPLAY. To take a picture of the app's window:"
  echo "[run]   DISPLAY=$DISPLAY import -window \"\$(DISPLAY=$DISPLAY xdotool search --onlyvisible --name '^Tessel\$' | head -n1)\" tessel.png"
fi

echo "[run] starting Tessel (quit from the tray menu, or Ctrl+C here)"
build/host/tessel
