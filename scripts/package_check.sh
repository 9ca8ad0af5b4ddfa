#!/usr/bin/env bash
# package_check.sh [DIR [--reuse]]: builds the Debian package (as package.sh
# does with the same arguments), installs it with apt-get (so
# its dependencies resolve), uses it from outside the source tree the way a
# user and a host developer would, and removes it again. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "package_check: skipped: installing the package needs root (run as root, as CI does)"
  exit 0
fi
source_tree=$PWD

echo "== building the package"
mapfile -t packages < <(scripts/package.sh "$@")
printf '%s\n' "${packages[@]}"
main_package=$(printf '%s\n' "${packages[@]}" | grep '/kesta_[^/]*\.deb$')

work=$(mktemp -d)
remove() {
  echo "== removing the package"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kesta >/dev/null
  # remove keeps dpkg's record of the package for a later purge; drop it too.
  dpkg --purge kesta >/dev/null
  if dpkg-query -W -f='${Status}' kesta 2>/dev/null | grep -q "install ok installed"; then
    echo "package_check: kesta is still installed" >&2
    exit 1
  fi
  echo "kesta removed"
  rm -rf "$work"
}
trap remove EXIT

echo "== apt-get install -y ./$(basename "$main_package")"
cp "$main_package" "$work"/
(cd "$work" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./kesta_*.deb >/dev/null)
dpkg-query -W -f='installed ${Package} ${Version}\nDepends: ${Depends}\nRecommends: ${Recommends}\n' kesta

# Everything below runs outside the source tree, against the installed files only.
cd "$work"
case "$(command -v kesta)" in
/usr/bin/kesta) ;;
*) echo "package_check: kesta is not the installed /usr/bin/kesta" >&2; exit 1 ;;
esac
if kesta --version >version.txt 2>&1; then
  echo "== kesta --version"
  cat version.txt
else
  echo "== kesta --help (kesta has no --version yet)"
  kesta --help >help.txt 2>&1
  head -3 help.txt
fi
echo "== man -w kesta"
man -w kesta

echo "== bash completion of the installed kesta"
bash "$source_tree/tests/tools/completion_test.sh" /usr/share/bash-completion/completions /usr/bin/kesta

# A host program: finds the emulated player and names an error.
cat >consumer.c <<'C'
#include <kesta/kesta.h>
#include <kestalib/kestalib.h>
#include <stdio.h>

int main(void) {
    int16_t port = Y25_Detect();
    printf("Y25_Detect: %d; kesGetErrorString(ERR_PLAYER_NOT_FOUND): %s\n", port,
           kesGetErrorString(ERR_PLAYER_NOT_FOUND));
    return port == 1 ? 0 : 1;
}
C
echo "== consumer built with pkg-config --cflags --libs kesta ($(pkg-config --modversion kesta); kestalib $(pkg-config --modversion kestalib))"
# shellcheck disable=SC2046 # the flags are words
cc -Wall -Werror -o consumer-pkgconfig consumer.c $(pkg-config --cflags --libs kesta)
KESTA_PORTS=sim:0x378=y35 ./consumer-pkgconfig

echo "== consumer built with find_package(Kesta)"
mkdir cmake-consumer
mv consumer.c cmake-consumer/
cat >cmake-consumer/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(Kesta 0 REQUIRED)
add_executable(consumer consumer.c)
target_link_libraries(consumer Kesta::kesta Kesta::KestaLib)
CMAKE
cmake -S cmake-consumer -B cmake-build >/dev/null
cmake --build cmake-build >/dev/null
KESTA_PORTS=sim:0x378=y35 cmake-build/consumer
echo "package_check: passed"
