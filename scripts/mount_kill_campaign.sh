#!/usr/bin/env bash
# mount_kill_campaign.sh BUILD_DIR KILLS [MODE]: `kesta mount` killed with -9 in the
# middle of a copy into its folder, KILLS times, on an emulated Y35 and a
# docking station in turn. After each kill the player must be as a power cut
# leaves it: `kesta check` clean, the file copied before whole, and the file
# being copied whole or absent. Ends with
# a campaign line (scripts/campaign.sh collects it); exit 1 on a failure.
set -euo pipefail
build=$1
kills=$2
kesta="$PWD/$build/tools/kesta/kesta"
kesta_sim="$PWD/$build/tools/kesta-sim/kesta-sim"
work=$(mktemp -d)
mnt="$work/mnt"
trap 'fusermount3 -uz "$mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$mnt" "$work/cache" "$work/back"
head -c 150000 /dev/urandom >"$work/older.txt"
head -c 2000000 /dev/urandom >"$work/newer.txt"

runs=0
failures=0
without_new=0
with_new=0
started=$(date +%s%N)
fail() {
  echo "mount kill $runs ($family): $*"
  failures=$((failures + 1))
}

for ((i = 0; i < kills; i++)); do
  if ((i % 2 == 0)); then family=y35 create="--model y35 --chip 0x9873"; else family=legacy create="--model legacy --banks 0x03"; fi
  image="$work/player.kimg"
  rm -f "$image"
  runs=$((runs + 1))
  # shellcheck disable=SC2086
  "$kesta_sim" create "$image" $create >/dev/null
  export XDG_CACHE_HOME="$work/cache" KESTA_PORTS="sim:0x378=$family:$image"
  "$kesta" put "$work/older.txt" >/dev/null 2>&1 || { fail "the first put failed"; continue; }
  # Slow block writes, so that the kill lands in the middle of the copy.
  if ! KESTA_SIM_WRITE_MS=20 "$kesta" mount "$mnt" >"$work/mount.out" 2>&1; then
    if grep -q "could not be mounted" "$work/mount.out"; then
      echo "mount kill campaign skipped: FUSE mounts are refused here: $(cat "$work/mount.out")"
      runs=0
      break
    fi
    fail "the mount failed: $(cat "$work/mount.out")"
    continue
  fi
  server=$(grep " $mnt " /proc/self/mounts | sed 's/^kesta:\([0-9]*\) .*/\1/')
  if [ -z "$server" ]; then fail "no mount server found"; continue; fi
  timeout 30 cp "$work/newer.txt" "$mnt/" 2>/dev/null &
  copier=$!
  sleep "0.$((2 + RANDOM % 9))"
  kill -9 "$server" 2>/dev/null || true
  wait "$copier" 2>/dev/null || true
  fusermount3 -uz "$mnt" 2>/dev/null || true
  # The port's claim is free once the server is gone.
  for _ in $(seq 500); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.01
  done
  if ! check=$(timeout 60 "$kesta" check 2>&1); then fail "kesta check after the kill: $check"; continue; fi
  rm -f "$work/back/older.txt" "$work/back/newer.txt"
  if ! timeout 60 "$kesta" get older.txt "$work/back" >/dev/null 2>&1 || ! cmp -s "$work/older.txt" "$work/back/older.txt"; then
    fail "the older file does not read back whole"
    continue
  fi
  if timeout 60 "$kesta" ls 2>/dev/null | grep -q newer.txt; then
    if timeout 60 "$kesta" get newer.txt "$work/back" >/dev/null 2>&1 && cmp -s "$work/newer.txt" "$work/back/newer.txt"; then
      with_new=$((with_new + 1))
    else
      fail "the file being copied is listed but does not read back whole"
    fi
  else
    without_new=$((without_new + 1))
  fi
done
ms=$((($(date +%s%N) - started) / 1000000))
echo "campaign: mount_kill runs=$runs old=$without_new new=$with_new refused=0 failures=$failures ms=$ms mode=${3:-full}"
((failures == 0))
