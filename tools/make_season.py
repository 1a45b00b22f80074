#!/usr/bin/env python3
"""Writes a generated season of race days: a library to try the results and the backtest on.

    tools/make_season.py SEED DAYS OUTDIR [--courses N] [--races-per-course N] [--start YYYYMMDD]

A population of invented horses, each with a hidden ability and running style, races on Saturdays
and Sundays at two or three courses. Every race's result is drawn from its runners' abilities and
the race's shape (many front-runners tire each other and help the closers), and later days' horse
records carry those results in their past-race blocks. The listed win odds come from a noisy public
estimate of the abilities, so favourites win often but not always.

Each day becomes OUTDIR/hbYYMMDD.lzh (race card and horses) and OUTDIR/jYYMMDD.lzh (odds), in the
record layouts of tools/make_sample.py, packed as stored LZH entries with level-2 headers (no lha
needed). OUTDIR/truth.json holds what the generator knows: every runner's ability, style, odds,
popularity and result. The same arguments give byte-identical files.
"""

import argparse
import array
import datetime
import heapq
import json
import math
import random
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_sample as ms  # noqa: E402  (the record writers of the sample day)
import make_stats  # noqa: E402  (the courses and distances that have statistic files)

STYLES = ["逃げ", "先行", "差し", "追込"]
SCRATCH, EXCLUDED, FELL, DISQUALIFIED, STOPPED = 34, 35, 31, 32, 33

# Shares of the incident codes among the runners of a race.
INCIDENTS = [(SCRATCH, 0.008), (EXCLUDED, 0.003), (FELL, 0.003), (DISQUALIFIED, 0.001),
             (STOPPED, 0.002)]
NO_ODDS_SHARE = 0.01  # runners listed with "*" instead of odds

# The card of one course-day: race slot -> (condition, surface wish).
SLOTS = [
    ("00003", "ダ"), ("00003", "ダ"), ("00003", "芝"), ("00003", None), ("00003", "芝"),
    ("05000", "ダ"), ("05000", "芝"), ("05000", None), ("10000", "芝"), ("10000", None),
    ("MAIN", "芝"), ("05000", "ダ"),
]
# Which slots a course-day of fewer races keeps, most wanted first: every class keeps racing.
SLOT_PRIORITY = [0, 5, 8, 10, 2, 6, 3, 11, 9, 1, 7, 4]
CONDITIONS = ["00003", "05000", "10000", "16000", "00004"]  # by wins so far (4 and more: open)
START_TIMES = ["10:05", "10:35", "11:05", "11:35", "12:25", "12:55", "13:25", "13:55", "14:30",
               "15:05", "15:40", "16:20"]
DAY_OF_WEEK = {5: "01", 6: "02"}  # Saturday, Sunday

# A meeting: the same courses for this many weekends.
MEETING_WEEKENDS = 4


def condition_of(wins):
    return CONDITIONS[min(wins, 4)]


# ----------------------------------------------------------------------------------------------
# LZH: stored entries with level-2 headers, as the program's import reads them


def _crc_tables():
    one = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        one.append(c)
    # Two bytes at a time: the register after taking in a 16-bit word v from a state of 0.
    two = [one[(one[v & 0xFF] ^ (v >> 8)) & 0xFF] ^ ((one[v & 0xFF] ^ (v >> 8)) >> 8)
           for v in range(65536)]
    return one, two


CRC_TABLE, CRC_TABLE2 = _crc_tables()


def crc16(data, crc=0):
    """CRC-16 as LHA stores it (polynomial 0xA001, reflected, initial value 0)."""
    one, two = CRC_TABLE, CRC_TABLE2
    even = len(data) & ~1
    words = array.array("H", data[:even])
    if sys.byteorder == "big":
        words.byteswap()
    for w in words:
        crc = two[crc ^ w]
    for b in data[even:]:
        crc = (crc >> 8) ^ one[(crc ^ b) & 0xFF]
    return crc


def lzh_level2_entry(name, data, stamp):
    le16 = lambda v: v.to_bytes(2, "little")  # noqa: E731
    le32 = lambda v: v.to_bytes(4, "little")  # noqa: E731
    h = bytearray(b"\0\0")  # total header size, filled below
    h += b"-lh0-" + le32(len(data)) + le32(len(data)) + le32(stamp)
    h += b"\x20\x02" + le16(crc16(data)) + b"M"
    crc_at = len(h) + 3
    h += le16(5) + b"\x00" + le16(0)  # header CRC, over the whole header with this field zero
    raw_name = name.encode("ascii")
    h += le16(3 + len(raw_name)) + b"\x01" + raw_name
    h += le16(0)  # no further extended header
    h[0:2] = le16(len(h))
    h[crc_at : crc_at + 2] = le16(crc16(h))
    return bytes(h) + data


def write_lzh(path, entries, stamp):
    out = b"".join(lzh_level2_entry(name, data, stamp) for name, data in entries) + b"\0"
    Path(path).write_bytes(out)
    return len(out)


# ----------------------------------------------------------------------------------------------
# Courses, distances and the calendar


def race_menu():
    """(course, surface, side, distance, weight) of every race kind that has a statistic file, so
    every generated race finds its course statistics."""
    menu = {}
    for code, (_name, kinds, _bias) in make_stats.COURSES.items():
        rows = []
        for kind, distances in kinds.items():
            surface = "ダ" if kind == "D" else "芝"
            if kind == "SO":
                side = "1"
            elif kind == "S" and "SO" in kinds:
                side = "0"
            else:
                side = " "
            for distance, count in distances.items():
                rows.append((surface, side, distance, count))
        menu[code] = rows
    return menu


MENU = race_menu()


def weekend_dates(start, days):
    """DAYS race dates: Saturday and Sunday of each weekend from start (a Saturday or Sunday)."""
    dates = []
    d = start
    while len(dates) < days:
        dates.append(d)
        d += datetime.timedelta(days=1 if d.weekday() == 5 else 6)
    return dates


# ----------------------------------------------------------------------------------------------
# Horses


@dataclass
class Horse:
    serial: int
    name: str
    sex: str
    birth: int  # year of birth
    ability: float
    style: int  # 0 逃げ, 1 先行, 2 差し, 3 追込
    surface: str  # preferred: 芝 or ダ
    distance: int  # preferred distance
    east: bool
    body: int  # usual body weight
    regular: tuple  # usual jockey (family, given, spaced name)
    profile: dict  # the horse line's fixed fields
    wins: int = 0
    past: list = field(default_factory=list)  # ms.PastRace, most recent first
    next_day: int = 0  # index into the season's dates from which it may run again
    retired: bool = False


class SeasonNames(ms.Names):
    """Invented names, unique over the whole season: a horse is found again by its name."""

    def horse(self):
        for attempt in range(200):
            parts = [self.rng.choice(ms.NAME_HEADS), self.rng.choice(ms.NAME_MIDS)]
            if attempt > 20 or self.rng.random() < 0.3:
                parts.append(self.rng.choice(ms.NAME_MIDS))
            name = "".join(parts) + self.rng.choice(ms.NAME_TAILS)
            if 5 <= len(name) <= 9 and name not in self.taken:
                self.taken.add(name)
                return name
        raise RuntimeError("no free horse name left")


class Season:
    def __init__(self, random_start, days, courses, races_per_course, start):
        self.random_start = random_start
        self.rng = random.Random(random_start)
        self.dates = weekend_dates(start, days)
        self.courses_fixed = courses
        self.slots = [SLOTS[i] for i in sorted(SLOT_PRIORITY[:races_per_course])]
        # Pools of names and people from the sample day's generator, with season-wide names.
        self.gen = ms.DayGenerator([], self.rng)
        self.names = SeasonNames(self.rng)
        self.names.taken = set(self.gen.names.taken)
        self.gen.names = self.names
        self.jockeys = self.gen.jockeys + [self.names.person(True) for _ in range(36)]
        self.horses = []
        self.ready = {c: [] for c in CONDITIONS}  # horses free to run, by class
        self.resting = []  # heap of (next_day, serial)
        self.start = start
        self.kai = {}  # (course, year) -> meetings so far
        self.meetings = {}  # meeting number -> [(course, kai)]
        self.minted = 0  # newcomers
        self.returned = 0  # horses back from a long rest when a class ran short

    # --- population ----------------------------------------------------------------------

    def new_horse(self, wins, history_end, year=None):
        rng = self.rng
        serial = len(self.horses)
        sex = rng.choices("012", [11, 6, 3])[0]
        east = rng.random() < 0.5
        age_now = 3 + min(wins, 4) // 2 + rng.choice([0, 0, 1])
        birth = (history_end.year if history_end else year) - age_now
        family, given, _ = rng.choice(self.gen.trainers)
        profile = dict(
            coat=rng.choices(["03", "04", "01", "05", "07", "02", "06", "11"],
                             [30, 18, 20, 8, 6, 4, 2, 1])[0],
            birthplace=rng.choice(["003", "005", "006", "007", "004", "001", "008", "010", "044"]),
            mark=rng.choices(["00", "04", "01", "03", "06"], [20, 2, 1, 1, 1])[0],
            sire=rng.choice(self.gen.sires), dam=self.names.horse(),
            dam_sire=rng.choice(self.gen.dam_sires), dam_dam=self.names.horse(),
            owner=rng.choice(self.gen.owners), breeder=rng.choice(self.gen.breeders),
            trainer=ms.short_person(family, given, 8), affiliation="51" if east else "50")
        horse = Horse(
            serial=serial, name=self.names.horse(), sex=sex, birth=birth,
            ability=rng.gauss(0.25 * min(wins, 4), 1.0),
            # Shares that fill the positions the program reads a style from in a field of 14:
            # 1-2 逃げ, 3-4 先行, 5-8 差し, 9 and on 追込.
            style=rng.choices([0, 1, 2, 3], [2, 2, 4, 5])[0],
            surface=rng.choice("芝ダ"), distance=rng.choice([1200, 1400, 1600, 1800, 2000, 2400]),
            east=east, body=rng.randint(420, 530) - (15 if sex == "1" else 0),
            regular=rng.choice(self.jockeys), profile=profile, wins=wins)
        if history_end is not None:
            self.invent_history(horse, history_end)
        self.horses.append(horse)
        return horse

    def invent_history(self, horse, end):
        """Races before the season, all on or before end, most recent first."""
        rng = self.rng
        runs = rng.randint(horse.wins + 1, horse.wins + 7)
        dates = []
        d = end - datetime.timedelta(days=rng.randint(0, 56))
        for _ in range(runs):
            while d.weekday() < 5:
                d -= datetime.timedelta(days=1)
            dates.append(d)
            d -= datetime.timedelta(days=rng.choice([14, 21, 28, 35, 49, 63]))
        win_at = set(rng.sample(range(runs), horse.wins))
        won = 0
        races = []
        for i in range(runs - 1, -1, -1):  # oldest first, so the class follows the wins
            day = dates[i]
            course = rng.choice([c for c in ms.MONTH_COURSES[day.month] if c in MENU])
            surface, side, distance = self.pick_distance(course, horse)
            runners = rng.randint(9, 16)
            finish = 1 if i in win_at else min(runners, max(2, round(
                2 + (0.45 - 0.15 * horse.ability + rng.uniform(-0.3, 0.3)) * (runners - 2))))
            if rng.random() < 0.01:
                finish = SCRATCH
            p = ms.PastRace(date=day, course=course, kind="flat", surface=surface,
                            distance=distance, side=side, runners=runners,
                            number=rng.randint(1, runners), finish=finish,
                            cond=condition_of(won), direction=ms.COURSES[course].direction)
            if finish == 1:
                won += 1
            guess = finish + rng.randint(-3, 4)
            p.popularity = finish if finish >= 30 else max(1, min(runners, guess))
            p.kai = min(5, (day.month + 1) // 2)
            p.nichi = rng.randint(1, 8)
            p.no = rng.randint(1, 12)
            p.course_class = rng.choice("0012") if surface == "芝" else " "
            p.going = rng.choices("0123", [14, 3, 2, 1])[0]
            p.weight = self.weight_for(horse, day)
            p.jockey = ms.short_person(horse.regular[0], horse.regular[1], 8)
            position = self.early_position(horse.style, runners)
            behind = round(max(1, finish - 1) * rng.uniform(1.2, 3.0)) if finish < 30 else 0
            self.fill_run(p, position, finish, behind, self.names_of_others(), horse)
            races.append(p)
        horse.past = list(reversed(races))

    def names_of_others(self):
        return self.rng.choice(self.gen.opponents)

    def pick_distance(self, course, horse, surface_wish=None):
        rng = self.rng
        rows = MENU[course]
        surface = surface_wish or (horse.surface if horse and rng.random() < 0.8 else None)
        choice = [r for r in rows if surface is None or r[0] == surface] or rows
        prefer = horse.distance if horse else 1600
        weights = [r[3] * math.exp(-abs(r[2] - prefer) / 400) for r in choice]
        s, side, distance, _ = rng.choices(choice, weights)[0]
        return s, side, distance

    def weight_for(self, horse, day):
        age = day.year - horse.birth
        return (550 if age <= 3 else 570) - (20 if horse.sex == "1" else 0)

    def early_position(self, style, runners):
        lo, hi = {0: (1, 2), 1: (3, 4), 2: (5, 8), 3: (9, 16)}[style]
        hi = min(hi, runners)
        return self.rng.randint(min(lo, hi), hi)

    def race_times(self, distance, surface, going, fronts=None):
        """The winner's time and the time of the early part, in tenths, and the pace code: many
        front-runners make a fast early part."""
        rng = self.rng
        d = distance
        winner = d * 0.0575 + (d / 1000) ** 2 * 0.8 + (d / 1000) ** 3 * 0.2
        if surface == "ダ":
            winner = winner * 1.03 + 0.5
        winner += {"0": 0.0, "1": 0.4, "2": 0.9, "3": 1.6}[going] + rng.uniform(-0.8, 0.8)
        norm = (338 if surface == "芝" else 343) + min(d - 1000, 1000) // 100 * 3
        lead = 0 if fronts is None else -8 if fronts >= 3 else 8 if fronts == 0 else 0
        first = norm + lead + (rng.randint(-12, 12) if fronts is None else rng.randint(-5, 5))
        pace = "0" if first < norm - 5 else "2" if first > norm + 5 else "1"
        return round(winner * 10), first, pace

    def fill_run(self, p, position, finish, behind, other, horse, times=None):
        """Times, margin, corners and the rest of a run from its corner-4 position and result;
        times are the race's (race_times), made here for a run that no other horse shares."""
        rng = self.rng
        d = p.distance
        winner, first, pace = times or self.race_times(d, p.surface, p.going)
        ran = finish not in (SCRATCH, EXCLUDED)
        placed = finish < 30
        p.other = other
        p.body = horse.body + rng.randint(-8, 8) if ran else 0
        if placed:
            p.time = winner + (behind if finish > 1 else 0)
            p.margin = "998" if behind >= 80 else f"{behind:03d}"
            p.lane = rng.choices("01234", [2, 4, 4, 3, 1])[0]
            base = 345 if p.surface == "芝" else 375
            p.last = base + rng.randint(-12, 12) + min(finish, 18) * 2 - horse.style * 3
        if ran:
            p.first = first
        p.pace = pace
        two_corners = d <= 1600
        real = [c for c in range(4) if not (two_corners and c < 2)]
        for c in range(4):
            p.corners[c] = "  " if c in real or rng.random() < 0.4 else "00"
        if ran:
            pos = position
            for c in reversed(real):
                v = max(1, min(p.runners, pos))
                p.corners[c] = f"{v:02d}"
                pos = v + rng.randint(-2, 2)
            if finish in (FELL, STOPPED):
                at = rng.choice(real)
                for c in real:
                    if c == at:
                        p.corners[c] = str(finish)
                    elif c > at:
                        p.corners[c] = "  "

    def populate(self, per_day):
        """Enough horses with careers before the season for the first weeks."""
        history_end = self.dates[0] - datetime.timedelta(days=14)
        share = {c: 0.0 for c in CONDITIONS}
        for cond, _ in self.slots:
            if cond == "MAIN":  # 3勝 or open, about half and half
                share["16000"] += 0.5
                share["00004"] += 0.5
            else:
                share[cond] += 1
        for wins, cond in enumerate(CONDITIONS):
            # A horse runs about every fifth weekend: ten race days' runners of the class.
            count = int(share[cond] * per_day * 13 * 10 / len(self.slots)) + 10
            for _ in range(count):
                horse = self.new_horse(wins if wins < 4 else 4 + self.rng.randint(0, 3),
                                       history_end)
                horse.next_day = self.rng.randint(0, 9)  # as if back from a usual rest
                heapq.heappush(self.resting, (horse.next_day, horse.serial))

    def newcomers(self, day_index, day):
        """This day's new horses, without races yet: enough to keep about two days' maiden runners
        ready, so the maiden class neither runs dry nor piles up horses that never run."""
        maiden_races = sum(1 for cond, _ in self.slots if cond == "00003") * len(
            self.courses_for(self.weekend_of(day_index)))
        pool = self.ready["00003"]
        for _ in range(max(0, maiden_races * 14 * 2 - len(pool))):
            horse = self.new_horse(0, None, day.year)
            pool.append(horse.serial)
            self.minted += 1

    def weekend_of(self, day_index):
        return day_index // 2 if self.dates[0].weekday() == 5 else (day_index + 1) // 2

    def wake(self, day_index):
        while self.resting and self.resting[0][0] <= day_index:
            _, serial = heapq.heappop(self.resting)
            horse = self.horses[serial]
            if not horse.retired:
                self.ready[condition_of(horse.wins)].append(serial)
        # A class with fewer races than horses coming up would keep them waiting for years: the
        # surplus over about three days' runners retires.
        courses = len(self.courses_for(self.weekend_of(day_index)))
        for cond, pool in self.ready.items():
            races = sum(1 if c == cond else 0.5 if c == "MAIN" and cond in ("16000", "00004")
                        else 0 for c, _ in self.slots) * courses
            while len(pool) > max(14, races * 14 * 3):
                i = self.rng.randrange(len(pool))
                self.retire(self.horses[pool[i]])
                pool[i] = pool[-1]
                pool.pop()

    # --- the card ----------------------------------------------------------------------------

    def courses_for(self, weekend):
        """The courses of a weekend: fixed for a meeting of MEETING_WEEKENDS weekends."""
        meeting = weekend // MEETING_WEEKENDS
        if meeting not in self.meetings:
            day = self.dates[min(len(self.dates) - 1, weekend * 2)]
            running = [c for c in ms.MONTH_COURSES[day.month] if c in MENU]
            count = self.courses_fixed or self.rng.choice([2, 3])
            chosen = sorted(self.rng.sample(running, min(count, len(running))))
            for c in chosen:
                self.kai[(c, day.year)] = self.kai.get((c, day.year), 0) + 1
            self.meetings[meeting] = [(c, self.kai[(c, day.year)]) for c in chosen]
        return self.meetings[meeting]

    def card(self, day_index, day):
        weekend = self.weekend_of(day_index)
        nichi = (weekend % MEETING_WEEKENDS) * 2 + (1 if day.weekday() == 5 else 2)
        card = []
        for course, kai in self.courses_for(weekend):
            going = {"芝": self.rng.choices("0123", [14, 3, 2, 1])[0],
                     "ダ": self.rng.choices("0123", [10, 5, 3, 2])[0]}
            turf_class = self.rng.choice("0012")
            for no, (cond, surface_wish) in enumerate(self.slots, start=1):
                card.append(self.make_race(day, course, kai, nichi, no, cond, surface_wish, going,
                                           turf_class))
        return card

    def make_race(self, day, course, kai, nichi, no, cond, surface_wish, going, turf_class):
        rng = self.rng
        race = SeasonRace(course=course, kai=kai, nichi=nichi, no=no, surface="芝", side=" ",
                          distance=1600, cls="3", cond=cond, runners=0)
        race.day = day
        race.start = START_TIMES[no - 1] if no <= len(START_TIMES) else "16:50"
        if cond == "MAIN":
            race.cond = "00004" if day.weekday() == 6 or rng.random() < 0.5 else "16000"
        if race.cond == "00004":
            race.grade = rng.choices([" ", "2", "1", "0"], [6, 3, 2, 1])[0] if day.weekday() == 6 \
                else " "
            race.name = rng.choice(ms.GRADED_RACES[race.grade] if race.grade != " "
                                   else ms.OPEN_RACES)
            race.edition = 1 + sum(race.name.encode()) % 60 if race.grade != " " else 0
            race.weight_rule = "03" if race.grade == "0" else rng.choice(["00", "02", "03"])
        elif race.cond in ("10000", "16000"):
            race.name = rng.choice(ms.SPECIAL_RACES)
            race.weight_rule = rng.choice(["03", "03", "02"])
            race.designation = "02"
        race.surface, race.side, race.distance = self.pick_distance(course, None, surface_wish)
        race.course_class = turf_class if race.surface == "芝" else " "
        race.going = going[race.surface]
        return race

    # --- runners and results ----------------------------------------------------------------

    def take(self, cond, race, count):
        """Up to count ready horses of the class, those who like the surface first."""
        rng = self.rng
        pool = self.ready[cond]
        picked = []
        tries = 0
        while pool and len(picked) < count and tries < count * 6:
            tries += 1
            i = rng.randrange(len(pool))
            horse = self.horses[pool[i]]
            if horse.surface != race.surface and rng.random() < 0.75 and tries < count * 4:
                continue
            pool[i] = pool[-1]
            pool.pop()
            picked.append(horse)
        return picked

    def field(self, race, day_index):
        rng = self.rng
        target = rng.choices(range(8, 19), [2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 6])[0]
        horses = self.take(race.cond, race, target)
        # Short of horses: horses of the classes below may enter above their class, as they may in
        # real racing; only winners move up, so the higher classes would run dry without them.
        below = CONDITIONS.index(race.cond)
        while len(horses) < target and below > 0:
            below -= 1
            horses += self.take(CONDITIONS[below], race, target - len(horses))
        # Still short: some come back from a long rest, their careers ended before the season.
        end = self.dates[0] - datetime.timedelta(days=14)
        while len(horses) < 8:
            horses.append(self.new_horse(CONDITIONS.index(race.cond), end))
            self.returned += 1
        rng.shuffle(horses)
        return horses

    def run_race(self, race, horses, day_index):
        rng = self.rng
        n = len(horses)
        race.runners = n
        frame_of = ms.frames(n)
        jockeys = rng.sample(self.jockeys, n)
        # Listed odds: the public's estimate of the abilities, with noise.
        public = [h.ability + rng.gauss(0, 0.55) for h in horses]
        weights = [math.exp(1.5 * s) for s in public]
        total = sum(weights)
        odds = [max(11, min(9999, round(0.8 * total / w * 10))) for w in weights]
        odds = [None if rng.random() < NO_ODDS_SHARE else o for o in odds]
        popularity = popularity_ranks(odds)
        # Incidents before and during the race.
        codes = []
        for _ in horses:
            r = rng.random()
            code = 0
            for c, share in INCIDENTS:
                if r < share:
                    code = c
                    break
                r -= share
            codes.append(code)
        # The race's shape: front-runners crowding the lead tire each other.
        starters = [i for i in range(n) if codes[i] not in (SCRATCH, EXCLUDED)]
        fronts = sum(1 for i in starters if horses[i].style == 0)
        shape = shape_effect(fronts)
        perf, mean = {}, {}
        for i in starters:
            h = horses[i]
            fit = -abs(h.distance - race.distance) / 2000
            if h.surface != race.surface:
                fit -= 0.4
            mean[i] = h.ability + shape[h.style] + fit
            perf[i] = mean[i] + rng.gauss(0, NOISE)
        order = sorted((i for i in starters if codes[i] == 0), key=lambda i: -perf[i])
        chances = win_chances([mean[i] for i in starters if codes[i] == 0])
        chance = dict(zip((i for i in starters if codes[i] == 0), chances))
        finish = [None] * n
        for place, i in enumerate(order, start=1):
            finish[i] = place
        # Margins in tenths of a second behind the winner.
        behind = {}
        if order:
            t = 0
            for k, i in enumerate(order):
                if k:
                    t += max(0, round((perf[order[k - 1]] - perf[i]) * 4 + rng.uniform(0, 2)))
                behind[i] = t
            if len(order) > 1:
                behind[order[0]] = behind[order[1]]  # the winner's margin is to the second
        early = sorted(starters, key=lambda i: horses[i].style + rng.gauss(0, 0.4))
        early_pos = {i: k + 1 for k, i in enumerate(early)}
        winner = horses[order[0]].name if order else ""
        second = horses[order[1]].name if len(order) > 1 else ""
        times = self.race_times(race.distance, race.surface, race.going, fronts)
        runners = []
        for i, h in enumerate(horses):
            code = codes[i]
            place = finish[i] if code == 0 else code
            p = ms.PastRace(date=race.day, course=race.course, kind="flat", surface=race.surface,
                            distance=race.distance, side=race.side,
                            course_class=race.course_class, direction=race.direction,
                            runners=n, number=i + 1, finish=place, cond=race.cond,
                            grade=race.grade, weight_rule=race.weight_rule, name=race.name,
                            going=race.going, kai=race.kai, nichi=race.nichi, no=race.no)
            p.popularity = code if code in (SCRATCH, EXCLUDED) else popularity[i]
            p.weight = self.weight_for(h, race.day)
            family, given, spaced = jockeys[i]
            p.jockey = ms.short_person(family, given, 8)
            if i in early_pos:
                # Corner 4: mostly where it raced early, drawn a little towards where it finished.
                pos = early_pos[i]
                if finish[i]:
                    pos = round(0.85 * pos + 0.15 * finish[i])
            else:
                pos = 0
            self.fill_run(p, max(1, pos), place, behind.get(i, 0),
                          second if place == 1 else winner, h, times)
            runner = ms.Runner(
                race=race, number=i + 1, frame=frame_of[i], name=h.name, sex=h.sex,
                age=race.day.year - h.birth, weight=p.weight, jockey=spaced,
                jockey_short=ms.short_person(family, given, 8),
                sort_figure=max(1, min(999, int(60 + h.ability * 12 + rng.randint(-6, 6)))),
                coat=h.profile["coat"], birthplace=h.profile["birthplace"],
                mark=h.profile["mark"], sire=h.profile["sire"], dam=h.profile["dam"],
                dam_sire=h.profile["dam_sire"], dam_dam=h.profile["dam_dam"],
                owner=h.profile["owner"], breeder=h.profile["breeder"],
                trainer=h.profile["trainer"], affiliation=h.profile["affiliation"],
                ability=h.ability, past=list(h.past), serial=h.serial)
            runners.append(runner)
            truth = {
                "number": i + 1, "frame": frame_of[i], "name": h.name, "style": STYLES[h.style],
                "ability": round(h.ability, 4),
                "odds": None if odds[i] is None else odds[i] / 10,
                "popularity": popularity[i], "code": code,
                "finish": finish[i] if code == 0 else None,
                "publicProbability": round(weights[i] / total, 4),
                "winProbability": round(chance[i], 4) if i in chance else None,
                # As the horse line writes them: tenths of a second behind the winner (the
                # winner's lead over the second), 998 for 8.0 s or more; the last corner's position.
                "margin": int(p.margin) if place < 30 else None,
                "corner4": ms.corner_value(p.corners[3]) or None,
            }
            h.past.insert(0, p)
            if len(h.past) > 5:
                h.past[5].block = None  # no horse line shows it again
            self.after_run(h, place, day_index)
            runner.truth = truth
        return runners, odds

    def retire(self, horse):
        horse.retired = True
        horse.past = []  # never shown again

    def after_run(self, horse, place, day_index):
        rng = self.rng
        if place == 1:
            horse.wins += 1
        weeks = rng.choices([2, 3, 4, 5, 6, 8, 10], [10, 14, 16, 12, 8, 5, 3])[0]
        if place == FELL:
            weeks += 6
        age = self.dates[day_index].year - horse.birth
        retire = 0.01 + (0.05 if age >= 7 else 0) + (0.15 if horse.wins == 0 and
                                                      len(horse.past) >= 8 else 0)
        if rng.random() < retire:
            self.retire(horse)
            return
        if age >= 9:
            self.retire(horse)
            return
        horse.next_day = day_index + 2 * weeks
        heapq.heappush(self.resting, (horse.next_day, horse.serial))


class SeasonRace(ms.CardRace):
    """A race of the season: its key carries its own date instead of the sample day's."""

    day: datetime.date = None
    going: str = "0"

    def key(self):
        d = self.day
        return (f"{self.course}{d.year:04d}{self.kai:02d}{self.nichi:02d}{self.no:02d}"
                f"{d.year:04d}{d.month:02d}{d.day:02d}{DAY_OF_WEEK[d.weekday()]}")


def shape_effect(fronts):
    """What the number of front-runners does to each style's chances."""
    if fronts >= 3:
        return [-0.55, -0.15, 0.15, 0.25]
    if fronts == 1:
        return [0.35, 0.05, 0.0, -0.1]
    if fronts == 0:
        return [0.0, 0.2, 0.0, -0.2]
    return [0.0, 0.0, 0.0, 0.0]


NOISE = 0.85  # spread of a runner's day around what its ability, the shape and the fit make it


def _grid(low, high, points):
    """Simpson's rule over a standard normal: points z / sqrt(2) (for erf) and their weights."""
    step = (high - low) / (points - 1)
    zs = [low + step * k for k in range(points)]
    weights = [(1 if k in (0, points - 1) else 4 if k % 2 else 2) * step / 3
               * math.exp(-z * z / 2) / math.sqrt(2 * math.pi) for k, z in enumerate(zs)]
    return [z / math.sqrt(2) for z in zs], weights


GRID, GRID_WEIGHTS = _grid(-4.5, 4.5, 31)


def win_chances(means):
    """Each runner's chance to finish first when every performance is its mean plus normal noise:
    the integral over its own noise z of the chance that all others stay below,
    Phi(x) = (1 + erf(x / sqrt 2)) / 2 for each of them."""
    erf = math.erf
    scaled = [m / (NOISE * math.sqrt(2)) for m in means]
    chances = []
    for i, a in enumerate(scaled):
        gaps = [a - b for j, b in enumerate(scaled) if j != i]
        total = 0.0
        for z, w in zip(GRID, GRID_WEIGHTS):
            p = w
            for g in gaps:
                p *= 1 + erf(g + z)
            total += p
        chances.append(total * 0.5 ** len(gaps))
    return chances


def popularity_ranks(odds):
    """Ranks as the program gives them: ascending odds, no odds read as 50.0, ties share a rank."""
    values = [500 if o is None else o for o in odds]
    order = sorted(range(len(values)), key=lambda i: values[i])
    ranks = [0] * len(values)
    for k, i in enumerate(order):
        ranks[i] = ranks[order[k - 1]] if k and values[i] == values[order[k - 1]] else k + 1
    return ranks


def odds_line(race, odds):
    r = ms.Record(ms.ODS_LEN)
    r.put(1, 22, race.key())
    made = race.day - datetime.timedelta(days=2)
    r.put(23, 12, f"{made.year:04d}{made.month:02d}{made.day:02d}1800")
    for h, o in enumerate(odds, start=1):
        r.put(162 + 5 * (h - 1), 5, "  *  " if o is None else f"{o:05d}")
    return r.data()


def cached_block(p):
    """A past race's 590 bytes, made once: the same run shows in up to five horse lines."""
    block = getattr(p, "block", None)
    if block is None:
        block = p.block = ms.past_block(p)
    return block


def lines_bytes(lines):
    return b"".join(line + b"\r\n" for line in lines)


def write_days(season, out, truth):
    """Runs the season day by day, writing each day's archives and adding it to truth."""
    total_bytes = 0
    for index, day in enumerate(season.dates):
        season.wake(index)
        if index:
            season.newcomers(index, day)
        card = season.card(index, day)
        ms.DAY = day  # the record writers take the year of the horse number from here
        runners_by_race, odds_by_race = [], []
        for race in card:
            horses = season.field(race, index)
            runners, odds = season.run_race(race, horses, index)
            runners_by_race.append(runners)
            odds_by_race.append(odds)
        all_runners = [ru for rs in runners_by_race for ru in rs]
        stamp = int(datetime.datetime(day.year, day.month, day.day,
                                      tzinfo=datetime.timezone.utc).timestamp()) - 2 * 86400
        yymmdd = day.strftime("%y%m%d")
        hb, j = f"hb{yymmdd}.lzh", f"j{yymmdd}.lzh"
        total_bytes += write_lzh(out / hb, [
            ("mol_den1.md2", lines_bytes(ms.den1_line(r) for r in card)),
            ("mol_den2.md2", lines_bytes(ms.den2_line(ru) for ru in all_runners)),
            ("mol_uma.md2", lines_bytes(ms.uma_line(ru, cached_block) for ru in all_runners)),
        ], stamp)
        total_bytes += write_lzh(out / j, [
            ("mol_ods.md2", lines_bytes(odds_line(r, o) for r, o in zip(card, odds_by_race))),
        ], stamp)
        truth["days"].append({
            "date": day.strftime("%Y%m%d"), "archives": [hb, j],
            "races": [{"course": race.course, "raceNumber": race.no, "surface": race.surface,
                       "distance": race.distance, "condition": race.cond, "name": race.name,
                       "kai": race.kai, "nichi": race.nichi, "going": race.going,
                       "frontRunners": sum(1 for ru in rs if ru.truth["style"] == "逃げ"
                                           and ru.truth["code"] not in (SCRATCH, EXCLUDED)),
                       "runners": [ru.truth for ru in rs]}
                      for race, rs in zip(card, runners_by_race)],
        })
    return total_bytes


def make(random_start, days, out, courses=None, races_per_course=12, start=datetime.date(2010, 1, 9)):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    season = Season(random_start, days, courses, races_per_course, start)
    season.populate(per_day=(courses or 2.5) * races_per_course)
    truth = {"randomStart": random_start, "start": start.strftime("%Y%m%d"),
             "racesPerCourse": races_per_course, "days": []}
    sample_day = ms.DAY
    try:
        total_bytes = write_days(season, out, truth)
    finally:
        ms.DAY = sample_day
    # One line a day: readable enough, and small for a long season.
    days = truth.pop("days")
    head = json.dumps(truth, ensure_ascii=False)[:-1]
    lines = [json.dumps(d, ensure_ascii=False, separators=(",", ":")) for d in days]
    text = head + ', "days": [\n' + ",\n".join(lines) + "\n]}\n"
    (out / "truth.json").write_text(text, encoding="utf-8")
    return season, total_bytes


def parse_date(text):
    try:
        d = datetime.datetime.strptime(text, "%Y%m%d").date()
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a date (YYYYMMDD): {text}")
    if d.weekday() < 5:
        raise argparse.ArgumentTypeError(f"{text} is not a Saturday or Sunday")
    if not 1980 <= d.year <= 2080:  # archive time stamps; names with a two-digit year
        raise argparse.ArgumentTypeError(f"{text}: the first day must lie in 1980 to 2080")
    return d


def main():
    parser = argparse.ArgumentParser(description="Writes a generated season of race days.")
    parser.add_argument("random_start", metavar="RANDOM_START", type=int,
                        help="random start value: the same value, the same files")
    parser.add_argument("days", type=int, help="number of race days (Saturdays and Sundays)")
    parser.add_argument("outdir", type=Path, help="output folder")
    parser.add_argument("--courses", type=int, choices=[1, 2, 3],
                        help="courses a day (default: two or three, changing with the meeting)")
    parser.add_argument("--races-per-course", type=int, default=12, metavar="N",
                        help="races at each course a day, 1 to 12 (default 12)")
    parser.add_argument("--start", type=parse_date, default=datetime.date(2010, 1, 9),
                        help="first race day, a Saturday or Sunday (default 20100109)")
    args = parser.parse_args()
    if not 1 <= args.days <= 2000:  # twenty years at most: the names' two-digit years stay apart
        parser.error("DAYS must be 1 to 2000")
    if not 1 <= args.races_per_course <= 12:
        parser.error("--races-per-course must be 1 to 12")
    began = time.monotonic()
    season, size = make(args.random_start, args.days, args.outdir, args.courses, args.races_per_course,
                        args.start)
    print(f"{args.days} days, {len(season.horses)} horses ({season.minted} newcomers, "
          f"{season.returned} back from a rest), {size // 1024} KiB of archives in {args.outdir} "
          f"({time.monotonic() - began:.1f} s)", file=sys.stderr)


if __name__ == "__main__":
    main()
