#!/usr/bin/env bash
# Formats the tracked sources: Prettier for TypeScript, JavaScript, JSON and
# CSS, clang-format for C and C++.
#   scripts/format.sh            rewrite the files in place (npm run format)
#   scripts/format.sh --check    change nothing; list the files that differ and
#                                exit non-zero when any does (npm run format:check)
#   ... prettier | clang-format  only that tool (./test.sh checks each apart)
# Only files git tracks are touched, so build output and data never are.
set -uo pipefail
cd "$(dirname "$0")/.."

mode=write
tools=()
for arg in "$@"; do
  case $arg in
    --check) mode=check ;;
    prettier | clang-format) tools+=("$arg") ;;
    *)
      echo "usage: $0 [--check] [prettier] [clang-format]" >&2
      exit 2
      ;;
  esac
done
((${#tools[@]})) || tools=(prettier clang-format)

mapfile -t web_files < <(git ls-files -- '*.ts' '*.tsx' '*.js' '*.mjs' '*.cjs' '*.json' '*.css')
mapfile -t cpp_files < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.hpp' '*.cc')

# Names the files that differ, one per line, and fails when there are any.
report() {
  local tool=$1 differ=$2
  [[ -z $differ ]] && return 0
  echo "[format] $tool: these files differ from the format (npm run format fixes them):"
  sed 's/^/  /' <<<"$differ"
  return 1
}

run_prettier() {
  # .prettierignore keeps out the fixtures whose bytes tests compare.
  if [[ $mode == write ]]; then
    npx prettier --write --log-level warn -- "${web_files[@]}"
    return
  fi
  local differ status
  differ=$(npx prettier --list-different -- "${web_files[@]}")
  status=$?
  report prettier "$differ" || return 1
  # Status 1 means "some files differ"; anything else is prettier failing.
  ((status == 0)) || { echo "[format] prettier failed (status $status)"; return 1; }
}

run_clang_format() {
  # Debian 12's clang-format is version 14; other versions lay some constructs
  # out differently, so take that major version when it is there.
  local clang_format
  clang_format=$(command -v clang-format-14 || command -v clang-format) || {
    echo "[format] clang-format is missing (Debian package clang-format)"
    return 1
  }
  if [[ $mode == write ]]; then
    printf '%s\0' "${cpp_files[@]}" | xargs -0 -n 50 "$clang_format" -i
    return
  fi
  local differ
  differ=$(printf '%s\0' "${cpp_files[@]}" | xargs -0 -n 50 "$clang_format" --dry-run 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
  report clang-format "$differ"
}

status=0
for tool in "${tools[@]}"; do
  case $tool in
    prettier) run_prettier || status=1 ;;
    clang-format) run_clang_format || status=1 ;;
  esac
done
exit $status
