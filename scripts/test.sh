#!/usr/bin/env bash
# Installs what is missing, checks that includes keep to the folder
# boundaries, builds, and runs every test twice: in a normal
# build and in one with AddressSanitizer and UndefinedBehaviorSanitizer; then
# runs each fuzz target for a short while on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says how long it took, in wall time and in CPU time (the latter
# tells what it would take on a quiet machine when others share this one).
cpu_record=$(mktemp)
trap 'rm -f "$cpu_record"' EXIT
# CPU seconds of the finished child processes so far. `times` must run in
# this shell, not in a subshell, so it writes to a file that is read after.
children_cpu() {
  times >"$cpu_record"
  children_cpu_seconds=$(tail -1 "$cpu_record" |
    awk '{ total = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] } printf "%d", total }')
}
stage() {
  local name=$1 started=$SECONDS cpu
  shift
  children_cpu
  cpu=$children_cpu_seconds
  "$@"
  children_cpu
  echo "== stage $name: $((SECONDS - started)) s, $((children_cpu_seconds - cpu)) CPU s"
}

stage setup scripts/setup.sh
scripts/check_includes.py

jobs=$(nproc)
# Configured for /usr, so that the Debian package is made from this tree.
stage build scripts/build.sh build -DCMAKE_INSTALL_PREFIX=/usr
stage tests ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package, installed and used from outside the tree, then removed.
stage package scripts/package_check.sh build --reuse

# The sanitizers' own checks make -O2 and full debug information twice as
# slow to compile for no finding they would add.
stage sanitize-build scripts/build.sh build-sanitize -DKESTA_SANITIZE=ON -DKESTA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  stage sanitize-tests ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

CC=clang CXX=clang++ stage fuzz-build scripts/build.sh build-fuzz -DKESTA_FUZZ=ON -DKESTA_TESTS=OFF -DKESTA_BENCH=OFF \
  --target media_fuzz --target mp3_fuzz --target records_fuzz --target damage_property_fuzz \
  --target legacy_directory_fuzz --target title_text_fuzz --target settings_fuzz --target ports_grammar_fuzz
for target in media_fuzz mp3_fuzz records_fuzz damage_property_fuzz legacy_directory_fuzz title_text_fuzz settings_fuzz \
  ports_grammar_fuzz; do
  corpus=$(mktemp -d)
  findings="build-fuzz/findings/${target%_fuzz}"
  mkdir -p "$findings"
  cp fuzz/corpus/"${target%_fuzz}"/* "$corpus"/
  build-fuzz/fuzz/"$target" -max_total_time="${KESTA_FUZZ_SECONDS:-12}" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus"
  rm -rf "$corpus"
done
