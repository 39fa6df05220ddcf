#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every suite: the C++
# tests (CTest), the UI unit tests (Vitest), the browser suites (Chromium)
# and the desktop suites (the real host under Xvfb). Ends with one line
# "N passed, N failed" and exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")"
root=$PWD
results=$root/build/test-results
started=$(date +%s)

./scripts/setup.sh || { echo "0 passed, 1 failed"; exit 1; }
./scripts/build.sh || { echo "0 passed, 1 failed"; exit 1; }
rm -rf "$results"
mkdir -p "$results"

set -a
# shellcheck source=/dev/null
source config/dev.env
set +a
export TESSEL_BACKEND_BIN=$root/build/backend/tessel-backend
export TESSEL_HOST_BIN=$root/build/host/tessel

total_passed=0
total_failed=0

# Adds one suite's counts. A suite that failed without saying how many of
# its tests failed counts as one failure, so a crash never reads as green.
tally() {
  local name=$1 status=$2 passed=$3 failed=$4
  passed=${passed:-0}
  failed=${failed:-0}
  if ((status != 0 && failed == 0)); then failed=1; fi
  echo "[test] $name: $passed passed, $failed failed"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
}

# node --test writes TAP to a file; its "# pass" and "# fail" lines count.
run_node_suite() {
  local name=$1
  shift
  local files=("$@")
  ((${#files[@]})) || return 0
  local tap=$results/$name.tap
  echo "[test] $name"
  node --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$tap" "${files[@]}"
  local status=$?
  tally "$name" $status "$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$tap" | tail -1)" \
    "$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$tap" | tail -1)"
}

echo "[test] C++ (ctest)"
ctest --test-dir build --output-on-failure -j 2 --timeout 300 | tee "$results/ctest.log"
status=${PIPESTATUS[0]}
line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$results/ctest.log" | tail -1)
ctest_failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
ctest_total=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")
tally ctest "$status" $(( ${ctest_total:-0} - ${ctest_failed:-0} )) "${ctest_failed:-0}"

if [[ -f package.json ]]; then
  echo "[test] UI unit (vitest)"
  npx vitest run --reporter=default --reporter=json --outputFile.json="$results/vitest.json"
  status=$?
  counts=$(node -e 'try{const r=require(process.argv[1]);console.log(r.numPassedTests,r.numFailedTests)}catch{console.log("0 0")}' "$results/vitest.json")
  tally vitest $status ${counts% *} ${counts#* }
fi

mapfile -t browser_suites < <(ls e2e/browser/*.test.js e2e/browser/*.test.mjs 2>/dev/null)
run_node_suite browser "${browser_suites[@]}"
mapfile -t desktop_suites < <(ls e2e/desktop/*.test.js e2e/desktop/*.test.mjs 2>/dev/null)
run_node_suite desktop "${desktop_suites[@]}"

# The Windows host, cross-compiled and tested under Wine; its script ends
# with "N passed, N failed, N skipped".
if [[ ${TESSEL_SKIP_WINDOWS:-0} != 1 ]]; then
  echo "[test] Windows (MinGW-w64 build, Wine)"
  if ./scripts/build-windows.sh; then
    ./scripts/test-windows.sh | tee "$results/windows.log"
    status=${PIPESTATUS[0]}
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$results/windows.log" | tail -1)
    tally windows "$status" "$(sed -E 's/^([0-9]+) passed.*/\1/' <<<"$line")" \
      "$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")"
  else
    tally windows 1 0 1
  fi
fi

echo "[test] took $(( $(date +%s) - started )) s"
echo "$total_passed passed, $total_failed failed"
((total_failed == 0))
