#!/usr/bin/env python3
"""Reads the Google Benchmark JSON files of one run and prints every figure against its budget, with
the physical floor measured in the same run where one applies, as a Markdown table; then the figures
held against a floor of the same run once more, each with its floor and ratio."""
import json
import pathlib
import sys

# What each figure is, its budget, and the floor it is held against.
# A figure is a benchmark's time in milliseconds, or with "#name" its counter `name`, a number of MiB
# (the counters the table reads are memory). A benchmark run in repetitions counts with its median.
# A floor is another figure of the run, or a number of milliseconds. A budget is a number in the
# figure's unit, "Nx" (N times the floor) or "+N" (the floor and N more of the figure's unit).
START = "BM_ProgramStartToFirstRace/iterations:1/repeats:10/real_time"
START_FLOOR = "BM_QtFloorStartToFirstPaint/iterations:1/repeats:10/real_time"
ROWS = [
    ("BM_LoadRaceDay36", "Loading a 36-race day (LoadRaceDay)", "2x", "BM_ReadDayFiles36"),
    ("BM_ReadDayFiles36", "Reading the same day's files from the page cache", None, None),
    ("BM_ImportSampleArchives/0", "Importing the sample archive pair (md2)", "1.5x", "BM_DecodeSampleArchives"),
    ("BM_DecodeSampleArchives", "liblhasa decoding the same pair into memory", None, None),
    ("BM_ImportSampleArchives/1", "Importing the sample archive pair (md3, converted)", None, None),
    ("BM_ShowRaceDay36", "Analysing a 36-race day (ShowRace of every race)", 10.0, None),
    ("BM_ShowRace18", "One race of 18 runners (ShowRace)", None, None),
    ("BM_IndexFileDay36", "External index file of the day", 50.0, None),
    ("BM_NewsletterDay36", "Newsletter pages of the day", 50.0, None),
    (START, "The program started to its first race painted", "1.2x", START_FLOOR),
    (START_FLOOR, "A minimal Qt Widgets program started to its first paint", None, None),
    (START + "#peakMiB", "Peak memory of the program showing a 36-race day", "+6", START_FLOOR + "#peakMiB"),
    (START_FLOOR + "#peakMiB", "Peak memory of the minimal Qt Widgets program", None, None),
    ("BM_ColdStartToFirstRace/real_time", "Main window created to the first race painted (in process)", None, None),
    ("BM_NextRaceAndRepaint/real_time", "Next race: the day's largest race shown, grid repainted", 4.0, 16.7),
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
    """Every figure of the run: name (and name#counter) to value; the median of repetitions wins."""
    results = {}
    medians = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError):
            continue
        for bench in data.get("benchmarks", []):
            if bench.get("error_occurred"):
                continue
            run_type = bench.get("run_type", "iteration")
            if run_type == "aggregate":
                if bench.get("aggregate_name") != "median":
                    continue
                name, target = bench["run_name"], medians
            elif run_type == "iteration":
                name, target = bench["name"], results
            else:
                continue
            target[name] = bench["real_time"] * UNIT[bench.get("time_unit", "ns")]
            for key, value in bench.items():
                if isinstance(value, (int, float)) and key.endswith("MiB"):
                    target[f"{name}#{key}"] = float(value)
    results.update(medians)
    return results


def is_memory(name):
    return isinstance(name, str) and "#" in name


def show(value, memory):
    if memory:
        return f"{value:.1f} MiB"
    return f"{value:.3f} ms" if value < 1 else f"{value:.1f} ms"


def judge(results, name, budget, floor):
    """The row's value, budget, floor and how it stands against the floor (empty where none)."""
    value = results[name]
    floor_value = results.get(floor) if isinstance(floor, str) else floor
    against = ""
    if isinstance(budget, str) and budget.startswith("+"):
        budget = floor_value + float(budget[1:]) if floor_value is not None else None
        if floor_value is not None:
            against = f"{value - floor_value:+.1f} MiB" if is_memory(name) else f"{value - floor_value:+.1f} ms"
    else:
        if isinstance(budget, str):
            budget = float(budget.rstrip("x")) * floor_value if floor_value else None
        if floor_value:
            against = f"{value / floor_value:.2f}×"
    return value, budget, floor_value, against


def main():
    results = load(sys.argv[1])
    lines = ["| figure | measured | budget | within | floor | against floor |", "|---|---|---|---|---|---|"]
    rows = [(name, what, budget, floor) for name, what, budget, floor in ROWS if name in results]
    goals = []
    for name, what, budget, floor in rows:
        memory = is_memory(name)
        value, limit, floor_value, against = judge(results, name, budget, floor)
        within = "" if limit is None else ("yes" if value <= limit else "**no**")
        floor_text = "" if floor_value is None else show(floor_value, memory)
        lines.append(f"| {what} | {show(value, memory)} | {'' if limit is None else show(limit, memory)} "
                     f"| {within} | {floor_text} | {against} |")
        if floor_value is not None and limit is not None:
            if not isinstance(budget, str):
                goal = show(limit, memory)
            elif budget.endswith("x"):
                goal = budget.replace("x", "×")
            else:
                goal = f"{budget} {'MiB' if memory else 'ms'}"
            goals.append(f"| {what} | {show(value, memory)} | {floor_text} | {against} | {goal} | {within} |")
    print("\n".join(lines))
    if goals:
        print()
        print("Against the floors of this run:")
        print()
        print("| figure | measured | floor | against floor | goal | within |")
        print("|---|---|---|---|---|---|")
        print("\n".join(goals))


if __name__ == "__main__":
    main()
