#!/usr/bin/env bash
# Builds the benchmark program, then runs it against a throw-away PostgreSQL
# server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh selvo_bench
scripts/with-pg.sh build/selvo_bench "$@"
