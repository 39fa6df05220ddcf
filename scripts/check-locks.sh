#!/usr/bin/env bash
# Checks the lock annotations (common/thread_annotations.h) of the GTK layer
# with clang's -Wthread-safety. The GTK layer is built with GCC only; the
# rest of the tree is checked by the clang fuzzing build (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(grep -lE 'MutexLock|TESSEL_(GUARDED_BY|REQUIRES)' host/platform/gtk/*.cpp host/platform/gtk/*.h |
  sed 's/\.h$/.cpp/' | sort -u)
read -ra gtk_flags <<<"$(pkg-config --cflags gtk+-3.0 webkit2gtk-4.1)"
for file in "${files[@]}"; do
  [[ -f $file ]] || continue
  clang++ -std=c++20 -I. "${gtk_flags[@]}" -Wthread-safety -Werror=thread-safety -fsyntax-only "$file"
done
echo "[check-locks] ${#files[@]} files of the GTK layer"
