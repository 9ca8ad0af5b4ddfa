#!/usr/bin/env bash
# package.sh [DIR]: builds the Debian packages kesta and kesta-window with
# CPack into DIR (default build-package), configured for /usr, without tests
# and benchmarks. Prints the paths of the packages it made.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-package}"
scripts/build.sh "$dir" -DCMAKE_INSTALL_PREFIX=/usr -DKESTA_TESTS=OFF -DKESTA_BENCH=OFF >/dev/null
rm -f "$dir"/*.deb
# CPack's log (it notes that the window plugin, a module, has no SONAME)
# is shown only when packaging fails.
if ! (cd "$dir" && cpack -G DEB >cpack.log 2>&1); then
  cat "$dir/cpack.log" >&2
  exit 1
fi
ls "$PWD/$dir"/*.deb
