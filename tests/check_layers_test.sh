#!/usr/bin/env bash
# scripts/check-layers.sh on a small tree of its own: includes that point down pass; one that points
# up, one between units side by side, one into the download, one out of the download above its
# layer, one below the session into it, and a folder without a layer each fail, named with file,
# line and include.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
core=$tree/src/core
put() {  # put FILE LINE...: a file of src/core with these lines
  mkdir -p "$(dirname "$core/$1")"
  printf '%s\n' "${@:2}" >"$core/$1"
}
put error.cpp '#include "core/error.h"'
put text/a.cpp '#include "core/text/a.h"' '#include "core/error.h"'
put data/b.cpp '#include <string>' '#include "core/text/a.h"' '#include "core/fileio.h"' \
  '#include "core/staging/s.h"'
put download/d.cpp '#include "core/settings/settings.h"' '#include "core/fileio.h"' \
  '#include "core/download/e.h"'
put session/race_session.h '#include "core/import/import_archive.h"' '#include "core/card/c.h"'
put import/i.cpp '#include "core/library/day_library.h"'
if ! "$check" "$tree" >"$tree/out" 2>&1; then
  cat "$tree/out"
  echo "FAIL: a tree that keeps the layers was refused"
  exit 1
fi

put text/a.cpp '#include "core/text/a.h"' '#include "core/data/b.h"'
put views/v.cpp '#include "core/card/c.h"' '#include "core/export/x.h"'
put data/b.cpp '#include "core/text/a.h"' '#include "core/download/d.h"'
put download/d.cpp '#include "core/settings/settings.h"' '#include "core/staging/s.h"'
put sketches/r.cpp '#include "core/library/day_library.h"'
put import/i.cpp '#include "core/library/day_library.h"' '#include "core/session/race_session.h"'
if "$check" "$tree" >"$tree/out" 2>&1; then
  cat "$tree/out"
  echo "FAIL: includes against the layers passed"
  exit 1
fi
expected='src/core/data/b.cpp:2: #include "core/download/d.h": download stands beside the layers: only the programs use it
src/core/download/d.cpp:2: #include "core/staging/s.h": staging is above download
src/core/import/i.cpp:2: #include "core/session/race_session.h": session is above import
src/core/text/a.cpp:2: #include "core/data/b.h": data is above text
src/core/views/v.cpp:2: #include "core/export/x.h": export stands beside views
src/core/sketches/r.cpp: unit sketches has no layer: add it to the order in scripts/check-layers.sh
6 include(s) against the layers'
if [ "$(cat "$tree/out")" != "$expected" ]; then
  diff <(echo "$expected") "$tree/out" || true
  echo "FAIL: not the expected report"
  exit 1
fi

echo "the layer check passes a sound tree and names every include against the layers"
