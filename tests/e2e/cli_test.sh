#!/usr/bin/env bash
# The command-line program on the bundled sample archives: import, list, md2/md3 equivalence, errors.
set -u
cli=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# md2 pair
"$cli" --home "$work/md2" import "$sample/hb090607.lzh" >"$work/import.out" 2>&1
check "import of the md2 pair succeeds" test $? -eq 0
"$cli" --home "$work/md2" races >"$work/races.out"
check "races lists 24 races" test "$(wc -l <"$work/races.out")" -eq 24
check "first race is 東京01R" grep -q $'^0\t東京01R ' "$work/races.out"
check "last race is 阪神12R" grep -q $'^23\t阪神12R ' "$work/races.out"
"$cli" --home "$work/md2" races --titles >"$work/titles.out"
check "titles add two indented lines per race" test "$(grep -c $'^\t' "$work/titles.out")" -eq 48
check "a title line names the meeting" grep -q $'^\t3回東京4日目1R' "$work/titles.out"

# md3 pair gives the same md2 files
"$cli" --home "$work/md3" import "$sample/md3_hb090607.lzh" >/dev/null 2>&1
check "import of the md3 pair succeeds" test $? -eq 0
for f in mol_den1.md2 mol_den2.md2 mol_uma.md2 mol_ods.md2; do
  check "md3 import gives the same $f" cmp -s "$work/md2/$f" "$work/md3/$f"
done
check "no md3 file is left" test -z "$(ls "$work/md3" | grep -v -e '\.md2$' -e '^Days$' -e '^lunavel-data\.lock$')"

# archive names in upper case, as Windows writes them: the odds archive is found all the same
mkdir -p "$work/upper"
cp "$sample/hb090607.lzh" "$work/upper/HB090607.LZH"
cp "$sample/j090607.lzh" "$work/upper/J090607.LZH"
"$cli" --home "$work/caps" import "$work/upper/HB090607.LZH" >/dev/null 2>"$work/caps.err"
check "upper-case import succeeds quietly" test $? -eq 0 -a ! -s "$work/caps.err"
check "upper-case import finds its odds" cmp -s "$work/md2/mol_ods.md2" "$work/caps/mol_ods.md2"
# without the odds archive the day loads with a warning naming what was looked for
rm "$work/upper/J090607.LZH"
"$cli" --home "$work/caps" import "$work/upper/HB090607.LZH" >"$work/noodds.out" 2>"$work/noodds.err"
check "import without odds succeeds" test $? -eq 0
check "import without odds loads the day" grep -q '^読み込みました: 24 レース$' "$work/noodds.out"
check "import without odds warns" grep -qF "予想オッズのファイルが見つかりません: $work/upper/J090607.LZH" "$work/noodds.err"
check "the same day's odds from before stay" cmp -s "$work/md2/mol_ods.md2" "$work/caps/mol_ods.md2"

# analysis of a race: titles, 逃げ count, one line per runner, marks
"$cli" --home "$work/md2" show 0 >"$work/show0.out"
check "show prints titles, the 逃げ line, 16 runners and the rank line" test "$(wc -l <"$work/show0.out")" -eq 20
check "show's third line counts the front-runners" grep -q '^逃げ頭数⇒[0-9]*頭$' "$work/show0.out"
check "a flat race with statistics has six marks" grep -q '^rank=[0-9]*\(,[0-9]*\)\{5\}$' "$work/show0.out"
check "runner lines carry eleven fields" test "$(awk -F'\t' 'NF==11' "$work/show0.out" | wc -l)" -eq 16
"$cli" --home "$work/md2" show 3 >"$work/hurdle.out"
check "the hurdle race has no points and no marks" test "$(awk -F'\t' 'NF==11 && $9$10$11!=""' "$work/hurdle.out" | wc -l)" -eq 0
check "the hurdle race's rank line is empty" test -z "$(tail -n 1 "$work/hurdle.out")"
"$cli" --home "$work/md2" show 4 >"$work/newcomer.out"
check "the 新馬 race gets no marks" test -z "$(tail -n 1 "$work/newcomer.out")"
"$cli" --home "$work/md2" show 22 >"$work/nostats.out"
check "the race without statistics has no points" test "$(awk -F'\t' 'NF==11 && $9$10$11!=""' "$work/nostats.out" | wc -l)" -eq 0
# a past-race date that is no date stops the race with the conversion message
cp -r "$work/md2" "$work/baddate"
printf '20091340' | dd of="$work/baddate/mol_uma.md2" bs=1 seek=1076 conv=notrunc status=none
"$cli" --home "$work/baddate" show 0 >/dev/null 2>"$work/baddate.err"
check "a bad past-race date exits 1" test $? -eq 1
check "with the message naming the date" grep -q '20091340' "$work/baddate.err"
"$cli" --home "$work/md2" show 24 2>/dev/null
check "a race index past the day exits 1" test $? -eq 1

# bets, race card and manual popularity
"$cli" --home "$work/md2" bets 10 >"$work/bets10.out"
check "race 11 proposes 3連単" grep -q '^\[3連単\] 計[46]0点$' "$work/bets10.out"
"$cli" --home "$work/md2" bets 16 >"$work/bets16.out"
check "race 5 proposes 3連複" grep -q '^\[3連複\] 計16点$' "$work/bets16.out"
"$cli" --home "$work/md2" card 0 --sort 6 >"$work/card.out"
check "card prints labels, 17 grid rows and 17 sort-table rows" test "$(wc -l <"$work/card.out")" -eq 37
check "card's grid header row" grep -q $'^印\t枠\t馬\t馬　名\t' "$work/card.out"
before=$("$cli" --home "$work/md2" show 0 | tail -n 1)
after=$("$cli" --home "$work/md2" popularity 0 16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1)
check "popularity writes the day's file" test -f "$work/md2/UserOdds/20090607.ods"
check "popularity changes the marks" test "$before" != "$after"
check "manual mode reads the ranks back" test "$("$cli" --home "$work/md2" show 0 --manual | tail -n 1)" = "$after"
"$cli" --home "$work/md2" popularity 0 1,2,3 2>/dev/null
check "popularity with the wrong count is bad usage" test $? -eq 2

# horse details: the labels in their order, then the five rows of the past-race table
"$cli" --home "$work/md2" details 10 1 >"$work/details.out"
check "details succeeds" test $? -eq 0
check "details prints 39 labels and 5 rows" test "$(wc -l <"$work/details.out")" -eq 44
check "details starts with lblSeinen" test "$(head -n 1 "$work/details.out" | cut -f1)" = lblSeinen
check "details' labels end with lbl2400d" test "$(sed -n 39p "$work/details.out" | cut -f1)" = lbl2400d
check "record labels are four counts of three characters" \
  test "$(grep -cE $'^lbl[0-9]+d?\t[ 0-9]{12}$' "$work/details.out")" -eq 26
check "rows are numbered 1-5 with a kind and 16 cells" \
  test "$(tail -n 5 "$work/details.out" | awk -F'\t' 'NF == 18 && $1 == NR && $2 ~ /^[0-3]$/' | wc -l)" -eq 5
check "the prize is in units of 10,000 yen" grep -q $'^lblSouSyokin\t[0-9]*万円$' "$work/details.out"
cp -r "$work/md2" "$work/bigprize"
printf '3000000000' | dd of="$work/bigprize/mol_uma.md2" bs=1 seek=569 conv=notrunc status=none
"$cli" --home "$work/bigprize" details 0 1 >"$work/bigprize.out"
check "a prize beyond 2,147,483,647 yen is read" grep -q $'^lblHonSyokin\t300000万円$' "$work/bigprize.out"
printf '30000x0000' | dd of="$work/bigprize/mol_uma.md2" bs=1 seek=569 conv=notrunc status=none
"$cli" --home "$work/bigprize" details 0 1 >/dev/null 2>"$work/badprize.err"
check "a prize that is no number exits 1" test $? -eq 1
check "with the message naming the field" grep -q '30000x0000' "$work/badprize.err"
"$cli" --home "$work/md2" details 0 17 2>/dev/null
check "a horse number beyond the race is bad usage" test $? -eq 2

# exports: CP932 files with CR LF after every line, refused over an existing file without --force
crlf_lines() { grep -c $'\r$' "$1"; }
"$cli" --home "$work/md2" export buy 10 "$work/kaime.kmi"
check "export buy succeeds" test $? -eq 0
check "race 11's buy file has 9 + 10 + 40 lines" test "$(wc -l <"$work/kaime.kmi")" -eq 59
check "every buy line ends in CR LF" test "$(crlf_lines "$work/kaime.kmi")" -eq 59
check "buy lines have 19 characters" test "$(tr -d '\r' <"$work/kaime.kmi" | awk 'length($0) != 19' | wc -l)" -eq 0
check "buy lines are 馬連, 馬単, then 3連単" test "$(cut -c13 "$work/kaime.kmi" | uniq | tr -d '\n')" = 357
"$cli" --home "$work/md2" export index "$work/lv090607.idx"
check "export index succeeds" test $? -eq 0
check "the index file names every runner of the day" test "$(crlf_lines "$work/lv090607.idx")" -eq 351
check "the index file starts with 展開Ｐ in CP932" test "$(head -n 1 "$work/lv090607.idx" | iconv -f CP932 -t UTF-8)" = $'展開Ｐ\r'
check "index lines have six fields" test "$(awk -F, 'NR > 1 && NF != 6' "$work/lv090607.idx" | wc -l)" -eq 0
"$cli" --home "$work/md2" export batch "$work/lv090607.kmi"
check "export batch succeeds" test $? -eq 0
check "the batch file holds 14 3連複 and 7 3連単 races" test "$(crlf_lines "$work/lv090607.kmi")" -eq $((14 * 36 + 7 * 60))
check "one rank line per marked race" test "$(grep -c "^'rank=" "$work/lv090607.kmi")" -eq 21
mkdir "$work/html"
"$cli" --home "$work/md2" export html "$work/html" >"$work/html.out"
check "export html succeeds" test $? -eq 0
check "two pages, one per course" test "$(ls "$work/html")" = $'lvm090607_a.html\nlvm090607_b.html'
for page in a b; do
  f="$work/html/lvm090607_$page.html"
  check "page $page links its 12 races" test "$(grep -c "<a HREF=\"#$page[0-9]*\">" "$f")" -eq 12
  check "page $page has their 12 anchors" test "$(grep -c "^<a name=\"$page[1-9][0-9]*\"></a>"$'\r$' "$f")" -eq 12
  check "page $page ends every line in CR LF" test "$(crlf_lines "$f")" -eq "$(wc -l <"$f")"
done
cp "$work/kaime.kmi" "$work/kaime.before"
"$cli" --home "$work/md2" export buy 0 "$work/kaime.kmi" 2>"$work/refused.err"
check "export over an existing file exits 1" test $? -eq 1
check "with the same-name message" grep -q '同名のファイルが存在します。' "$work/refused.err"
check "and the file is kept" cmp -s "$work/kaime.kmi" "$work/kaime.before"
for kind in index batch; do
  "$cli" --home "$work/md2" export $kind "$work/lv090607.idx" 2>/dev/null
  check "export $kind over an existing file exits 1" test $? -eq 1
done
"$cli" --home "$work/md2" export html "$work/html" 2>/dev/null
check "export html over existing pages exits 1" test $? -eq 1
"$cli" --home "$work/md2" export buy 0 "$work/kaime.kmi" --force
check "--force replaces the file" test $? -eq 0
check "with race 1's 3連複 lines" test "$(crlf_lines "$work/kaime.kmi")" -eq 35
"$cli" --home "$work/md2" export html "$work/html" --force >/dev/null
check "--force replaces the pages" test $? -eq 0
"$cli" --home "$work/md2" export index 2>/dev/null
check "export index without FILE is bad usage" test $? -eq 2

# control characters from the data (a crafted race name, horse names, sire name and day.txt) reach
# the terminal only as "\xNN"; the JSON carries them as they are
cp -r "$work/md2" "$work/esc"
printf '%-30s' $'X\e]0;PWN\a\e[2J\e[31mRED' | dd of="$work/esc/mol_den1.md2" bs=1 seek=28 conv=notrunc status=none
printf '%-18s' $'Y\e[2J\e[31mRED' | dd of="$work/esc/mol_den2.md2" bs=1 seek=32 conv=notrunc status=none
printf '%-30s' $'W\e[2J\e[31mRED' | dd of="$work/esc/mol_uma.md2" bs=1 seek=7 conv=notrunc status=none
printf '%-34s' $'Z\e]0;PWN\a' | dd of="$work/esc/mol_uma.md2" bs=1 seek=104 conv=notrunc status=none
for entry in "$work/esc"/Days/*/; do sed -i 's/^courses=/courses=D\x1b[2J\x1b]0;DAY\x07/' "$entry/day.txt"; done
for cmd in "races" "races --titles" "show 0" "card 0" "map 0" "details 0 1" "days"; do
  # shellcheck disable=SC2086
  "$cli" --home "$work/esc" $cmd >"$work/esc.out" 2>&1
  check "$cmd exits 0 on the crafted day" test $? -eq 0
  check "$cmd prints no control character but TAB and LF" \
    test "$(LC_ALL=C tr -d '\t\n' <"$work/esc.out" | LC_ALL=C grep -c '[[:cntrl:]]')" -eq 0
done
race='X\x1B]0;PWN\x07\x1B[2J\x1B[31mRED'
horse='Y\x1B[2J\x1B[31mRED'
"$cli" --home "$work/esc" races >"$work/esc.out"
check "races shows the race name's controls as \\xNN" grep -qF "$race" "$work/esc.out"
"$cli" --home "$work/esc" show 0 >"$work/esc.out"
check "show shows the race name's controls as \\xNN" grep -qF "$race" "$work/esc.out"
check "and the horse name's" grep -qF $'\t'"$horse"$'\t' "$work/esc.out"
check "show still prints 16 runner lines of eleven fields" test "$(awk -F'\t' 'NF==11' "$work/esc.out" | wc -l)" -eq 16
"$cli" --home "$work/esc" map 0 >"$work/esc.out"
check "map shows the horse name's controls as \\xNN" grep -qF 'W\x1B[2J\x1B[31mRED' "$work/esc.out"
"$cli" --home "$work/esc" details 0 1 >"$work/esc.out"
check "details shows the sire name's controls as \\xNN" grep -qF $'lblTiti\tZ\\x1B]0;PWN' "$work/esc.out"
"$cli" --home "$work/esc" days >"$work/esc.out"
check "days shows day.txt's controls as \\xNN" grep -qF 'D\x1B[2J\x1B]0;DAY\x07' "$work/esc.out"
"$cli" --home "$work/esc" --json races >"$work/esc.json"
check "the JSON keeps the race name as it is" grep -qF 'X\u001b]0;PWN\u0007\u001b[2J\u001b[31mRED' "$work/esc.json"

# errors and usage
printf 'not an archive' >"$work/bad.lzh"
"$cli" --home "$work/md2" import "$work/bad.lzh" 2>"$work/err.out"
check "a file that is not an archive exits 1" test $? -eq 1
check "with the no-data message" grep -q 'データは含まれておりません' "$work/err.out"
"$cli" --home "$work/empty" races 2>/dev/null
check "races of an empty folder exits 1" test $? -eq 1
"$cli" frobnicate 2>/dev/null
check "an unknown command exits 2" test $? -eq 2
"$cli" --home 2>/dev/null
check "--home without a folder exits 2" test $? -eq 2

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
