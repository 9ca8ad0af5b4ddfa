#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libinih-dev libcli11-dev
  unifont fonts-liberation fontconfig libfreetype-dev libfontconfig-dev libpng-dev tmux
  ffmpeg python3-mutagen libtag1-dev
  unixodbc unixodbc-dev libsqliteodbc sqlite3 odbc-postgresql postgresql
  qt6-base-dev xvfb xauth twm xdotool fonts-nanum
  help2man dpkg-dev file man-db
  fuse3 libfuse3-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  # Another install holding the package manager's lock is waited for, not an error.
  wait_for_lock=(-o DPkg::Lock::Timeout=900)
  $sudo apt-get "${wait_for_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
