#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: apt-get update runs only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make git pkg-config
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev
  unixodbc unixodbc-dev odbcinst
  libsqlite3-dev sqlite3
  libfltk1.3-dev xvfb xdotool libpng-dev
  libglib2.0-bin
  desktop-file-utils
  groff-base man-db binutils
  python3 python3-pyodbc
  locales tzdata
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
