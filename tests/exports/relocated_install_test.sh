#!/usr/bin/env bash
# relocated_install_test.sh BUILD_DIR: installs the build under a temporary
# prefix and checks that pkg-config gives the headers and libraries there,
# not where the build was configured to go.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component main >/dev/null

pc=$(find "$prefix" -name kesta.pc -print -quit)
[ -n "$pc" ] || { echo "no kesta.pc under $prefix" >&2; exit 1; }
for module in kesta kestalib; do
  includedir=$(realpath "$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=includedir $module)")
  libdir=$(realpath "$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir $module)")
  [ "$includedir" = "$(realpath "$prefix/include")" ] || { echo "$module: includedir $includedir is not under $prefix" >&2; exit 1; }
  case "$libdir" in "$(realpath "$prefix")"/*) ;; *) echo "$module: libdir $libdir is not under $prefix" >&2; exit 1 ;; esac
done
[ -f "$prefix/include/kesta/kesta.h" ] && [ -f "$prefix/include/kestalib/kestalib.h" ]
ls "$(dirname "$(dirname "$pc")")"/libkesta.so >/dev/null
ls "$(dirname "$(dirname "$pc")")"/libKestaLib.so >/dev/null
echo "relocated install: pkg-config paths lie under $prefix"
