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

# A display of our own: Wine's windows, monitors and tray need one.
display=""
for n in $(seq 140 199); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n $display ]] || { echo "[test-windows] no free X display"; echo "0 passed, 1 failed, 0 skipped"; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# One Wine server for the whole run: each test process then starts fast.
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
export DISPLAY=$display
wineserver -p 2>/dev/null || true
# Wine's own desktop processes start with the first program; started here,
# they are not tied to a test (the first test process otherwise hangs at exit).
timeout 120 wine cmd.exe /c exit >/dev/null 2>&1 || true

ctest --test-dir build-windows --output-on-failure --timeout 120 --output-junit "$results/ctest.xml" \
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
