#!/usr/bin/env bash
# Builds, then runs the benchmark program against a private PostgreSQL server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/with-pg.sh build/selvo_bench "$@"
