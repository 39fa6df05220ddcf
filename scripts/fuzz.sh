#!/usr/bin/env bash
# Fuzzes one target by hand (clang's libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer), starting from its committed corpus:
#   scripts/fuzz.sh                      lists the targets
#   scripts/fuzz.sh fuzz_web_asset_path [seconds] [more libFuzzer flags]
# New inputs that reach new code go into the target's corpus folder
# (<folder of the source>/corpus/<target>/), which the normal build replays
# as a CTest test; a crash is written to build-fuzz/findings/ — fix the
# fault, then move that file into the corpus so the replay keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(ls host/fuzz/fuzz_*.cpp host/updater/fuzz/fuzz_*.cpp shared/*/fuzz/fuzz_*.cpp \
  backend/fuzz/fuzz_*.cpp 2>/dev/null)
if (($# == 0)); then
  for source in "${sources[@]}"; do basename "$source" .cpp; done
  exit 0
fi

target=$1
seconds=${2:-300}
shift $(($# >= 2 ? 2 : 1))
source=
for candidate in "${sources[@]}"; do
  [[ $(basename "$candidate" .cpp) == "$target" ]] && source=$candidate
done
if [[ -z $source ]]; then
  echo "fuzz: no target $target (scripts/fuzz.sh lists them)" >&2
  exit 2
fi
# The backend's targets carry a prefix in the build (their names would clash).
build_target=$target
[[ $source == backend/* ]] && build_target=backend_$target

jobs=${TESSEL_BUILD_JOBS:-$(nproc)}
# The host's bundle library embeds the built UI, so the tree needs one.
[[ -f ui/dist/index.html ]] || npm run --silent build
if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
  mkdir -p build-fuzz
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSEL_BUILD_FUZZERS=ON -DTESSEL_BUILD_GTK=OFF >build-fuzz/configure.log 2>&1 || {
    cat build-fuzz/configure.log >&2
    exit 1
  }
fi
cmake --build build-fuzz -j "$jobs" --target "$build_target"
binary=$(find build-fuzz -type f -name "$build_target" -perm -u+x | head -1)
corpus=$(dirname "$source")/corpus/$target
mkdir -p "$corpus" build-fuzz/findings
"$binary" "$corpus" -max_total_time="$seconds" -artifact_prefix=build-fuzz/findings/ "$@"
