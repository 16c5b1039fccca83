#!/usr/bin/env bash
# A private PostgreSQL 15 server for the program and the tests.
#   pg.sh start [--throwaway] DIR PORT [PASSWORD]
#                                   initdb into DIR when new, start on 127.0.0.1:PORT,
#                                   create the maintenance database "master"; the
#                                   password may come in SELVO_PG_PASSWORD instead,
#                                   so that no command line shows it (the server
#                                   itself never gets it in its environment).
#                                   --throwaway: a server whose data may be lost
#                                   (the tests'): it runs without fsync
#   pg.sh stop DIR
#   pg.sh sql DIR PORT [DATABASE]   runs the SQL on standard input as the superuser
#                                   through the server's socket in DIR
#   pg.sh free-port                 prints a free loopback port, outside the range
#                                   the kernel takes ports of outgoing connections from
# As root the server runs as the postgres user.
set -euo pipefail
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

case "${1:-}" in
  free-port)
    # Not in the kernel's range for outgoing connections: a client's port
    # there, open or lately closed, keeps a server from binding it.
    read -r low high </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || { low=32768; high=60999; }
    if [ "$low" -gt 21000 ]; then first=20000 last=$((low - 1)); else first=$((high + 1)) last=65535; fi
    for _ in $(seq 1 200); do
      p=$((first + RANDOM % (last - first + 1)))
      (echo >/dev/tcp/127.0.0.1/$p) 2>/dev/null || { echo "$p"; exit 0; }
    done
    echo "no free port" >&2; exit 1 ;;
  start)
    shift
    durability=()
    if [ "${1:-}" = "--throwaway" ]; then durability=(-c fsync=off); shift; fi
    dir=$1 port=$2 password=${3:-${SELVO_PG_PASSWORD:-}}
    # Read once; the server started below must not carry it for its life.
    unset SELVO_PG_PASSWORD
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ "$(id -u)" -eq 0 ]; then
      chown postgres: "$dir"
      runuser -u postgres -- test -x "$dir" ||
        { echo "pg.sh: the postgres account cannot reach $dir (a parent folder is closed to it)" >&2; exit 1; }
    fi
    chmod 700 "$dir"
    if [ ! -f "$dir/data/PG_VERSION" ]; then
      pwfile=$(mktemp)
      printf '%s\n' "$password" >"$pwfile"
      [ "$(id -u)" -eq 0 ] && chown postgres: "$pwfile"
      as_pg "$PGBIN/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=scram-sha-256 --pwfile="$pwfile" >/dev/null
      rm -f "$pwfile"
    fi
    if ! as_pg "$PGBIN/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      as_pg "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 ${durability[*]}" start >/dev/null
    fi
    as_pg "$PGBIN/psql" -h "$dir" -p "$port" -U postgres -d postgres -qAt \
      -c "SELECT 1 FROM pg_database WHERE datname = 'master'" | grep -q 1 ||
      as_pg "$PGBIN/psql" -h "$dir" -p "$port" -U postgres -d postgres -q -c 'CREATE DATABASE master' ;;
  sql)
    dir=$(cd "$2" && pwd) port=$3 database=${4:-postgres}
    as_pg "$PGBIN/psql" -h "$dir" -p "$port" -U postgres -d "$database" -qAt -v ON_ERROR_STOP=1 -f - ;;
  stop)
    dir=$2
    as_pg "$PGBIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true ;;
  *)
    echo "usage: pg.sh start [--throwaway] DIR PORT [PASSWORD] | stop DIR | sql DIR PORT [DATABASE] | free-port" >&2
    exit 2 ;;
esac
