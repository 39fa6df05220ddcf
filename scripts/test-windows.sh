#!/usr/bin/env bash
# Runs the Windows tests (build-windows, made by scripts/build-windows.sh)
# under Wine on a virtual display (Xvfb), one process per test executable.
# Ends with one line "N passed, N failed, N skipped" and exits non-zero when
# anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=$root/build-windows/test-results
rm -rf "$results"
mkdir -p "$results"

export WINEPREFIX=${WINEPREFIX:-$root/.deps/windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# A display of our own: Wine's windows, monitors and tray need one. Xvfb
# picks a free number itself (-displayfd): sockets that dead servers left
# behind do not count as taken.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$results/display" >/dev/null 2>&1 &
xvfb=$!
update_server=""
update_work=""
https_server=""
https_work=""
links_work=""
# One Wine server for the whole run: each test process then starts fast.
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  if [[ -n $update_server ]]; then
    kill "$update_server" 2>/dev/null || true
    wait "$update_server" 2>/dev/null || true
  fi
  if [[ -n $update_work ]]; then rm -rf "$update_work"; fi
  if [[ -n $https_server ]]; then
    kill "$https_server" 2>/dev/null || true
    wait "$https_server" 2>/dev/null || true
  fi
  if [[ -n $https_work ]]; then rm -rf "$https_work"; fi
  if [[ -n $links_work ]]; then rm -rf "$links_work"; fi
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -s $results/display ]] && break; sleep 0.1; done
display=":$(tr -d '[:space:]' <"$results/display")"
[[ $display != ":" ]] || { echo "[test-windows] Xvfb did not start"; echo "0 passed, 1 failed, 0 skipped"; exit 1; }
export DISPLAY=$display
wineserver -p 2>/dev/null || true
# Wine's own desktop processes start with the first program; started here,
# they are not tied to a test (the first test process otherwise hangs at exit).
timeout 120 wine cmd.exe /c exit >/dev/null 2>&1 || true

# A loopback port free at the moment of asking.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# The stand-in update server (the Linux backend, when it is built) on a free
# loopback port with one published bundle, for the updater's test of a whole
# update from it; that test is skipped without it.
backend=${TESSEL_BACKEND_BIN:-$root/build/backend/tessel-backend}
if [[ -x $backend ]]; then
  update_work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-windows-update-XXXXXX")
  marker="tessel-windows-update-$$"
  mkdir -p "$update_work/bundle/assets"
  printf '<!doctype html><meta charset="utf-8"><title>%s</title><script src="assets/app.js"></script>\n' "$marker" \
    >"$update_work/bundle/index.html"
  printf 'console.log("%s");\n' "$marker" >"$update_work/bundle/assets/app.js"
  # Names outside every ANSI code page, as a bundle may carry them.
  mkdir -p "$update_work/bundle/资源"
  printf '<svg><title>%s</title></svg>\n' "$marker" >"$update_work/bundle/资源/图标 ü.svg"
  set -a
  # shellcheck source=/dev/null
  source config/dev.env
  set +a
  if "$backend" publish --data "$update_work/data" --create --dir "$update_work/bundle" --version 0.2.2 \
    --min-binary 0.2.1 --notes "Windows 更新测试" >"$update_work/publish.json" 2>"$update_work/publish.log" &&
    pubkey=$("$backend" signing-key --data "$update_work/data" 2>>"$update_work/publish.log"); then
    port=$(free_port)
    "$backend" --port "$port" --data "$update_work/data" >"$update_work/backend.log" 2>&1 &
    update_server=$!
    for _ in $(seq 100); do
      curl -sf "http://127.0.0.1:$port/api/health" >/dev/null 2>&1 && break
      sleep 0.1
    done
    export TESSEL_TEST_UPDATE_ORIGIN="http://127.0.0.1:$port" TESSEL_TEST_UPDATE_PUBKEY="$pubkey"
    export TESSEL_TEST_UPDATE_VERSION=0.2.2 TESSEL_TEST_UPDATE_MARKER="$marker"
    echo "[test-windows] stand-in update server on 127.0.0.1:$port"
  else
    echo "[test-windows] publishing to the stand-in update server failed:" >&2
    cat "$update_work/publish.log" >&2
  fi
else
  echo "[test-windows] no backend at $backend: the update from the stand-in server is skipped"
fi

# Links for the Win32 file system's test: Wine cannot make any itself, but
# shows a Unix link to a folder as a folder reparse point.
links_work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-windows-links-XXXXXX")
mkdir -p "$links_work/outside" "$links_work/seq-9"
printf precious >"$links_work/outside/keep.txt"
printf own >"$links_work/seq-9/own.txt"
ln -s ../outside "$links_work/seq-9/escape"
export TESSEL_TEST_UNIX_LINKS_FOLDER="Z:$links_work"

# HTTPS servers (host/updater/tests/windows/https_server.py) on loopback for
# WinHTTP's TLS test: one with a certificate from a CA made here, which the
# test trusts in this Wine prefix while it runs, and a self-signed one nobody
# trusts; "/to-plain" redirects to a closed plain-HTTP port. The machine's
# own trust store is not touched. The test is skipped without openssl.
if command -v openssl >/dev/null 2>&1; then
  https_work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-windows-https-XXXXXX")
  mkdir -p "$https_work/www"
  if (
    cd "$https_work" &&
      openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessel test CA" -keyout ca.key -out ca.pem \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
      openssl x509 -in ca.pem -outform DER -out ca.der &&
      openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr &&
      printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >server.ext &&
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
        -out server.pem &&
      openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
        -keyout stranger.key -out stranger.pem &&
      head -c 3000000 /dev/urandom >www/payload.bin
  ) >"$https_work/openssl.log" 2>&1; then
    closed_port=$(free_port)
    python3 host/updater/tests/windows/https_server.py "$https_work/ports" "$https_work/www" \
      "http://127.0.0.1:$closed_port/" "$https_work/server.pem" "$https_work/server.key" \
      "$https_work/stranger.pem" "$https_work/stranger.key" 2>"$https_work/server.log" &
    https_server=$!
    for _ in $(seq 100); do [[ -s $https_work/ports ]] && break; sleep 0.1; done
    if read -r trusted_port stranger_port <"$https_work/ports" 2>/dev/null; then
      export TESSEL_TEST_HTTPS_FOLDER="Z:$https_work" TESSEL_TEST_HTTPS_ORIGIN="https://127.0.0.1:$trusted_port"
      export TESSEL_TEST_HTTPS_STRANGER_ORIGIN="https://127.0.0.1:$stranger_port"
      export TESSEL_TEST_HTTPS_PLAIN_URL="http://127.0.0.1:$closed_port/"
      echo "[test-windows] test HTTPS servers on 127.0.0.1:$trusted_port and :$stranger_port"
    else
      echo "[test-windows] the test HTTPS servers did not start:" >&2
      cat "$https_work/server.log" >&2
    fi
  else
    echo "[test-windows] making the test certificates failed:" >&2
    cat "$https_work/openssl.log" >&2
  fi
else
  echo "[test-windows] no openssl: WinHTTP's TLS test is skipped"
fi

ctest --test-dir build-windows --output-on-failure --timeout 600 --output-junit "$results/ctest.xml" \
  | tee "$results/ctest.log"

# Each CTest entry is a whole test executable: count its GoogleTest cases
# from its XML report; an entry without a report counts as one test, and one
# that failed without naming a failed case counts as one failure.
passed=0 failed=0 skipped=0
while IFS=$'\t' read -r name status; do
  report=$results/$name.xml
  if [[ -f $report ]]; then
    read -r p f s < <(awk '
      /<testcase / { total++; current = 1; if ($0 ~ /result="skipped"/) { skip++; current = 0 } }
      /<failure/ && current { fail++; current = 0 }
      END { print total - fail - skip, fail + 0, skip + 0 }' "$report")
    if [[ $status == fail && $f == 0 ]]; then f=1; fi
  else
    case $status in
      run) p=1 f=0 s=0 ;;
      skipped | disabled) p=0 f=0 s=1 ;;
      *) p=0 f=1 s=0 ;;
    esac
  fi
  echo "[test-windows] $name: $p passed, $f failed, $s skipped"
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
done < <(sed -n 's/.*<testcase name="\([^"]*\)".*status="\([^"]*\)".*/\1\t\2/p' "$results/ctest.xml")
[[ -s $results/ctest.xml ]] || failed=$((failed + 1))

echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
