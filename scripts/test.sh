#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export LC_ALL=C.UTF-8
ctest --test-dir "${LUNAVEL_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
