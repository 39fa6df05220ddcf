#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every suite: the
# format and lint checks, the C++ tests (CTest), the UI unit tests (Vitest),
# the browser suites (Chromium) and the desktop suites (the real host under
# Xvfb). Ends with one line "N passed, N failed, N skipped" and exits
# non-zero when anything failed.
# Skipped tests are counted apart, never as passed; under CI=true a suite
# whose prerequisite is missing fails instead of skipping.
set -uo pipefail
cd "$(dirname "$0")"
root=$PWD
results=$root/build/test-results
started=$(date +%s)

./scripts/setup.sh || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
# The C++ suites run in the sanitizer builds (scripts/sanitize.sh); the plain
# build then makes only the programs the browser and desktop suites start and
# the GTK platform's tests. TESSEL_SANITIZERS=0 runs every C++ suite in the
# plain build instead.
sanitizers=${TESSEL_SANITIZERS:-1}
if [[ $sanitizers == 1 ]]; then
  export TESSEL_CXX_TARGETS=${TESSEL_CXX_TARGETS:-tessel-backend tessel tessel_platform_gtk_tests tessel_platform_smoke}
fi
# The fuzz targets' sources are compiled and replayed in the asan leg; the
# clang fuzzing build (a third build of the whole core) is opt-in then
# (TESSEL_BUILD_FUZZERS=1). Without the sanitizer legs it is built, so that
# the targets keep compiling.
TESSEL_BUILD_FUZZERS=${TESSEL_BUILD_FUZZERS:-$((sanitizers == 1 ? 0 : 1))} ./scripts/build.sh ||
  { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
rm -rf "$results"
mkdir -p "$results"

# shellcheck source=scripts/dev-env.sh
source scripts/dev-env.sh
export TESSEL_BACKEND_BIN=$root/build/backend/tessel-backend
export TESSEL_HOST_BIN=$root/build/host/tessel

total_passed=0
total_failed=0
total_skipped=0

# Adds one suite's counts. A suite that failed without saying how many of
# its tests failed counts as one failure, so a crash never reads as green.
tally() {
  local name=$1 status=$2 passed=$3 failed=$4 skipped=$5
  passed=${passed:-0}
  failed=${failed:-0}
  skipped=${skipped:-0}
  if ((status != 0 && failed == 0)); then failed=1; fi
  echo "[test] $name: $passed passed, $failed failed, $skipped skipped"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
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
  local skipped todo failed cancelled
  failed=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$tap" | tail -1)
  cancelled=$(sed -n 's/^# cancelled \([0-9]*\)$/\1/p' "$tap" | tail -1)
  skipped=$(sed -n 's/^# skipped \([0-9]*\)$/\1/p' "$tap" | tail -1)
  todo=$(sed -n 's/^# todo \([0-9]*\)$/\1/p' "$tap" | tail -1)
  tally "$name" $status "$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$tap" | tail -1)" \
    $((${failed:-0} + ${cancelled:-0})) $((${skipped:-0} + ${todo:-0}))
}

# Format and lint: each check counts as one test, and a failing one names
# its files. `npm run format` fixes what the format checks find.
run_check() {
  local name=$1
  shift
  echo "[test] $name"
  "$@" 2>&1 | tee "$results/$name.log"
  local status=${PIPESTATUS[0]}
  if ((status == 0)); then tally "$name" 0 1 0 0; else tally "$name" "$status" 0 1 0; fi
}
if [[ -f package.json ]]; then
  run_check prettier ./scripts/format.sh --check prettier
  run_check eslint npx eslint --max-warnings 0 .
fi
run_check clang-format ./scripts/format.sh --check clang-format

# Counts a ctest log's summary.
tally_ctest() {
  local name=$1 status=$2 log=$3 line failed total skipped
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")
  # GoogleTest's skips are listed under "did not run" and count in ctest's
  # "passed" percentage: take them out of the passed count.
  skipped=$(grep -cE '^\s*[0-9]+ - .* \(Skipped\)$' "$log")
  tally "$name" "$status" $(( ${total:-0} - ${failed:-0} - skipped )) "${failed:-0}" "$skipped"
}

echo "[test] C++ (ctest)"
plain_selection=()
[[ $sanitizers == 1 ]] && plain_selection=(-L 'gtk|desktop')
ctest --test-dir build --output-on-failure -j 2 --timeout 300 "${plain_selection[@]}" | tee "$results/ctest.log"
tally_ctest ctest "${PIPESTATUS[0]}" "$results/ctest.log"

# The lock annotations, checked by clang's -Wthread-safety.
run_check check-locks ./scripts/check-locks.sh

# The sanitizer legs; a build failure counts as one failure.
if [[ $sanitizers == 1 ]]; then
  for leg in asan tsan; do
    echo "[test] C++ under ${leg} (scripts/sanitize.sh $leg)"
    ./scripts/sanitize.sh "$leg" 2>&1 | tee "$results/ctest-$leg.log"
    tally_ctest "ctest-$leg" "${PIPESTATUS[0]}" "$results/ctest-$leg.log"
  done
fi

if [[ -f package.json ]]; then
  echo "[test] UI unit (vitest)"
  npx vitest run --reporter=default --reporter=json --outputFile.json="$results/vitest.json"
  status=$?
  read -r v_passed v_failed v_skipped < <(node -e 'try{const r=require(process.argv[1]);console.log(r.numPassedTests,r.numFailedTests,r.numPendingTests+r.numTodoTests)}catch{console.log("0 0 0")}' "$results/vitest.json")
  tally vitest $status "$v_passed" "$v_failed" "$v_skipped"
fi

mapfile -t browser_suites < <(ls e2e/browser/*.test.js e2e/browser/*.test.mjs 2>/dev/null)
run_node_suite browser "${browser_suites[@]}"
mapfile -t desktop_suites < <(ls e2e/desktop/*.test.js e2e/desktop/*.test.mjs 2>/dev/null)
run_node_suite desktop "${desktop_suites[@]}"

# The Windows host, cross-compiled and tested under Wine; its script ends
# with "N passed, N failed, N skipped". Opt-in (TESSEL_WINDOWS=1) until its
# set-up time on a fresh machine is measured.
if [[ ${TESSEL_WINDOWS:-0} == 1 ]]; then
  echo "[test] Windows (MinGW-w64 build, Wine)"
  if ./scripts/build-windows.sh; then
    ./scripts/test-windows.sh | tee "$results/windows.log"
    status=${PIPESTATUS[0]}
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$results/windows.log" | tail -1)
    tally windows "$status" "$(sed -E 's/^([0-9]+) passed.*/\1/' <<<"$line")" \
      "$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")" "$(sed -E 's/.* ([0-9]+) skipped$/\1/' <<<"$line")"
  else
    tally windows 1 0 1 0
  fi
fi

echo "[test] took $(( $(date +%s) - started )) s"
echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
((total_failed == 0))
