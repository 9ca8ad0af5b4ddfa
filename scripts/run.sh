#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on an emulated Y35
# player whose flash lives in build/demo/player.kimg.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build

image=build/demo/player.kimg
if [ ! -f "$image" ]; then
  mkdir -p build/demo
  build/tools/kesta-sim/kesta-sim create "$image" --model y35 --chip 0x9875
fi
build/tools/kesta-sim/kesta-sim info "$image"
echo
export KESTA_PORTS="sim:0x378=y35:$PWD/$image"
build/tools/kesta/kesta ports
build/tools/kesta/kesta probe --model y35
