#!/usr/bin/env bash
# build.sh DIR [CMAKE OPTIONS...] [--target NAME]: configures and builds the
# tree (or one target of it) into DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"
shift
options=()
targets=()
while (($# > 0)); do
  if [ "$1" = "--target" ]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
# ccache makes rebuilds after a branch switch cheap. Paths under the checkout
# are hashed relative to it, and not the build folder, so that another clone
# of the same sources (CI's fresh one) finds what an earlier build compiled;
# the sloppiness lets it cache files compiled with a precompiled header (the
# tests), which it otherwise refuses.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" "${targets[@]}"
