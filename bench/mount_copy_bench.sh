#!/usr/bin/env bash
# mount_copy_bench.sh BUILD_DIR [KILOBYTES]: the port accesses of one file
# copied to an emulated player by `kesta put` and by `cp` through `kesta mount`,
# for a Y35 and a docking station, each on a freshly made player; the mount's
# figure against put's, with the limit 1.15. Also the mount's first listing (a
# later one costs nothing) and reading the file back through the mount.
# Accesses are counted from KESTA_TRACE (one line per access).
set -euo pipefail
build=$(cd "${1:?usage: mount_copy_bench.sh BUILD_DIR [KILOBYTES]}" && pwd)
kilobytes=${2:-1024}
kesta="$build/tools/kesta/kesta"
kesta_sim="$build/tools/kesta-sim/kesta-sim"
if [ ! -e /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
  echo "mount_copy_bench: skipped: /dev/fuse or fusermount3 is missing here"
  exit 0
fi

work=$(mktemp -d)
mounted=""
cleanup() {
  if [ -n "$mounted" ]; then fusermount3 -u "$mounted" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CACHE_HOME="$work/cache"
head -c $((kilobytes * 1024)) /dev/urandom >"$work/song.mp3"

lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }

printf '| %-8s | %10s | %12s | %12s | %6s | %13s | %12s |\n' player KB put "mount cp" ratio "first listing" "read back"
printf '|%s|\n' "----------|-----------:|-------------:|-------------:|-------:|--------------:|-------------:"
status=0
for model in y35 legacy; do
  create=(--model "$model")
  [ "$model" = y35 ] && create+=(--chip 0x9875)
  image="$work/$model.kimg"
  ports="sim:0x378=$model:$image"

  "$kesta_sim" create "$image" "${create[@]}" >/dev/null
  KESTA_PORTS=$ports KESTA_TRACE="$work/put.trace" "$kesta" put "$work/song.mp3" >/dev/null 2>&1
  put=$(lines "$work/put.trace")

  rm -f "$image"
  "$kesta_sim" create "$image" "${create[@]}" >/dev/null
  mkdir -p "$work/mnt"
  KESTA_PORTS=$ports KESTA_TRACE="$work/mount.trace" "$kesta" mount "$work/mnt" >/dev/null
  mounted="$work/mnt"
  ls "$work/mnt" >/dev/null
  listed=$(lines "$work/mount.trace")
  ls "$work/mnt" >/dev/null
  cp "$work/song.mp3" "$work/mnt/"
  copied=$(lines "$work/mount.trace")
  cmp -s "$work/song.mp3" "$work/mnt/song.mp3" || { echo "mount_copy_bench: $model: the file read back differs"; status=1; }
  read_back=$(lines "$work/mount.trace")
  "$kesta" umount "$work/mnt" >/dev/null
  mounted=""

  # The mount's opening is in its first listing; the copy is what cp added.
  cp_accesses=$((copied - listed))
  ratio=$(awk -v m="$cp_accesses" -v p="$put" 'BEGIN { printf "%.2f", m / p }')
  printf '| %-8s | %10s | %12s | %12s | %6s | %13s | %12s |\n' "$model" "$kilobytes" "$put" "$cp_accesses" "$ratio" \
    "$listed" "$((read_back - copied))"
  if awk -v r="$ratio" 'BEGIN { exit !(r > 1.15) }'; then
    echo "mount_copy_bench: $model: the copy through the mount costs $ratio of put's accesses (limit 1.15)"
    status=1
  fi
  rm -f "$work/put.trace" "$work/mount.trace"
done
exit "$status"
