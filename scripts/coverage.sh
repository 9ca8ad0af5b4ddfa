#!/usr/bin/env bash
# coverage.sh [CTEST REGEX] [--target T ...]: builds the tree with gcc's
# coverage counters into build-coverage, runs the tests (those matching the
# regex, else all), and prints line and branch coverage per source folder of
# the library, the emulator, the platform layer and the tools (gcov's own
# figures, summed per folder). With --target only those targets (and what
# they need) are built, and only the test programs among them are run: the
# quick measure of one part on a busy machine; the folders the chosen tests
# do not exercise then read low.
set -euo pipefail
cd "$(dirname "$0")/.."
regex=""
targets=()
while (($# > 0)); do
  if [ "$1" = "--target" ]; then
    targets+=(--target "$2")
    shift 2
  else
    regex="$1"
    shift
  fi
done
scripts/build.sh build-coverage -DKESTA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="--coverage -O0" -DCMAKE_C_FLAGS="--coverage -O0" -DCMAKE_EXE_LINKER_FLAGS=--coverage \
  -DCMAKE_SHARED_LINKER_FLAGS=--coverage "${targets[@]}"
find build-coverage -name '*.gcda' -delete
# A test program that was not built has no tests listed (its list is made
# when it is linked), so ctest runs those of the programs built.
ctest --test-dir build-coverage -j "$(nproc)" ${regex:+-R "$regex"} >/dev/null || true
python3 scripts/coverage_summary.py build-coverage
