#!/usr/bin/env bash
# Sets everything up, builds, imports the bundled sample race day when the data folder holds no
# race day, and starts the desktop program on it. With --season: a generated season instead (below).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export LC_ALL=C.UTF-8
build_dir=${LUNAVEL_BUILD_DIR:-build}
if [ "${1:-}" = --season ]; then
  # A generated season of ten race days (tools/make_season.py, random start value 1) in a data folder of its own,
  # $LUNAVEL_SEASON_HOME or ~/.local/share/Lunavel-season, never the normal one. The folder is made
  # anew on every run; one that holds anything else than an earlier season is left alone.
  shift
  home=${LUNAVEL_SEASON_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Lunavel-season}
  if [ -e "$home" ] && [ ! -f "$home/.generated-season" ] && [ -n "$(ls -A "$home")" ]; then
    echo "$home holds other files; set LUNAVEL_SEASON_HOME to an empty or new folder" >&2
    exit 1
  fi
  rm -rf "$home"
  mkdir -p "$home"
  touch "$home/.generated-season"
  # The archives go where downloads go when no download folder is set.
  python3 tools/make_season.py 1 10 "$home/MOL"
  for archive in "$home"/MOL/hb*.lzh; do  # the names sort by date
    "$build_dir/src/cli/lunavel-cli" --home "$home" import "$archive"
  done
  export LUNAVEL_HOME="$home"
  exec "$build_dir/src/gui/lunavel" "$@"
fi
home=${LUNAVEL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Lunavel}
mkdir -p "$home"
if [ ! -f "$home/mol_den1.md2" ] || [ ! -f "$home/mol_uma.md2" ]; then
  "$build_dir/src/cli/lunavel-cli" --home "$home" import data/sample/hb090607.lzh
fi
export LUNAVEL_HOME="$home"
exec "$build_dir/src/gui/lunavel" "$@"
