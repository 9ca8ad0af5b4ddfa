#!/usr/bin/env bash
# make-odbc-setup.sh DIR [SQLITE_DRIVER]: writes unixODBC ini files and a
# sample SQLite database into DIR, so that the data source "Kesta" works
# without touching the system's ODBC setup. Use it with
#   export ODBCSYSINI=DIR ODBCINI=DIR/odbc.ini
# SQLITE_DRIVER defaults to the driver of Debian's libsqliteodbc.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if (($# < 1 || $# > 2)); then
  echo "usage: $0 DIR [SQLITE_DRIVER]" >&2
  exit 2
fi
dir="$1"
driver="${2:-}"
if [ -z "$driver" ]; then
  for candidate in /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so; do
    if [ -f "$candidate" ]; then driver="$candidate"; break; fi
  done
fi
if [ -z "$driver" ] || [ ! -f "$driver" ]; then
  echo "$0: no SQLite ODBC driver found (Debian package libsqliteodbc)" >&2
  exit 1
fi
command -v sqlite3 >/dev/null || { echo "$0: sqlite3 is missing (Debian package sqlite3)" >&2; exit 1; }

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

# The database is built aside and moved in whole, so a reader never sees half of it.
rm -f "$dir/kesta.db.new"
sqlite3 "$dir/kesta.db.new" < "$here/sample.sql"
mv -f "$dir/kesta.db.new" "$dir/kesta.db"

cat > "$dir/odbcinst.ini" <<INI
[Kesta SQLite]
Description = SQLite 3 ODBC driver
Driver = $driver
INI

cat > "$dir/odbc.ini" <<INI
[Kesta]
Description = Kesta sample database
Driver = Kesta SQLite
Database = $dir/kesta.db
INI
