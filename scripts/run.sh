#!/usr/bin/env bash
# Installs what is missing, builds the program and its two set-up helpers,
# starts the private PostgreSQL server of this checkout (.local/pg), gives
# the program its own database login (no superuser), creates the company
# database and the demo folders (.local/demo) on the first run, writes
# build/KovantaSelvo.ini and starts the program (under Xvfb when there is no
# display). Running it again reuses the server, the database and the settings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install.sh KovantaSelvo selvo_setup selvo_seed

local_dir=$root/.local
mkdir -p "$local_dir"
pgdir=$local_dir/pg
mkdir -p "$pgdir"
new_secret() { od -An -N12 -tx1 /dev/urandom | tr -d ' \n'; }
[ -s "$local_dir/pg.password" ] || { new_secret >"$local_dir/pg.password"; chmod 600 "$local_dir/pg.password"; }
[ -s "$local_dir/program.password" ] || { new_secret >"$local_dir/program.password"; chmod 600 "$local_dir/program.password"; }
password=$(cat "$local_dir/pg.password")
port=$(cat "$local_dir/pg.port" 2>/dev/null || true)
# The password goes through the environment, never a command line that every
# local user can see in ps; pg.sh takes it out before the server starts.
export SELVO_PG_PASSWORD=$password
if [ -z "$port" ] || ! scripts/pg.sh start "$pgdir" "$port" 2>/dev/null; then
  port=$(scripts/pg.sh free-port)
  scripts/pg.sh start "$pgdir" "$port"
fi
unset SELVO_PG_PASSWORD password
echo "$port" >"$local_dir/pg.port"

# The program's login: it may log in and create databases, nothing more. Its
# password reaches psql on standard input. A company database made by an
# earlier version as the superuser is handed over to it.
login=kovanta
program_password=$(cat "$local_dir/program.password")
{ printf '\\set login %s\n\\set password %s\n' "$login" "$program_password"; cat scripts/program-login.sql; } |
  scripts/pg.sh sql "$pgdir" "$port"
owner=$(echo "SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'TELMA_VTB'" |
  scripts/pg.sh sql "$pgdir" "$port")
if [ -n "$owner" ] && [ "$owner" != "$login" ]; then
  { printf '\\set login %s\n' "$login"; cat scripts/program-login.sql; } | scripts/pg.sh sql "$pgdir" "$port" TELMA_VTB
fi

demo=$local_dir/demo
mkdir -p "$demo/data" "$demo/mesaj" "$demo/hareket"

SELVO_MASTER_CONNSTR="Provider=SQLOLEDB.1;Data Source=127.0.0.1,$port;Initial Catalog=master;User ID=$login;Password=$program_password" \
  build/selvo_setup "$root/build" "$demo/data" "$demo/mesaj" "$demo/hareket"
unset program_password

# A few registers and a day of sample receipts, so the transaction folder
# fills within seconds (only when the database has no receipt of today).
build/selvo_seed "$root/build"

echo "Private PostgreSQL on 127.0.0.1:$port (data in $pgdir; stop it with: scripts/pg.sh stop .local/pg);"
echo "the program logs in as \"$login\"; demo folders in $demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/KovantaSelvo
else
  echo "No display: running under Xvfb"
  exec xvfb-run -a build/KovantaSelvo
fi
