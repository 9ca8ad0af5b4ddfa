#!/usr/bin/env bash
# coverage.sh [CTEST REGEX]: builds the tree with gcc's coverage counters into
# build-coverage, runs the tests (those matching the regex, else all), and
# prints line and branch coverage per source folder of the library, the
# emulator and the platform layer (gcov's own figures, summed per folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build-coverage -DKESTA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="--coverage -O0" -DCMAKE_C_FLAGS="--coverage -O0" -DCMAKE_EXE_LINKER_FLAGS=--coverage \
  -DCMAKE_SHARED_LINKER_FLAGS=--coverage
find build-coverage -name '*.gcda' -delete
ctest --test-dir build-coverage -j "$(nproc)" ${1:+-R "$1"} >/dev/null || true
python3 scripts/coverage_summary.py build-coverage
