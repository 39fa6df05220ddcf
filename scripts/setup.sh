#!/usr/bin/env bash
# Installs what the build, the app and the tests need and is missing:
# Debian packages (scripts/packages.txt) and the npm packages of the lock file.
# Idempotent: a second run installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v '^\s*#' scripts/packages.txt | sed '/^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
  # node and npm may come from elsewhere than Debian; only the commands matter.
  if [[ $pkg == nodejs && -x "$(command -v node)" ]] || [[ $pkg == npm && -x "$(command -v npm)" ]]; then
    continue
  fi
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "[setup] Node.js 20 or newer is needed (found $(node --version))" >&2
  exit 1
fi

if [[ -f package-lock.json ]]; then
  stamp=node_modules/.package-lock.json
  if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
    echo "[setup] npm ci"
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi

# The Windows build: cross toolchain, Wine, the web view SDK and the
# libraries built for Windows (cached under .deps/windows). Opt-in with
# TESSEL_WINDOWS=1, as in ./test.sh.
if [[ ${TESSEL_WINDOWS:-0} == 1 ]]; then
  ./scripts/setup-windows.sh
fi
