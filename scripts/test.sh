#!/usr/bin/env bash
# Builds and runs every test against a private PostgreSQL server started for
# this run in a temporary folder (removed afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
tmp=$(mktemp -d /tmp/selvo-test.XXXXXX)
chmod 755 "$tmp"
cleanup() { scripts/pg.sh stop "$tmp/pg"; rm -rf "$tmp"; }
trap cleanup EXIT
port=$(scripts/pg.sh free-port)
password="test-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
scripts/pg.sh start "$tmp/pg" "$port" "$password"
export SELVO_TEST_PGHOST=127.0.0.1 SELVO_TEST_PGPORT=$port SELVO_TEST_PGUSER=postgres \
       SELVO_TEST_PGPASSWORD=$password SELVO_TEST_TMP=$tmp QT_QPA_PLATFORM=offscreen
ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300 "$@"
