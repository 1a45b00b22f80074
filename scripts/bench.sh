#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests), then prints one table of every figure
# against its budget and the physical floor measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${LUNAVEL_BUILD_DIR:-build-bench}
LUNAVEL_BUILD_DIR=$build_dir scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DLUNAVEL_BUILD_TESTS=OFF
export LC_ALL=C.UTF-8
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for b in "$build_dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5 --benchmark_out="$results/$(basename "$b").json" \
    --benchmark_out_format=json "$@"
done
echo
echo "== Every figure against its budget ($(nproc) cores, $(uname -m))"
python3 scripts/bench_table.py "$results"
