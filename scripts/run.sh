#!/usr/bin/env bash
# Sets everything up, builds, imports the bundled sample race day when the data folder holds no
# race day, and starts the desktop program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export LC_ALL=C.UTF-8
build_dir=${LUNAVEL_BUILD_DIR:-build}
home=${LUNAVEL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Lunavel}
mkdir -p "$home"
if [ ! -f "$home/mol_den1.md2" ] || [ ! -f "$home/mol_uma.md2" ]; then
  "$build_dir/src/cli/lunavel-cli" --home "$home" import data/sample/hb090607.lzh
fi
export LUNAVEL_HOME="$home"
exec "$build_dir/src/gui/lunavel" "$@"
