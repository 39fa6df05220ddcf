#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the C++ that build/ compiles.
# Too slow for every ./test.sh run (about a minute of CPU per large file), so
# run it by hand on what you changed before sending C++ work:
#   scripts/tidy.sh                       every translation unit of build/
#   scripts/tidy.sh host/shell backend/x  only files whose path matches these
# Needs a configured build (./scripts/build.sh) for build/compile_commands.json.
# Exits non-zero when any check fires (every warning counts as an error).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ! -f build/compile_commands.json ]]; then
  echo "build/compile_commands.json is missing: run ./scripts/build.sh first" >&2
  exit 2
fi
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy) || {
  echo "run-clang-tidy is missing (Debian package clang-tidy)" >&2
  exit 2
}

# The generated bundle sources under build/ are not ours to tidy.
patterns=("$@")
((${#patterns[@]})) || patterns=("$PWD/(host|backend|bench|e2e|cmake)/")
exec "$runner" -p build -quiet -j "${TESSEL_BUILD_JOBS:-$(nproc)}" "${patterns[@]}"
