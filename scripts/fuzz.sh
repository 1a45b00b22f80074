#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds: scripts/fuzz.sh TARGET SECONDS
# TARGET is race_day, import, stats, popularity or kana. Builds fuzz/ with clang into build-fuzz/
# (or $LUNAVEL_FUZZ_BUILD_DIR), fills the corpus from the sample data and the fixtures on first use,
# and keeps the grown corpus in build-fuzz/corpus/TARGET. Findings are written to build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: $0 race_day|import|stats|popularity|kana SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
case $target in race_day|import|stats|popularity|kana) ;; *) echo "unknown target: $target" >&2; exit 2 ;; esac

scripts/install-deps.sh
# Fuzzing is run by hand, so clang (with libFuzzer) is installed here rather than in the package list.
if ! command -v clang++ >/dev/null; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y -q --no-install-recommends clang
fi

root=$PWD
build_dir=${LUNAVEL_FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
fi
cmake --build "$build_dir" --target "fuzz_$target" lunavel-cli -j "${LUNAVEL_FUZZ_JOBS:-1}"
build_dir=$(cd "$build_dir" && pwd)

corpus=$build_dir/corpus/$target
findings=$build_dir/findings/$target
mkdir -p "$findings"
export LC_ALL=C.UTF-8
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The files of a day joined by 0x1E, the race-day target's input.
join_day() {
  local folder=$1 out=$2 first=1 f
  : >"$out"
  for f in mol_den1.md2 mol_den2.md2 mol_uma.md2 mol_ods.md2; do
    [ $first -eq 1 ] || printf '\x1e' >>"$out"
    first=0
    if [ -f "$folder/$f" ]; then cat "$folder/$f" >>"$out"; fi
  done
}

if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  case $target in
    race_day)
      for a in data/sample/hb090607.lzh data/sample/md3_hb090607.lzh; do
        home=$scratch/$(basename "$a" .lzh)
        mkdir -p "$home"
        "$build_dir/cli/lunavel-cli" --home "$home" import "$a" >/dev/null
        join_day "$home" "$corpus/$(basename "$a" .lzh)"
      done
      for d in tests/fixtures/hostile/*/; do
        join_day "$d" "$corpus/hostile-$(basename "$d")"
      done
      ;;
    import)
      cp data/sample/*.lzh "$corpus/"
      ;;
    stats)
      for f in data/Data/*.dat; do
        { printf '\x01'; cat "$f"; } >"$corpus/low-$(basename "$f")"
        { printf '\x05'; cat "$f"; } >"$corpus/high-$(basename "$f")"
      done
      ;;
    popularity)
      printf '\x00[東京01R]\r\nOddsRank=1,2,3\r\n[東京02R]\r\nOddsRank=2,1\r\n' | iconv -f UTF-8 -t CP932 >"$corpus/two-sections"
      printf '\x00\xef\xbb\xbf[東京01R]\nOddsRank=,9,-1,x\n' >"$corpus/odd-values"
      ;;
    kana)
      head -c 4096 tests/fixtures/hostile/negative-count/mol_uma.md2 >"$corpus/uma"
      printf 'ｶﾞｷﾞｸﾞ ABC 123 !"#' | iconv -f UTF-8 -t CP932 >"$corpus/hankaku"
      printf 'ガギグ　ＡＢＣ　１２３　ひらがな' | iconv -f UTF-8 -t CP932 >"$corpus/zenkaku"
      printf 'ｶﾞｷﾞ ＡＢＣ ひらがな' >"$corpus/utf8"
      ;;
  esac
fi

# Inputs that once failed stay in fuzz/regressions/TARGET and are run with the corpus.
dirs=("$corpus")
[ -d "$root/fuzz/regressions/$target" ] && dirs+=("$root/fuzz/regressions/$target")
log=$build_dir/fuzz-$target.log
cd "$findings"
status=0
"$build_dir/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=60 \
  -rss_limit_mb=4096 "${dirs[@]}" >"$log" 2>&1 || status=$?
grep -E '^(stat::|#[0-9]+.*DONE|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" || true
echo "log: $log (exit $status)"
exit $status
