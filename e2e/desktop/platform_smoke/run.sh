#!/usr/bin/env bash
# Runs the platform smoke test on a private Xvfb display.
#   [GDK_SCALE=2 SMOKE_SCREEN=3840x2160] run.sh PLATFORM_SMOKE_BINARY [openbox]
# With "openbox" a window manager, a compositor and a tray host run too, and
# the checks that need them (focus, close button, full screen, tray clicks).
# Needs Xvfb, openbox, xcompmgr, trayer, xdotool, wmctrl, xmessage. Exit 0 = passed.
set -euo pipefail

binary=$(realpath "$1")
window_manager=${2:-none}
work=$(mktemp -d /tmp/tessel-platform-smoke.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The web processes may still be writing their caches for a moment.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" || true; }
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${SMOKE_SCREEN:-1920x1080}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
if [[ "$window_manager" == openbox ]]; then
  openbox >"$work/wm.log" 2>&1 & pids+=($!)
  xcompmgr >"$work/compositor.log" 2>&1 & pids+=($!)
  trayer --edge bottom --align right --widthtype pixel --width 100 --height 32 \
    >"$work/trayer.log" 2>&1 & pids+=($!)
  sleep 0.5
  # Also check that a desktop's dark preference is seen.
  mkdir -p "$work/config/gtk-3.0"
  printf '[Settings]\ngtk-application-prefer-dark-theme=1\n' >"$work/config/gtk-3.0/settings.ini"
  export SMOKE_WM=1 SMOKE_EXPECT_DARK=1
else
  # ...and, without one, the GNOME colour-scheme setting.
  mkdir -p "$work/config/glib-2.0/settings"
  printf "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n" \
    >"$work/config/glib-2.0/settings/keyfile"
  export GSETTINGS_BACKEND=keyfile SMOKE_EXPECT_DARK=1
fi

export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

"$binary" --expect-hand-over >"$work/primary.log" 2>"$work/primary.err" &
primary=$!
pids+=($primary)
for _ in $(seq 100); do grep -q '^\[smoke\] ready' "$work/primary.log" && break; sleep 0.1; done
second_status=0
(cd /tmp && "$binary" --second "two words" "中文") >"$work/second.log" 2>&1 || second_status=$?
primary_status=0
wait "$primary" || primary_status=$?

cat "$work/primary.log" "$work/second.log"
failed=0
[[ $primary_status -eq 0 ]] || { echo "FAIL primary exit code $primary_status"; failed=1; }
[[ $second_status -eq 0 ]] || { echo "FAIL second start exit code $second_status"; failed=1; }
for line in "[ota] console line from the main page" "[powersync] second console line"; do
  grep -qF "$line" "$work/primary.log" || { echo "FAIL console line missing: $line"; failed=1; }
done
if [[ $failed -ne 0 ]]; then
  echo "--- stderr of the running instance"; tail -n 30 "$work/primary.err"
fi
echo "platform smoke ($window_manager): $([[ $failed -eq 0 ]] && echo passed || echo failed)"
exit $failed
