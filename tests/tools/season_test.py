#!/usr/bin/env python3
"""The generated season: the same random start value gives the same bytes, every day imports with
the command-line program, its races and runners are those of truth.json, and a later day's horse
records carry the results truth.json says.

    season_test.py LUNAVEL_CLI MAKE_SEASON_PY
"""

import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

SEASON_ARGS = ["--courses", "2", "--races-per-course", "3"]
DAYS = 8
# The 着順 and 人気 cells of the details window for the incident codes.
CODE_TEXT = {31: "落馬", 32: "失格", 33: "中止", 34: "取消", 35: "除外"}
COURSE_NAMES = {"00": "京都", "01": "阪神", "02": "中京", "03": "小倉", "04": "東京", "05": "中山",
                "06": "福島", "07": "新潟", "08": "札幌", "09": "函館"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def generate(make_season, *runs):
    """Runs the generator once for each (start, days, out), side by side."""
    started = [subprocess.Popen([sys.executable, make_season, str(start), str(days), str(out),
                                 *SEASON_ARGS], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
               for start, days, out in runs]
    for process in started:
        _, err = process.communicate()
        if process.returncode != 0:
            raise AssertionError(f"make_season.py: status {process.returncode}: {err.decode()}")


def folder_bytes(folder):
    return {p.name: p.read_bytes() for p in sorted(Path(folder).iterdir())}


class Cli:
    def __init__(self, program, home):
        self.program = program
        self.home = home

    def run(self, *args):
        return subprocess.run([self.program, "--home", self.home, *args], capture_output=True,
                              text=True, env={**os.environ, "LC_ALL": "C.UTF-8"})

    def json(self, *args):
        done = self.run("--json", *args)
        if done.returncode != 0:
            raise AssertionError(f"{args}: status {done.returncode}: {done.stderr}")
        return json.loads(done.stdout)


def test_same_start_same_bytes(make_season, work):
    generate(make_season, (5, DAYS, work / "a"), (5, DAYS, work / "b"), (6, 2, work / "c"))
    a, b = folder_bytes(work / "a"), folder_bytes(work / "b")
    check(len(a) == 2 * DAYS + 1, f"expected {2 * DAYS} archives and truth.json, got {sorted(a)}")
    check(a == b, "two runs with start value 5 differ: "
          + ", ".join(name for name in a if a.get(name) != b.get(name)))
    c = folder_bytes(work / "c")
    check(c["truth.json"] != a["truth.json"] and c["hb100109.lzh"] != a["hb100109.lzh"],
          "start value 6 gives the same season as start value 5")
    return work / "a"


def test_truth_shape(truth):
    """The keys and value kinds other code relies on; finishes 1..k among the runners that ran
    with code 0."""
    for day in truth["days"]:
        check(day["archives"] == [f"hb{day['date'][2:]}.lzh", f"j{day['date'][2:]}.lzh"],
              f"{day['date']}: archives {day['archives']}")
        for race in day["races"]:
            where = f"{day['date']} {race['course']} {race['raceNumber']}R"
            check(race["surface"] in ("芝", "ダ", "障") and race["distance"] > 0, where)
            finishes = []
            for r in race["runners"]:
                check(r["style"] in ("逃げ", "先行", "差し", "追込"), f"{where}: style {r['style']}")
                check(isinstance(r["ability"], float), f"{where}: ability {r['ability']}")
                odds = r["odds"]
                check(odds is None or (isinstance(odds, (int, float)) and odds >= 1.1),
                      f"{where}: odds {odds}")
                check(r["popularity"] >= 1, f"{where}: popularity {r['popularity']}")
                check(r["code"] in (0, 31, 32, 33, 34, 35), f"{where}: code {r['code']}")
                check((r["finish"] is None) == (r["code"] != 0), f"{where}: finish {r['finish']}")
                if r["finish"] is not None:
                    finishes.append(r["finish"])
            check(sorted(finishes) == list(range(1, len(finishes) + 1)), f"{where}: {finishes}")
            numbers = [r["number"] for r in race["runners"]]
            check(numbers == list(range(1, len(numbers) + 1)), f"{where}: horse numbers")


def test_days_import(cli, season, truth):
    """Every day imports; its races and runners are those of truth.json; popularity, marks and
    tickets show."""
    for day in truth["days"]:
        hb, j = day["archives"]
        check((season / j).exists(), f"{j} is missing")
        done = cli.run("import", str(season / hb))
        if not check(done.returncode == 0, f"import {hb}: {done.returncode} {done.stderr}"):
            continue
        check(f"{len(day['races'])} レース" in done.stdout, f"import {hb}: {done.stdout!r}")
    days = cli.json("days")["days"]
    check(sorted(d["date"] for d in days) == [d["date"] for d in truth["days"]],
          f"stored days {[d['date'] for d in days]}")
    check(all(d["state"] == "ok" for d in days), "a stored day is damaged")
    for day in truth["days"]:
        races = cli.json("--day", day["date"], "races")["races"]
        if not check(len(races) == len(day["races"]), f"{day['date']}: {len(races)} races"):
            continue
        for index, race in enumerate(day["races"]):
            shown = cli.json("--day", day["date"], "show", str(index))
            where = f"{day['date']} race {index}"
            got = {r["horse"]: (r["name"], r["popularity"]) for r in shown["runners"]}
            want = {r["number"]: (r["name"], r["popularity"]) for r in race["runners"]}
            check(got == want, f"{where}: runners {got} != {want}")
            check(f"{race['distance']}m" in shown["title2"] and race["surface"] in shown["title2"],
                  f"{where}: title {shown['title2']}")
            check(shown["noMarks"] is None and len(shown["marks"]) >= 2,
                  f"{where}: no marks ({shown['noMarks']})")
            if index == 0:
                tickets = cli.json("--day", day["date"], "bets", str(index))["tickets"]
                check(any(t != "000000" for kind in tickets.values() for t in kind),
                      f"{where}: no tickets")


def earlier_runs(truth):
    """name -> [(date, race, runner)] in date order."""
    runs = {}
    for day in truth["days"]:
        for race in day["races"]:
            for runner in race["runners"]:
                runs.setdefault(runner["name"], []).append((day["date"], race, runner))
    return runs


def test_later_days_carry_results(cli, truth, most=30):
    """A runner's next day shows its earlier run in the details window as truth.json has it (for
    `most` such runners, those whose earlier run had an incident code first: each costs a run of
    the program)."""
    runs = earlier_runs(truth)
    later = []
    for day in truth["days"][1:]:
        for index, race in enumerate(day["races"]):
            for runner in race["runners"]:
                before = [r for r in runs[runner["name"]] if r[0] < day["date"]]
                if before:
                    later.append((before[-1][2]["code"] == 0, day, index, runner, before[-1]))
    later.sort(key=lambda item: item[0])  # stable: otherwise in date order
    checked = 0
    for _, day, index, runner, (date, past_race, past) in later[:most]:
        details = cli.json("--day", day["date"], "details", str(index), str(runner["number"]))
        cell = COURSE_NAMES[past_race["course"]] + f"{date[2:4]}/{date[4:6]}/{date[6:8]}"
        rows = [r["cells"] for r in details["rows"] if r["cells"][0] == cell]
        where = f"{runner['name']} on {day['date']}, run of {date}"
        if not check(len(rows) == 1, f"{where}: no row {cell}"):
            continue
        row = rows[0]
        code = past["code"]
        finish = CODE_TEXT[code] if code else f"{past['finish']:2d}着"
        popularity = CODE_TEXT[code] if code in (34, 35) else f"{past['popularity']:2d}人"
        check(row[7] == finish, f"{where}: finish {row[7]!r}, truth {finish!r}")
        check(row[6] == popularity, f"{where}: popularity {row[6]!r}, truth {popularity!r}")
        check(row[3].startswith(f"{past_race['surface']}{past_race['distance']}M"),
              f"{where}: distance {row[3]!r}")
        check(row[5] == f"{len(past_race['runners']):2d}頭", f"{where}: runners {row[5]!r}")
        placed = sorted((r["finish"], r["name"]) for r in past_race["runners"]
                        if r["finish"])
        other = placed[1][1] if past["finish"] == 1 else placed[0][1]
        check(row[15] == other, f"{where}: 1（2）着馬 {row[15]!r}, truth {other!r}")
        if past["margin"] is not None and past["margin"] != 998:
            margin = past["margin"] / 10 * (-1 if past["finish"] == 1 else 1)
            check(float(row[14]) == margin, f"{where}: 着差 {row[14]!r}, truth {margin}")
        checked += 1
    check(checked >= 20, f"only {checked} later runs checked")
    return checked, sum(1 for item in later[:most] if not item[0])


def main():
    cli_program, make_season = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="season-test-") as tmp:
        work = Path(tmp)
        season = test_same_start_same_bytes(make_season, work)
        truth = json.loads((season / "truth.json").read_text(encoding="utf-8"))
        check(truth["randomStart"] == 5 and len(truth["days"]) == DAYS, "truth.json: start value or days")
        test_truth_shape(truth)
        home = work / "home"
        home.mkdir()
        cli = Cli(cli_program, str(home))
        test_days_import(cli, season, truth)
        checked, with_code = test_later_days_carry_results(cli, truth)
    for message in failures[:40]:
        print("FAIL:", message)
    print(f"{checked} later runs compared ({with_code} with an incident code); "
          f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
