#!/usr/bin/env bash
# package.sh [DIR [--reuse]]: builds the Debian packages kesta and
# kesta-window with CPack into DIR (default build-package), configured for
# /usr, without tests and benchmarks. With --reuse DIR is a build tree
# already configured for /usr (tests and benchmarks install nothing), which
# is only brought up to date. Prints the paths of the packages it made.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-package}"
if [ "${2:-}" = "--reuse" ]; then
  prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$dir/CMakeCache.txt")
  if [ "$prefix" != /usr ]; then
    echo "package.sh: $dir is configured for $prefix, not /usr" >&2
    exit 1
  fi
  cmake --build "$dir" >/dev/null
else
  scripts/build.sh "$dir" -DCMAKE_INSTALL_PREFIX=/usr -DKESTA_TESTS=OFF -DKESTA_BENCH=OFF >/dev/null
fi
rm -f "$dir"/*.deb
# CPack's log (it notes that the window plugin, a module, has no SONAME)
# is shown only when packaging fails.
if ! (cd "$dir" && cpack -G DEB >cpack.log 2>&1); then
  cat "$dir/cpack.log" >&2
  exit 1
fi
ls "$PWD/$dir"/*.deb
