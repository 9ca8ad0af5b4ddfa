#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the emulated Y35
# player (made on first use under $XDG_DATA_HOME/kesta): makes sample songs,
# copies them to the player with progress, lists the player, shows a title as
# the player's display will, copies files back and compares them; then a
# round trip on an emulated docking station with the older player.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only the player manager and the library it loads: the tests and benchmarks
# are built by scripts/test.sh.
scripts/build.sh build --target kesta_cli --target kesta-sim

kesta=build/tools/kesta/kesta
samples=build/demo/samples
export KESTA_PORTS=sim
mkdir -p build/demo
$kesta samples "$samples" >/dev/null
echo "== the player"
$kesta info
# A second run replaces the samples of the first.
for name in "$samples"/*; do $kesta rm "$(basename "$name")" >/dev/null 2>&1 || true; done

echo "== copying the samples to the player"
$kesta put "$samples"/*
echo "== on the player"
$kesta ls
echo "== the display's pictures of one title"
$kesta title "$samples/아침 햇살.mp3"

echo "== copying back"
$kesta get "아침 햇살.mp3" build/demo/back.mp3 --force
$kesta get "liner notes.txt" build/demo/back.txt --force
cmp "$samples/liner notes.txt" build/demo/back.txt
# An mp3 comes back as its first frame header, 2048 zero bytes, and the rest.
cmp <(head -c 4 "$samples/아침 햇살.mp3"; tail -c +5 "$samples/아침 햇살.mp3") \
    <(head -c 4 build/demo/back.mp3; tail -c +2053 build/demo/back.mp3)
echo "both files came back as they went"

echo "== the older player on an emulated docking station"
station=build/demo/station.kimg
build/tools/kesta-sim/kesta-sim create "$station" --model legacy >/dev/null 2>&1 || true
export KESTA_PORTS="sim:0x378=legacy:$station"
$kesta --model legacy format --quick --yes >/dev/null
$kesta --model legacy put "$samples"/*
$kesta --model legacy ls
mkdir -p build/demo/station-back
$kesta --model legacy get "liner notes.txt" "아침 햇살.mp3" build/demo/station-back --force
cmp "$samples/liner notes.txt" "build/demo/station-back/liner notes.txt"
cmp "$samples/아침 햇살.mp3" "build/demo/station-back/아침 햇살.mp3"
echo "the docking station gave both files back byte for byte"
