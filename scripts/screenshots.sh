#!/usr/bin/env bash
# screenshots.sh [OUT_DIR]: photographs the library's dialogs as real windows
# on a virtual X server (Xvfb, with twm drawing the frames and captions):
# dialog 120 while `kesta put --dialog` copies a song with a Korean file name
# to an emulated player, dialog 121 while `kesta get --dialog` copies it back,
# the copy's "Not connected to the player!" message box, the older player's
# batch dialogs 103 and 104 while `kesta --model legacy put --dialog` and
# `get --dialog` copy a song with a Korean file name and a text file to an
# emulated docking station and back, and flashwell (the real program, driven
# with xdotool's keys and clicks): its main dialog after identification, its
# About box and the dialog during a test. Writes copy-to-player.png,
# copy-from-player.png, message-box.png, batch-to-station.png,
# batch-from-station.png, flashwell-main.png, flashwell-about.png and
# flashwell-testing.png.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-screenshots}")"
build=build
scripts/build.sh "$build" --target kesta_cli --target kesta-sim --target kesta_window --target message_box_show \
  --target flashwell
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
  # Programs first, then the window manager, then the server they talk to.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

width=640
height=360
number=$((100 + $$ % 500))
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
# twm places new windows itself (no click needed) and titles them (dialogs
# are transient windows to it), in the
# one core font a bare Xvfb has.
printf 'RandomPlacement\nNoGrabServer\nDecorateTransients\nBorderWidth 1\n' >"$work/twmrc"
for font in TitleFont MenuFont IconFont ResizeFont IconManagerFont; do echo "$font \"fixed\"" >>"$work/twmrc"; done
if command -v twm >/dev/null; then
  twm -f "$work/twmrc" >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

grab() {
  ffmpeg -loglevel error -y -f x11grab -video_size "${width}x${height}" -i "$DISPLAY" -frames:v 1 "$out/$1"
  echo "wrote $out/$1"
}

kesta="$build/tools/kesta/kesta"
"$build/tools/kesta-sim/kesta-sim" create "$work/player.kimg" --model y35 --chip 0x9875 >/dev/null
export KESTA_UI=window KESTA_PORTS="sim:0x378=y35:$work/player.kimg"
# 40 seconds of a tone at 128 kbit/s: about 40 blocks on the player.
song="$work/봄날의 노래 - 아이유.mp3"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=40" -b:a 128k -id3v2_version 3 \
  -metadata title="봄날의 노래" -metadata artist="아이유" "$song"

# Each emulated block write or read takes 120 ms: the copies last a few seconds.
KESTA_SIM_WRITE_MS=120 "$kesta" put --dialog "$song" >"$work/put.log" 2>&1 &
put=$!
sleep 2.5
grab copy-to-player.png
wait "$put"

KESTA_SIM_READ_MS=120 "$kesta" get --dialog 0 "$work/back.mp3" >"$work/get.log" 2>&1 &
get=$!
sleep 2.5
grab copy-from-player.png
wait "$get"

"$build/tests/window/message_box_show" &
box=$!
pids+=("$box")
sleep 1.5
grab message-box.png
kill "$box"

# The docking station: the song (about 20 blocks of 32 KB) and a text file.
# Each emulated block write or read takes 150 ms: the song is still under way
# when each batch is photographed.
"$build/tools/kesta-sim/kesta-sim" create "$work/station.kimg" --model legacy >/dev/null
# The pointer out of the way, in the screen's corner, not over a file line.
xdotool mousemove "$((width - 1))" "$((height - 1))"
printf 'Liner notes for the station.\n' >"$work/liner notes.txt"
KESTA_PORTS="sim:0x378=legacy:$work/station.kimg" KESTA_SIM_WRITE_MS=150 \
  "$kesta" --model legacy put --dialog "$song" "$work/liner notes.txt" >"$work/batch-put.log" 2>&1 &
put=$!
sleep 2
grab batch-to-station.png
wait "$put"

mkdir "$work/station-back"
KESTA_PORTS="sim:0x378=legacy:$work/station.kimg" KESTA_SIM_READ_MS=150 \
  "$kesta" --model legacy get --dialog 0 1 "$work/station-back" >"$work/batch-get.log" 2>&1 &
get=$!
sleep 2
grab batch-from-station.png
wait "$get"

# flashwell on a fresh emulated Y25 at the first port, as its settings file
# names it. Each emulated block write takes 2 ms: the test is well under way
# when it is photographed.
"$build/tools/kesta-sim/kesta-sim" create "$work/flash.kimg" --model y25 --chip 0x98E6 >/dev/null
printf '[software\\Orlund\\Kesta]\nPortIndex = 1\n' >"$work/kesta.conf"
KESTA_CONFIG="$work/kesta.conf" KESTA_PORTS="sim:0x378=y25:$work/flash.kimg" KESTA_SIM_WRITE_MS=2 \
  "$build/flashwell/flashwell" >"$work/flashwell.log" 2>&1 &
pids+=($!)
# A window by its title, once it shows (its id).
window() { timeout 20 xdotool search --sync --name "$1" | head -n 1; }
# Keys go to the window under the pointer (twm) that has the input focus.
focus() {
  xdotool mousemove --window "$1" 10 10
  sleep 0.3
  xdotool windowfocus --sync "$1"
}
main=$(window 'Kesta Flashwell 1.0')
sleep 1
grab flashwell-main.png
# F1 opens the About box (its window menu entry, on the right button, does
# the same).
focus "$main"
xdotool key F1
about=$(window 'Flashwell About')
sleep 1
grab flashwell-about.png
focus "$about"
xdotool key Escape
sleep 0.5
# The model box has the focus: Tab to Start, Space presses it; Enter answers
# the question ("Kesta Flashwell") with OK.
focus "$main"
xdotool key Tab space
focus "$(window 'Kesta Flashwell$')"
xdotool key Return
sleep 4
grab flashwell-testing.png
