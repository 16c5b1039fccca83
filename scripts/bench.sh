#!/usr/bin/env bash
# Builds the benchmark program, then runs it against a throw-away PostgreSQL
# server. Arguments pick the benches whose names hold any of them, without
# regard to case (scripts/bench.sh staging receipts); none: all of them.
# SELVO_BENCH_LARGE_FILES=1 adds the 125 and 377 MB staging files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh selvo_bench
scripts/with-pg.sh build/selvo_bench "$@"
