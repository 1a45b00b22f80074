#!/usr/bin/env bash
# Checks that every #include "core/..." of src/core points down the layers: a file may include its
# own unit and the layers below it, never a unit above or beside it. Prints each include that does
# not (file, line and include) and fails.
#   scripts/check-layers.sh [SOURCE_ROOT]   (the folder holding src/core; the repository by default)
# A file's unit is its folder (src/core/data/fields.h is in data) or, for a file directly in
# src/core, its name (src/core/fileio.cpp is in fileio). A unit the order does not name fails too.
set -euo pipefail

# The layers, bottom first. Units on one line stand side by side and do not include each other.
layers=(
  "error"         # the exceptions every layer throws, text included
  "text"
  "fileio paths dynamic_library"  # dynamic_library: a system library opened at its first use
  "settings"
  "staging"       # a private folder and the commit of a day's files from it
  "data"
  "analysis"
  "betting"
  "card"
  "views export"
  "library"
  "results"       # the results database of the stored days and the backtest over it
  "results_view statsets"  # the backtest as the user sees it; statistics sets built from the results
  "import"        # importing an archive, then keeping the day in the library
  "session"       # the loaded day and the race shown from it, for the two programs
)
# Units beside the stack, "unit:layer": the unit rests on that layer (it may include it and what
# lies below), and nothing else in src/core includes it.
beside=(
  "download:settings"
)

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root/src/core" ] || { echo "check-layers: no src/core in $root" >&2; exit 2; }
cd "$root"

# "unit rank side" for every unit: side units get their resting layer's rank and side=1.
table=$(
  rank=0
  for line in "${layers[@]}"; do
    for unit in $line; do echo "$unit $rank 0"; done
    rank=$((rank + 1))
  done
  for entry in "${beside[@]}"; do
    base=${entry#*:}
    rank=0
    for line in "${layers[@]}"; do
      for unit in $line; do [ "$unit" = "$base" ] && echo "${entry%%:*} $rank 1"; done
      rank=$((rank + 1))
    done
  done
)

{ grep -rHn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/' \
  src/core || [ $? -eq 1 ]; } |
  LC_ALL=C sort -t: -k1,1 -k2,2n |
  awk -v table="$table" '
    # The unit of a path: core/x.h or src/core/x.cpp is x, core/dir/... or src/core/dir/... is dir.
    function unitOf(path,    parts, n, i) {
      n = split(path, parts, "/")
      if (parts[1] == "src") { n--; for (i = 1; i <= n; i++) parts[i] = parts[i + 1] }
      if (n == 2) sub(/\.[^.]*$/, "", parts[2])
      return parts[2]
    }
    BEGIN {
      split(table, rows, "\n")
      for (r in rows) { split(rows[r], f, " "); rank[f[1]] = f[2]; side[f[1]] = f[3] }
    }
    {
      colon = index($0, ":"); file = substr($0, 1, colon - 1)
      rest = substr($0, colon + 1); colon = index(rest, ":"); lineNo = substr(rest, 1, colon - 1)
      match(rest, /"core\/[^"]+"/); included = substr(rest, RSTART + 1, RLENGTH - 2)
      from = unitOf(file); to = unitOf(included)
      if (!(from in rank)) { unknown[from] = file; next }
      if (!(to in rank)) { unknown[to] = file ":" lineNo; next }
      if (from == to) next
      why = ""
      if (side[to] && side[from]) why = to " stands beside " from
      else if (side[to]) why = to " stands beside the layers: only the programs use it"
      else if (rank[to] > rank[from]) why = to " is above " from
      else if (rank[to] == rank[from] && !side[from]) why = to " stands beside " from
      if (why == "") next
      printf "%s:%s: #include \"%s\": %s\n", file, lineNo, included, why
      bad++
    }
    END {
      for (u in unknown) {
        printf "%s: unit %s has no layer: add it to the order in scripts/check-layers.sh\n", unknown[u], u
        bad++
      }
      if (bad) { printf "%d include(s) against the layers\n", bad; exit 1 }
    }' >&2
echo "every include of src/core points down the layers"
