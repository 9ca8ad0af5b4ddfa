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
# ccache, where installed, makes rebuilds after a branch switch cheap.
if command -v ccache >/dev/null; then options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" "${targets[@]}"
