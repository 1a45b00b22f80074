#!/usr/bin/env bash
# Configures and builds Lunavel into build/ (or $LUNAVEL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LUNAVEL_BUILD_DIR:-build}
extra=()
if [ "${LUNAVEL_WARNINGS_AS_ERRORS:-0}" = 1 ]; then
  extra+=(-DLUNAVEL_WARNINGS_AS_ERRORS=ON)
fi
if [ ! -f "$build_dir/CMakeCache.txt" ] || [ $# -gt 0 ] || [ ${#extra[@]} -gt 0 ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@"
fi
cmake --build "$build_dir" -j "$(nproc)"
