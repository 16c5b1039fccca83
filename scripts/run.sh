#!/usr/bin/env bash
# Installs what is missing, builds, starts the private PostgreSQL server of
# this checkout (.local/pg), creates the company database and the demo
# folders (.local/demo) on the first run, writes build/KovantaSelvo.ini and
# starts the program (under Xvfb when there is no display). Running it again
# reuses the server, the database and the settings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install.sh

local_dir=$root/.local
mkdir -p "$local_dir"
pgdir=$local_dir/pg
mkdir -p "$pgdir"
[ -s "$local_dir/pg.password" ] || { od -An -N12 -tx1 /dev/urandom | tr -d ' \n' >"$local_dir/pg.password"; chmod 600 "$local_dir/pg.password"; }
password=$(cat "$local_dir/pg.password")
port=$(cat "$local_dir/pg.port" 2>/dev/null || true)
# The password goes through the environment, never a command line that every
# local user can see in ps.
export SELVO_PG_PASSWORD=$password
if [ -z "$port" ] || ! scripts/pg.sh start "$pgdir" "$port" 2>/dev/null; then
  port=$(scripts/pg.sh free-port)
  scripts/pg.sh start "$pgdir" "$port"
fi
unset SELVO_PG_PASSWORD
echo "$port" >"$local_dir/pg.port"

demo=$local_dir/demo
mkdir -p "$demo/data" "$demo/mesaj" "$demo/hareket"
chmod 755 "$local_dir" "$demo" "$demo"/*
# The database server reads the data files itself: as root it runs as the
# postgres user, which must be able to reach the data folder.
if [ "$(id -u)" -eq 0 ] && ! runuser -u postgres -- test -r "$demo/data"; then
  d=$demo
  while [ "$d" != "/" ]; do chmod o+x "$d"; d=$(dirname "$d"); done
fi

SELVO_MASTER_CONNSTR="Provider=SQLOLEDB.1;Data Source=127.0.0.1,$port;Initial Catalog=master;User ID=postgres;Password=$password" \
  build/selvo_setup "$root/build" "$demo/data" "$demo/mesaj" "$demo/hareket"

# A few registers and a day of sample receipts, so the transaction folder
# fills within seconds (only when the database has no receipt of today).
build/selvo_seed "$root/build"

echo "Private PostgreSQL on 127.0.0.1:$port (data in $pgdir); demo folders in $demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/KovantaSelvo
else
  echo "No display: running under Xvfb"
  exec xvfb-run -a build/KovantaSelvo
fi
