#!/usr/bin/env bash
# Checks the lock annotations (shared/thread_annotations.h) with clang's
# -Wthread-safety: every source that takes an annotated lock or defines a
# class with annotated members, compiled for syntax only (no code made).
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='MutexLock|SharedLock|ExclusiveLock|TESSEL_(PT_)?GUARDED_BY|TESSEL_REQUIRES|TESSEL_EXCLUDES'
mapfile -t files < <(
  {
    grep -rlE "$pattern" --include='*.cpp' host backend
    grep -rlE "$pattern" --include='*.h' host backend | sed 's/\.h$/.cpp/'
  } | grep -vE '/(win32|windows)/' | sort -u | while read -r file; do [[ -f $file ]] && echo "$file"; done
)
read -ra gtk_flags <<<"$(pkg-config --cflags gtk+-3.0 webkit2gtk-4.1)"
check() {
  local extra=()
  [[ $1 == host/platform/gtk/* ]] && extra=("${gtk_flags[@]}")
  clang++ -std=c++20 -I. "${extra[@]}" -Wthread-safety -Werror=thread-safety -fsyntax-only "$1"
}
failed=0
for file in "${files[@]}"; do
  check "$file" || failed=1
done
echo "[check-locks] ${#files[@]} files"
exit $failed
