#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
LUNAVEL_BUILD_DIR=${LUNAVEL_BUILD_DIR:-build-bench} scripts/build.sh -DCMAKE_BUILD_TYPE=Release
export LC_ALL=C.UTF-8
for b in "${LUNAVEL_BUILD_DIR:-build-bench}"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5 "$@"
done
