#!/usr/bin/env python3
"""Reads the Google Benchmark JSON files of one run and prints every figure against its budget, with
the physical floor measured in the same run where one applies, as a Markdown table."""
import json
import pathlib
import sys

# What each figure is, its budget in milliseconds, and the floor it is held against.
# A floor is the name of another benchmark of the run, or a number of milliseconds; a budget "Nx" is
# N times the floor.
ROWS = [
    ("BM_LoadRaceDay36", "Loading a 36-race day (LoadRaceDay)", "2x", "BM_ReadDayFiles36"),
    ("BM_ReadDayFiles36", "Reading the same day's files from the page cache", None, None),
    ("BM_ImportSampleArchives/0", "Importing the sample archive pair (md2)", "1.5x", "BM_DecodeSampleArchives"),
    ("BM_DecodeSampleArchives", "libarchive decoding the same pair into memory", None, None),
    ("BM_ImportSampleArchives/1", "Importing the sample archive pair (md3, converted)", None, None),
    ("BM_ShowRaceDay36", "Analysing a 36-race day (ShowRace of every race)", 10.0, None),
    ("BM_ShowRace18", "One race of 18 runners (ShowRace)", None, None),
    ("BM_IndexFileDay36", "External index file of the day", 50.0, None),
    ("BM_NewsletterDay36", "Newsletter pages of the day", 50.0, None),
    ("BM_ProgramStartToFirstRace/real_time", "The program started to its first race painted", 150.0, None),
    ("BM_ColdStartToFirstRace/real_time", "Main window created to the first race painted (in process)", None, None),
    ("BM_NextRaceAndRepaint/real_time", "Next race: ShowRace and the grid repainted", 16.7, 16.7),
    ("BM_MapRedraw/real_time", "Development map redrawn for a race", 10.0, None),
    ("BM_FillHorseDetailsCore", "Horse details of one horse (core)", 5.0, None),
    ("BM_FillHorseDetailsWindow/real_time", "Horse details window filled", 5.0, None),
    ("BM_OpenHorseDetailsAndPaint/real_time", "Horse details opened on a race and painted", 5.0, None),
    ("BM_PrintRaceToPdf/real_time", "A race printed to a PDF file", 500.0, None),
    ("BM_PrintMapToPdf/real_time", "The development map printed to a PDF file", 500.0, None),
    ("BM_ListDays1000", "Listing a library of 1,000 stored days", 200.0, None),
    ("BM_OpenDay", "Opening a stored day", 50.0, None),
    ("BM_ResultsFromNothing1000", "Results database made from a library of 1,000 days", 30000.0, None),
    ("BM_ResultsOneNewDay", "Results database after one newly stored day", 100.0, None),
    ("BM_ResultsOneNewDayFound", "The same day found by a whole update of the library", None, None),
    ("BM_BacktestByMark1000", "Backtest over 1,000 days grouped by mark", 100.0, None),
    ("BM_StatsSetFrom1000Days", "Statistics set built from 1,000 days", 5000.0, None),
    ("BM_BacktestWithSet1000/iterations:1", "Backtest by mark with a built set, every day analysed again", None, None),
]
UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(folder):
    results = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError):
            continue
        for bench in data.get("benchmarks", []):
            if bench.get("run_type", "iteration") != "iteration" or bench.get("error_occurred"):
                continue
            results[bench["name"]] = bench["real_time"] * UNIT[bench.get("time_unit", "ns")]
    return results


def ms(value):
    return f"{value:.3f} ms" if value < 1 else f"{value:.1f} ms"


def main():
    results = load(sys.argv[1])
    lines = ["| figure | measured (wall) | budget | within | floor | × floor |", "|---|---|---|---|---|---|"]
    rows = [(name, what, budget, floor) for name, what, budget, floor in ROWS if name in results]
    for name, what, budget, floor in rows:
        value = results[name]
        floor_value = results.get(floor) if isinstance(floor, str) else floor
        if isinstance(budget, str):
            budget = float(budget.rstrip("x")) * floor_value if floor_value else None
        within = "" if budget is None else ("yes" if value <= budget else "**no**")
        floor_text = "" if floor_value is None else ms(floor_value)
        ratio = "" if not floor_value else f"{value / floor_value:.1f}"
        lines.append(f"| {what} | {ms(value)} | {'' if budget is None else ms(budget)} | {within} "
                     f"| {floor_text} | {ratio} |")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
