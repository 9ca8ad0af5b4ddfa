#!/usr/bin/env bash
# pg_server.sh start|stop STATE: a throw-away PostgreSQL server for the
# KestaLib tests, listening on 127.0.0.1 at a free port, with its data in a
# fresh folder under /tmp. start writes STATE (port, admin user and password,
# folder); stop ends the server and removes the folder. PostgreSQL refuses to
# run as root, so as root the server runs as the user postgres.
set -euo pipefail
if (($# != 2)) || { [ "$1" != start ] && [ "$1" != stop ]; }; then
  echo "usage: $0 start|stop STATE" >&2
  exit 2
fi
action="$1"
mkdir -p "$(dirname "$2")"
state="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
folder_pattern=/tmp/kestalib-pg.
# The server's user may not enter the caller's folder.
cd /

bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "$0: PostgreSQL server programs are missing (Debian package postgresql)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_server() {
  [ -f "$state" ] || return 0
  local dir
  dir="$(sed -n 's/^dir=//p' "$state")"
  # Only a folder this script made is ever removed.
  if [[ "$dir" == "$folder_pattern"* ]] && [ -d "$dir" ]; then
    if [ -f "$dir/data/postmaster.pid" ]; then
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null || true
    fi
    rm -rf "$dir"
  fi
  rm -f "$state"
}

if [ "$action" = stop ]; then
  stop_server
  exit 0
fi

# A server that an interrupted run left behind goes first.
stop_server
dir="$(mktemp -d "${folder_pattern}XXXXXX")"
password="$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
user=kestalib_admin
(umask 077 && printf '%s\n' "$password" > "$dir/password")
if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$dir"; fi

if ! as_owner "$bindir/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/password" -A scram-sha-256 \
  -E UTF8 --no-locale >"$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  rm -rf "$dir"
  exit 1
fi
rm -f "$dir/password"

# A port taken by someone else makes the start fail; another one is tried.
started=""
for _ in $(seq 1 20); do
  port=$((20000 + RANDOM % 40000))
  if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -h 127.0.0.1 -k $dir -c fsync=off" start >/dev/null; then
    started=yes
    break
  fi
done
if [ -z "$started" ]; then
  echo "$0: the server did not start; its log:" >&2
  cat "$dir/server.log" >&2 || true
  rm -rf "$dir"
  exit 1
fi

(umask 077 && printf 'port=%s\nuser=%s\npassword=%s\ndir=%s\n' "$port" "$user" "$password" "$dir" > "$state")
echo "PostgreSQL test server on 127.0.0.1:$port ($dir)"
