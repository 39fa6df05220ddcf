#!/usr/bin/env bash
# Builds and runs one sanitizer leg of the C++ tests, each in a build folder
# of its own (GCC: clang 14 cannot build the backend's HTTP engine under
# UndefinedBehaviorSanitizer):
#   scripts/sanitize.sh asan [ctest arguments…]
#       AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/): every C++
#       suite and fuzz replay except the GTK platform's, which need GTK and
#       stay in the plain build.
#   scripts/sanitize.sh tsan [ctest arguments…]
#       ThreadSanitizer (build-tsan/): the suites that run threads
#       (concurrent settings saves, the updater's background commands, the
#       backend's worker pool, sync streams, sampling loop, concurrent
#       clients).
# Further arguments go to ctest, e.g. `scripts/sanitize.sh tsan -R SyncStream`.
# The ctest output is also written to build-<leg>/ctest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

leg=${1:-}
shift || true
jobs=${TESSEL_BUILD_JOBS:-$(nproc)}
suppressions=$root/scripts/sanitizers

# A report stops the process with a non-zero code, so the test fails.
case $leg in
  asan)
    dir=build-asan
    sanitize=address,undefined
    targets=(tessel_host_tests tessel_updater_tests tessel_backend_tests tessel_semver_tests tessel_web_assets_tests
      tessel_fuzz_replays)
    selection=()
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
    ;;
  tsan)
    dir=build-tsan
    sanitize=thread
    targets=(tessel_host_tests tessel_updater_tests tessel_backend_tests)
    # Only suites that run threads: each test is a process of its own, and
    # a ThreadSanitizer start is costly.
    host_suites='ShellConfigSave|UpdaterCommands|Confirmation|CrashSafety|UpdaterFlow|UpdaterFailure|RequireHttps'
    # The backend's tsan build has only such suites (backend/CMakeLists.txt).
    selection=(-R "^($host_suites)\\.|^backend\\.")
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:print_suppressions=0"
    ;;
  *)
    echo "usage: scripts/sanitize.sh asan|tsan [ctest arguments…]" >&2
    exit 2
    ;;
esac

mkdir -p "$dir"
if [[ ! -f $dir/CMakeCache.txt ]]; then
  CC=gcc CXX=g++ cmake -S . -B "$dir" -DTESSEL_SANITIZE="$sanitize" -DCMAKE_BUILD_TYPE=Sanitize \
    -DTESSEL_BUILD_GTK=OFF >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    exit 1
  }
fi
echo "[sanitize] $leg: building ($sanitize)"
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

# ThreadSanitizer needs a fixed memory layout that address-space randomisation
# with many random bits breaks; running without randomisation avoids that.
launcher=()
[[ $leg == tsan ]] && setarch "$(uname -m)" -R true 2>/dev/null && launcher=(setarch "$(uname -m)" -R)
echo "[sanitize] $leg: running"
"${launcher[@]}" ctest --test-dir "$dir" --output-on-failure -j 2 --timeout 600 "${selection[@]}" "$@" |
  tee "$dir/ctest.log"
exit "${PIPESTATUS[0]}"
