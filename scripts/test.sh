#!/usr/bin/env bash
# Builds the tests, then runs every test against a throw-away PostgreSQL
# server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh selvo_tests
scripts/with-pg.sh ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300 "$@"
