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
# Wall times depend on what else the machine runs: the load goes with the table.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for b in "$build_dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5 --benchmark_out="$results/$(basename "$b").json" \
    --benchmark_out_format=json "$@"
done
echo
echo "== Every figure against its budget ($(nproc) cores, $(uname -m); load average $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
python3 scripts/bench_table.py "$results"
