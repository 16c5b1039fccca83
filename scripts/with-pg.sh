#!/usr/bin/env bash
# Runs a command with a throw-away PostgreSQL server (no fsync) started for
# it in a temporary folder (removed afterwards). The command finds the server
# in SELVO_TEST_PGHOST/PGPORT/PGUSER/PGPASSWORD (its superuser; the test
# fixtures make the program's own login from it); SELVO_TEST_TMP is a folder
# the server can read.
# The command must leave the server's databases as it found them (the tests'
# template aside): a database it leaves is listed and fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/selvo-run.XXXXXX)
chmod 755 "$tmp"
cleanup() { "$here/pg.sh" stop "$tmp/pg"; rm -rf "$tmp"; }
trap cleanup EXIT
port=$("$here/pg.sh" free-port)
password="pw-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
SELVO_PG_PASSWORD=$password "$here/pg.sh" start --throwaway "$tmp/pg" "$port"
export SELVO_TEST_PGHOST=127.0.0.1 SELVO_TEST_PGPORT=$port SELVO_TEST_PGUSER=postgres \
       SELVO_TEST_PGPASSWORD=$password SELVO_TEST_TMP=$tmp QT_QPA_PLATFORM=offscreen
status=0
"$@" || status=$?
left=$("$here/pg.sh" sql "$tmp/pg" "$port" <<'SQL'
SELECT datname FROM pg_database
WHERE datname NOT IN ('postgres', 'master', 'template0', 'template1')
  AND datname !~ '^selvo_template_[0-9a-f]{10}$'
ORDER BY datname
SQL
)
if [ -n "$left" ]; then
  echo "with-pg.sh: databases left on the test server:" >&2
  printf '%s\n' "$left" | sed 's/^/  /' >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
