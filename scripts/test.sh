#!/usr/bin/env bash
# Installs what is missing, checks that includes keep to the folder
# boundaries, builds, and runs every test twice: in a normal
# build and in one with AddressSanitizer and UndefinedBehaviorSanitizer; builds
# and runs the tests once more without Qt, as on a host without a desktop;
# then runs each fuzz target for a short while on its seed corpus.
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

started_at=$SECONDS
children_cpu
cpu_at_start=$children_cpu_seconds

stage setup scripts/setup.sh
stage include-check scripts/check_includes.py

jobs=$(nproc)
# Configured for /usr, so that the Debian package is made from this tree.
stage build scripts/build.sh build -DCMAKE_INSTALL_PREFIX=/usr
stage tests ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package, installed and used from outside the tree, then removed.
stage package scripts/package_check.sh build --reuse

# Without Qt, as on a host without a desktop. Only the dialogs' choice of a
# window differs there: every other file compiles to the objects of the normal
# build (the compiler cache gives them back) and behaves as tested above. So
# the library, the tools and the test programs that show or choose dialogs
# are built, and those programs run, their sweeps sampled.
no_qt_programs=(ui_tests tty_dialog_tests copy_tests flashwell_tests flashwell_cli_tests flashwell_tty_tests tools_tests)
no_qt_targets=(--target kesta --target KestaLib --target kesta_cli --target kesta-sim --target flashwell)
for program in "${no_qt_programs[@]}"; do no_qt_targets+=(--target "$program"); done
stage no-qt-build scripts/build.sh build-no-qt -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DKESTA_BENCH=OFF "${no_qt_targets[@]}"
# The damaged-player table shows no dialog: it ran above, and is not run again.
KESTA_SWEEP=sample stage no-qt-tests ctest --test-dir build-no-qt --output-on-failure -j "$jobs" \
  -L "^($(IFS='|' && echo "${no_qt_programs[*]}"))\$" -E "^Damages/"

# The sanitizers' own checks make -O2 and full debug information twice as
# slow to compile for no finding they would add. Every point of a sweep costs
# ten times as much under them: the sweeps run a spread sample of their points
# here (every kind of case kept), their everyday sizes in the normal build.
stage sanitize-build scripts/build.sh build-sanitize -DKESTA_SANITIZE=ON -DKESTA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
KESTA_SWEEP=sample ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  stage sanitize-tests ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

fuzz_targets=(media_fuzz mp3_fuzz records_fuzz damage_property_fuzz legacy_directory_fuzz title_text_fuzz settings_fuzz
  ports_grammar_fuzz)
fuzz_build_targets=()
for target in "${fuzz_targets[@]}"; do fuzz_build_targets+=(--target "$target"); done
CC=clang CXX=clang++ stage fuzz-build scripts/build.sh build-fuzz -DKESTA_FUZZ=ON -DKESTA_TESTS=OFF -DKESTA_BENCH=OFF \
  "${fuzz_build_targets[@]}"

# TARGET: a short run on a copy of its seed corpus; what it finds goes to
# build-fuzz/findings/NAME/, what it prints to build-fuzz/findings/NAME.log.
fuzz_one() {
  local target=$1 name=${1%_fuzz} corpus status=0
  corpus=$(mktemp -d)
  mkdir -p "build-fuzz/findings/$name"
  cp fuzz/corpus/"$name"/* "$corpus"/
  build-fuzz/fuzz/"$target" -max_total_time="${KESTA_FUZZ_SECONDS:-12}" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$name/" "$corpus" >"build-fuzz/findings/$name.log" 2>&1 || status=$?
  rm -rf "$corpus"
  return "$status"
}
# As many targets at once as there are cores; each one's output is shown
# whole when its group ends.
fuzz_all() {
  local failed=0 group=() pids=() target i member
  for ((i = 0; i < ${#fuzz_targets[@]}; i += jobs)); do
    group=("${fuzz_targets[@]:i:jobs}")
    pids=()
    for target in "${group[@]}"; do
      fuzz_one "$target" &
      pids+=($!)
    done
    for member in "${!pids[@]}"; do
      wait "${pids[$member]}" || failed=1
      echo "== ${group[$member]}"
      cat "build-fuzz/findings/${group[$member]%_fuzz}.log"
    done
  done
  return "$failed"
}
stage fuzz fuzz_all

children_cpu
echo "== total: $((SECONDS - started_at)) s, $((children_cpu_seconds - cpu_at_start)) CPU s"
