#!/usr/bin/env bash
# Builds, then runs every test against a private PostgreSQL server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/with-pg.sh ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300 "$@"
