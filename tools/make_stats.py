#!/usr/bin/env python3
"""Writes the bundled illustrative course statistic files into data/Data.

The figures come from the model described in data/Data/README.md, not from real race results.
The output is deterministic: every file draws its variation from its own random generator,
started from FIXED_START and the file name, so the set can be made again byte for byte.

Usage: tools/make_stats.py [--out DIR] [--summary]
"""

import argparse
import math
import random
import re
from collections import Counter
from pathlib import Path

FIXED_START = 20090607

STYLES = ("逃げ", "先行", "差し", "追込")
CHANGES = ("同距離", "短縮", "延長", "別ﾄﾗｯｸ")
SAME, SHORTER, LONGER, OTHER = range(4)

# Win rate in percent and win return rate in percent of a runner, by the running style of its
# previous races (rows) and its distance change (columns), when fewer than three runners lead.
BASE_WIN = (
    (8.2, 6.8, 6.1, 5.6),  # 逃げ
    (7.0, 6.2, 5.6, 4.6),  # 先行
    (5.6, 5.0, 4.6, 3.8),  # 差し
    (3.4, 3.0, 2.8, 2.2),  # 追込
)
BASE_RETURN = (
    (70.0, 82.0, 83.0, 62.0),
    (68.0, 74.0, 72.0, 60.0),
    (64.0, 68.0, 66.0, 56.0),
    (54.0, 57.0, 56.0, 46.0),
)
# Three or more front-runners: leaders fight for the lead and tire, closers profit.
CROWDED_WIN = (0.70, 0.92, 1.15, 1.20)
CROWDED_RETURN = (0.75, 0.92, 1.12, 1.15)
# How strongly a front bias of the course helps (+) or hurts (-) each style.
STYLE_BIAS = (1.0, 0.5, -0.5, -1.0)
# How much favourites are found among each style: where favourites win often, front styles win more
# often at shorter prices.
STYLE_FAVOURITE = (1.5, 1.2, 0.8, 0.5)

# Shares of runners (previous-race style) in races with fewer than three / three or more leaders.
STYLE_SHARE = ((0.10, 0.30, 0.33, 0.27), (0.22, 0.28, 0.28, 0.22))
CROWDED_RACE_SHARE = 0.25
RUNNERS_PER_RACE = 14
YEARS = 6

# code: name, {kind: {distance: races a year}}, {kind: (front bias, favourite strength)}.
# Kinds: "S" turf (inner course, or the only one), "SO" turf outer course, "D" dirt.
COURSES = {
    "00": ("京都",
           {"S": {1200: 30, 1400: 12, 1600: 14, 2000: 30},
            "SO": {1400: 20, 1600: 28, 1800: 34, 2200: 14, 2400: 16},
            "D": {1200: 60, 1400: 40, 1800: 70, 1900: 25}},
           {"S": (0.05, 0.05), "SO": (-0.15, 0.0), "D": (0.10, 0.05)}),
    "01": ("阪神",
           {"S": {1200: 30, 1400: 34, 2000: 30, 2200: 14},
            "SO": {1600: 36, 1800: 34, 2400: 16},
            "D": {1200: 60, 1400: 50, 1800: 70, 2000: 24}},
           {"S": (0.05, 0.0), "SO": (-0.15, 0.05), "D": (0.10, 0.05)}),
    "02": ("中京",
           {"S": {1200: 24, 1400: 24, 1600: 22, 2000: 30, 2200: 14},
            "D": {1200: 40, 1400: 40, 1800: 50, 1900: 14}},
           {"S": (-0.10, 0.0), "D": (0.05, 0.0)}),
    "03": ("小倉",
           {"S": {1200: 36, 1800: 24, 2000: 30, 2600: 8},
            "D": {1000: 24, 1700: 50, 2400: 5}},
           {"S": (0.20, -0.05), "D": (0.25, 0.05)}),
    "04": ("東京",
           {"S": {1400: 40, 1600: 50, 1800: 40, 2000: 34, 2400: 26, 2500: 6},
            "D": {1300: 30, 1400: 80, 1600: 80, 2100: 40, 2400: 6}},
           {"S": (-0.20, 0.0), "D": (-0.05, 0.05)}),
    "05": ("中山",
           {"S": {1800: 30, 2000: 34, 2500: 8},
            "SO": {1200: 36, 1600: 36, 2200: 12},
            "D": {1200: 90, 1800: 90, 2400: 8}},
           {"S": (0.15, 0.0), "SO": (0.05, 0.05), "D": (0.20, 0.05)}),
    "06": ("福島",
           {"S": {1200: 26, 1800: 18, 2000: 20, 2600: 6},
            "D": {1150: 30, 1700: 40, 2400: 5}},
           {"S": (0.15, -0.10), "D": (0.25, 0.0)}),
    "07": ("新潟",
           {"S": {1000: 18, 1200: 14, 1400: 18, 2000: 12, 2200: 10, 2400: 6},
            "SO": {1600: 22, 1800: 22, 2000: 12},
            "D": {1200: 40, 1800: 45, 2500: 6}},
           {"S": (0.0, -0.05), "SO": (-0.25, 0.0), "D": (0.15, 0.0)}),
    "08": ("札幌",
           {"S": {1200: 24, 1500: 14, 1800: 18, 2000: 20, 2600: 6},
            "D": {1000: 20, 1700: 40, 2400: 5}},
           {"S": (0.10, 0.10), "D": (0.20, 0.10)}),
    "09": ("函館",
           {"S": {1000: 6, 1200: 30, 1800: 16, 2000: 16, 2600: 6},
            "D": {1000: 24, 1700: 36, 2400: 5}},
           {"S": (0.20, 0.05), "D": (0.25, 0.10)}),
}

# Races of the bundled sample day (2009/06/07) that must find a file.
SAMPLE_DAY = ("04D1400", "04D1600", "04S1800", "04S1600", "04D2100", "04S1400", "04D1300", "04S2000",
              "01D1200", "01D1800", "01S1400", "01S2000", "01SO1800", "01D1400", "01SO2400", "01S2200",
              "01SO1600", "01D2000")
# 阪神 芝3000 (inner course) is run only a few times a year and has no file.
SAMPLE_DAY_NO_FILE = ("01S3000", "01SO3000")


def distance_bias(kind, distance):
    """Front bias from the distance: leaders hold on best in dirt sprints, less so in turf ones."""
    if distance <= 1400:
        return 0.10 if kind == "D" else 0.05
    if distance >= 2400:
        return 0.05
    return 0.0


def change_shares(distance):
    """Shares of 同距離, 短縮, 延長, 別ﾄﾗｯｸ runners: short races draw runners coming down in distance."""
    t = min(max((distance - 1000) / 2000, 0.0), 1.0)
    return (0.40, 0.05 + 0.35 * (1 - t), 0.05 + 0.35 * t, 0.15)


def type_of(win, ret):
    if win >= 5:
        return "SS" if ret >= 8 else "S" if ret >= 5 else "M"
    return "D" if ret >= 5 else "-"


def cell(rng, win_pct, ret_pct, n):
    """Observed figures of a cell: model rates with sampling noise of half the binomial spread."""
    p = win_pct / 100
    rel = min(0.5 * math.sqrt((1 - p) / (max(n, 1) * p)), 0.6)
    z = rng.gauss(0, 1)
    win = max(win_pct * (1 + rel * z), 0.0)
    ret = max(ret_pct * (1 + rel * (z + 0.5 * rng.gauss(0, 1))), 0.0)
    return win, ret, n


def pooled(cells):
    """Sample-weighted figures and summed count of some cells (win %, return %, count)."""
    n = sum(c[2] for c in cells)
    if n == 0:
        return 0.0, 0.0, 0
    return (sum(c[0] * c[2] for c in cells) / n, sum(c[1] * c[2] for c in cells) / n, n)


def figures(win_pct, ret_pct, n):
    """The three fields of a cell: win figure = win % / 2, return figure = return % / 10, count."""
    return [f"{win_pct / 2:.1f}", f"{ret_pct / 10:.1f}", str(n)]


def make_file(kind, distance, races, course_bias, favourite, rng):
    bias = course_bias + distance_bias(kind, distance) + rng.uniform(-0.35, 0.35)
    chalk = favourite + rng.uniform(-0.1, 0.4)
    runners = races * YEARS * RUNNERS_PER_RACE
    shares = change_shares(distance)
    groups = []
    for crowded in (0, 1):
        group_runners = runners * (CROWDED_RACE_SHARE if crowded else 1 - CROWDED_RACE_SHARE)
        rows = []
        for s in range(4):
            lift = math.exp(STYLE_BIAS[s] * bias)
            short_price = STYLE_FAVOURITE[s] * chalk
            row = []
            for c in range(4):
                win = BASE_WIN[s][c] * lift * math.exp(short_price)
                ret = BASE_RETURN[s][c] * lift * math.exp(-1.5 * short_price)
                if crowded:
                    win *= CROWDED_WIN[s]
                    ret *= CROWDED_RETURN[s]
                n = round(group_runners * STYLE_SHARE[crowded][s] * shares[c])
                row.append(cell(rng, win, ret, n))
            rows.append(row)
        groups.append(rows)
    lines = []
    for crowded in (0, 1):
        for s in range(4):
            row = groups[crowded][s]
            same_track = pooled(row[:3])
            other_track = pooled([groups[0][s][OTHER], groups[1][s][OTHER]])
            fields = []
            for c in row + [same_track, other_track]:
                fields += figures(*c)
            lines.append(",".join(fields))
    return lines


def swap_nibbles(data):
    return bytes(((b << 4) | (b >> 4)) & 0xFF for b in data)


def effective_types(lines):
    """Types the program derives for every cell of lines 1-8, after the thin-cell fallbacks."""
    types = []
    for line in lines:
        f = line.split(",")
        for c in range(4):
            w, r, n = float(f[3 * c]), float(f[3 * c + 1]), int(f[3 * c + 2])
            if n < 30:
                p = 12 if c < 3 else 15
                w, r, pool = float(f[p]), float(f[p + 1]), int(f[p + 2])
                if pool < 30:
                    w, r = max(w * 2 / 3, 1.0), max(r * 2 / 3, 1.0)
            types.append(type_of(round(w, 1), round(r, 1)))
    return types


def thin_cells(lines):
    """Counts of thin cells that take the pooled figures as they are and that take them scaled."""
    pooled_as_is = scaled = 0
    for line in lines:
        f = line.split(",")
        for c in range(4):
            if int(f[3 * c + 2]) < 30:
                if int(f[14 if c < 3 else 17]) >= 30:
                    pooled_as_is += 1
                else:
                    scaled += 1
    return pooled_as_is, scaled


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=Path(__file__).resolve().parent.parent / "data" / "Data")
    parser.add_argument("--summary", action="store_true", help="print the types of each file")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    # Files of distances dropped from the tables must not linger.
    for old in args.out.glob("*.dat"):
        if re.fullmatch(r"\d\d(S|SO|D)\d{4}\.dat", old.name):
            old.unlink()

    all_types = {}
    pooled_as_is = scaled = 0
    for code, (_, kinds, profiles) in COURSES.items():
        for kind, distances in kinds.items():
            course_bias, favourite = profiles[kind]
            for distance, races in sorted(distances.items()):
                stem = f"{code}{kind}{distance}"
                rng = random.Random(f"{FIXED_START}-{stem}")
                lines = make_file(kind, distance, races, course_bias, favourite, rng)
                text = "".join(line + "\r\n" for line in lines).encode("ascii")
                (args.out / f"{stem}.dat").write_bytes(swap_nibbles(text))
                all_types[stem] = effective_types(lines)
                a, b = thin_cells(lines)
                pooled_as_is += a
                scaled += b
                if args.summary:
                    t = all_types[stem]
                    print(f"{stem:9} {' '.join(t[:16])} | {' '.join(t[16:])}")

    def count(stems, first_group_only=False):
        return dict(sorted(Counter(t for s in stems for t in all_types[s][: 16 if first_group_only else 32]).items()))

    print(f"{len(all_types)} files; thin cells: {pooled_as_is} take the pool, {scaled} take it scaled")
    print("types (- = none), all files:", count(all_types))
    print("types, sample day:", count(SAMPLE_DAY), "lines 1-4 only:", count(SAMPLE_DAY, True))

    missing = [s for s in SAMPLE_DAY if s not in all_types]
    present = [s for s in SAMPLE_DAY_NO_FILE if s in all_types]
    absent_types = {"SS", "S", "M", "D", "-"} - set(count(SAMPLE_DAY))
    if missing or present or absent_types or not (pooled_as_is and scaled):
        raise SystemExit(f"set does not cover the sample day: missing {missing}, unexpected {present}, "
                         f"types not found {sorted(absent_types)}")


if __name__ == "__main__":
    main()
