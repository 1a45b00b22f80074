#!/usr/bin/env python3
"""Writes the bundled sample race day, or a larger synthetic day for benchmarks.

The day is entirely fictional: every horse, jockey, trainer, owner, breeder and race name is made
up. The files are CP932 text with CR LF after every line, in the fixed-width layouts the program
reads, and every run with the same arguments gives byte-identical files.

    tools/make_sample.py                           sample day -> data/sample/*.lzh (needs lha)
    tools/make_sample.py --out DIR --keep-files    the same, loose md2/md3 files kept in DIR
    tools/make_sample.py --races 36 --runners 500 --out DIR
                                                   large day, md2 files only, no archive
"""

import argparse
import datetime
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

# Fixed random start value: the same value gives the same files on every run.
RANDOM_START = 20090607

DAY = datetime.date(2009, 6, 7)
DAY_OF_WEEK_CODE = "02"  # Sunday
# Time stamp of every archive entry (Friday evening before the day, 18:00 in Japan).
ENTRY_TIME = datetime.datetime(2009, 6, 5, 9, 0, 0, tzinfo=datetime.timezone.utc).timestamp()

DEN1_LEN = 777
DEN2_LEN = 741
ODS_LEN = 1502
UMA_LEN = 4014
PAST_POS = 1065
PAST_LEN = 590

# md3 -> md2: each md2 line is these md3 byte ranges (1-based, inclusive) joined; (0, 0) stands for
# the single blank the odds line gets.
MD3_RANGES = {
    "den1": [(1, 73), (75, 350), (419, 426), (74, 74), (428, 846)],
    "den2": [(1, 255), (257, 694), (728, 742), (844, 855), (856, 876)],
    "ods": [(1, 73), (75, 161), (0, 0), (162, 1502)],
}
MD3_LEN = {"den1": 846, "den2": 876, "ods": 1502}


# ----------------------------------------------------------------------------------------------
# Fixed-width records


def cp932(text):
    return text.encode("cp932")


def fit(text, nbytes):
    """The longest head of text whose CP932 form has at most nbytes bytes."""
    out = ""
    for ch in text:
        if len(cp932(out + ch)) > nbytes:
            break
        out += ch
    return out


class Record:
    """One fixed-width line; fields are put by 1-based byte position and refuse to overlap."""

    def __init__(self, length):
        self.buf = bytearray(b" " * length)
        self.used = bytearray(length)

    def put(self, pos, length, value, right=False, pad=b" "):
        data = cp932(value) if isinstance(value, str) else bytes(value)
        if len(data) > length:
            raise ValueError(f"{value!r} is longer than {length} bytes (position {pos})")
        fill = pad * (length - len(data))
        data = fill + data if right else data + fill
        start = pos - 1
        if start + length > len(self.buf):
            raise ValueError(f"field at {pos} runs past the line end")
        if self.used.find(1, start, start + length) >= 0:
            raise ValueError(f"field at {pos} overlaps another field")
        self.buf[start : start + length] = data
        self.used[start : start + length] = b"\x01" * length

    def num(self, pos, length, value):
        self.put(pos, length, str(value).rjust(length, "0"))

    def data(self):
        return bytes(self.buf)


def date_text(d):
    return f"{d.year:04d}{d.month:02d}{d.day:02d}"


# ----------------------------------------------------------------------------------------------
# Courses


@dataclass
class Course:
    code: str
    name: str
    direction: str  # "0" right, "1" left
    turf: list  # (distance, course side code)
    dirt: list
    jump: list
    local: bool = False


COURSES = {
    c.code: c
    for c in [
        Course("00", "京都", "0",
               [(1200, "0"), (1400, "0"), (1400, "1"), (1600, "0"), (1600, "1"), (1800, "1"),
                (2000, "0"), (2200, "1"), (2400, "1"), (3000, "1")],
               [1200, 1400, 1800, 1900], [2930, 3170]),
        Course("01", "阪神", "0",
               [(1200, "0"), (1400, "0"), (1600, "1"), (1800, "1"), (2000, "0"), (2200, "0"),
                (2400, "1"), (3000, "0")],
               [1200, 1400, 1800, 2000], [2970, 3140]),
        Course("02", "中京", "1",
               [(1000, " "), (1200, " "), (1700, " "), (1800, " "), (2000, " "), (2500, " ")],
               [1000, 1700, 2300], [3000, 3300]),
        Course("03", "小倉", "0",
               [(1200, " "), (1700, " "), (1800, " "), (2000, " "), (2600, " ")],
               [1000, 1700, 2400], [2860, 3390]),
        Course("04", "東京", "1",
               [(1400, " "), (1600, " "), (1800, " "), (2000, " "), (2300, " "), (2400, " ")],
               [1300, 1400, 1600, 2100], [3000, 3110]),
        Course("05", "中山", "0",
               [(1200, "1"), (1600, "1"), (1800, "0"), (2000, "0"), (2200, "1"), (2500, "0")],
               [1200, 1800, 2400], [2880, 3200]),
        Course("06", "福島", "0",
               [(1200, " "), (1800, " "), (2000, " "), (2600, " ")],
               [1150, 1700, 2400], [2750, 3350]),
        Course("07", "新潟", "1",
               [(1000, " "), (1200, "0"), (1400, "0"), (1600, "1"), (1800, "1"), (2000, "0"),
                (2000, "1"), (2200, "0"), (2400, "0")],
               [1200, 1800], [2850, 3250]),
        Course("08", "札幌", "0",
               [(1200, " "), (1500, " "), (1800, " "), (2000, " "), (2600, " ")],
               [1000, 1700, 2400], []),
        Course("09", "函館", "0",
               [(1200, " "), (1800, " "), (2000, " "), (2600, " ")],
               [1000, 1700, 2400], []),
        Course("10", "大井", "0", [], [1000, 1200, 1400, 1600, 1800, 2000], [], True),
        Course("11", "川崎", "1", [], [1400, 1500, 1600, 2100], [], True),
        Course("12", "船橋", "1", [], [1000, 1200, 1500, 1600, 1800], [], True),
        Course("19", "笠松", "0", [], [1400, 1600, 1800, 2500], [], True),
        Course("37", "園田", "0", [], [1230, 1400, 1700, 1870], [], True),
    ]
}
EAST = {"04", "05", "06", "07", "08", "09"}
WEST = {"00", "01", "02", "03", "07", "08", "09"}
LOCAL_EAST = ["10", "11", "12"]
LOCAL_WEST = ["19", "37"]
# Which JRA courses race in a month (a rough calendar, good enough for past dates).
MONTH_COURSES = {
    1: ["05", "00", "03"], 2: ["04", "00", "03"], 3: ["05", "01", "02"], 4: ["05", "01", "06"],
    5: ["04", "00", "07"], 6: ["04", "01", "02", "06"], 7: ["06", "01", "09", "03", "07"],
    8: ["07", "03", "08", "09"], 9: ["05", "01", "08", "07"], 10: ["04", "00", "07"],
    11: ["04", "00", "06"], 12: ["05", "01", "02"],
}

# Condition codes of JRA classes by wins so far.
CLASS_CONDITION = {1: "05000", 2: "10000", 3: "16000"}
FIRST_PRIZE = {"00001": 7000000, "00003": 5000000, "05000": 7300000, "10000": 9900000,
               "16000": 14500000, "00004": 22000000}
GRADE_PRIZE = {"2": 38000000, "1": 55000000, "0": 95000000}
PLACE_SHARE = {1: 1.0, 2: 0.4, 3: 0.25, 4: 0.15, 5: 0.1}


# ----------------------------------------------------------------------------------------------
# The day's card


@dataclass
class CardRace:
    course: str
    kai: int
    nichi: int
    no: int
    surface: str  # 芝, ダ or 障
    side: str  # course side code, " " when the course has only one
    distance: int
    cls: str  # ClassCode
    cond: str  # ConditionCode
    runners: int
    name: str = ""
    edition: int = 0
    grade: str = " "
    weight_rule: str = "03"
    symbol: str = "04"
    designation: str = "  "
    course_class: str = " "
    start: str = ""
    fronts: int = 1  # runners given front-running past races
    jpn: str = "0"

    @property
    def direction(self):
        return COURSES[self.course].direction

    def key(self):
        return (f"{self.course}2009{self.kai:02d}{self.nichi:02d}{self.no:02d}"
                f"{DAY.year:04d}{DAY.month:02d}{DAY.day:02d}{DAY_OF_WEEK_CODE}")


def tokyo_card():
    s = dict(course="04", kai=3, nichi=4)
    t = dict(course_class="2")  # late in the meeting: the rail is out at C
    return [
        CardRace(no=1, surface="ダ", side=" ", distance=1400, cls="2", cond="00003", runners=16,
                 weight_rule="01", start="10:05", fronts=2, **s),
        CardRace(no=2, surface="ダ", side=" ", distance=1600, cls="2", cond="00003", runners=16,
                 weight_rule="01", symbol="21", start="10:35", fronts=1, **s),
        CardRace(no=3, surface="芝", side=" ", distance=1800, cls="2", cond="00003", runners=18,
                 weight_rule="01", start="11:05", fronts=3, **s, **t),
        CardRace(no=4, surface="障", side=" ", distance=3000, cls="8", cond="00003", runners=14,
                 weight_rule="03", start="11:35", fronts=1, course_class="1", **s),
        CardRace(no=5, surface="芝", side=" ", distance=1600, cls="1", cond="00001", runners=12,
                 weight_rule="01", designation="04", start="12:25", fronts=0, **s, **t),
        CardRace(no=6, surface="ダ", side=" ", distance=2100, cls="3", cond="05000", runners=16,
                 start="12:55", fronts=2, **s),
        CardRace(no=7, surface="芝", side=" ", distance=1400, cls="3", cond="05000", runners=18,
                 designation="01", start="13:25", fronts=4, **s, **t),
        CardRace(no=8, surface="ダ", side=" ", distance=1300, cls="3", cond="10000", runners=16,
                 start="13:55", fronts=1, **s),
        CardRace(no=9, surface="芝", side=" ", distance=2000, cls="3", cond="10000", runners=13,
                 name="若竹台特別", designation="02", start="14:30", fronts=0, **s, **t),
        CardRace(no=10, surface="芝", side=" ", distance=1800, cls="3", cond="16000", runners=15,
                 name="蒼穹ステークス", weight_rule="02", designation="02", start="15:05",
                 fronts=2, **s, **t),
        CardRace(no=11, surface="芝", side=" ", distance=1600, cls="3", cond="00004", runners=18,
                 name="瑠璃光マイル記念", edition=59, grade="0", symbol="29", start="15:40",
                 fronts=3, **s, **t),
        CardRace(no=12, surface="ダ", side=" ", distance=1400, cls="3", cond="10000", runners=16,
                 start="16:20", fronts=1, **s),
    ]


def hanshin_card():
    s = dict(course="01", kai=3, nichi=4, jpn=" ")
    t = dict(course_class="0")
    return [
        CardRace(no=1, surface="ダ", side=" ", distance=1200, cls="2", cond="00003", runners=16,
                 weight_rule="01", start="10:10", fronts=3, **s),
        CardRace(no=2, surface="ダ", side=" ", distance=1800, cls="2", cond="00003", runners=14,
                 weight_rule="01", start="10:40", fronts=1, **s),
        CardRace(no=3, surface="芝", side="0", distance=1400, cls="2", cond="00003", runners=18,
                 weight_rule="01", start="11:10", fronts=2, **s, **t),
        CardRace(no=4, surface="芝", side="0", distance=2000, cls="2", cond="00003", runners=16,
                 weight_rule="01", symbol="21", start="11:40", fronts=0, **s, **t),
        CardRace(no=5, surface="芝", side="1", distance=1800, cls="2", cond="00003", runners=12,
                 weight_rule="01", start="12:30", fronts=1, **s, **t),
        CardRace(no=6, surface="ダ", side=" ", distance=1400, cls="3", cond="05000", runners=15,
                 start="13:00", fronts=2, **s),
        CardRace(no=7, surface="芝", side="1", distance=2400, cls="3", cond="05000", runners=12,
                 designation="01", start="13:30", fronts=1, **s, **t),
        CardRace(no=8, surface="ダ", side=" ", distance=1800, cls="3", cond="05000", runners=16,
                 start="14:00", fronts=3, **s),
        CardRace(no=9, surface="芝", side="0", distance=2200, cls="3", cond="10000", runners=10,
                 name="紫陽花台特別", designation="02", start="14:35", fronts=1, **s, **t),
        CardRace(no=10, surface="芝", side="1", distance=1600, cls="3", cond="10000", runners=16,
                 name="夕凪カップ", designation="02", start="15:10", fronts=2, **s, **t),
        CardRace(no=11, surface="芝", side="0", distance=3000, cls="3", cond="00004", runners=9,
                 name="天狼ステークス", edition=14, weight_rule="00", start="15:25", fronts=1,
                 **s, **t),
        CardRace(no=12, surface="ダ", side=" ", distance=2000, cls="3", cond="10000", runners=8,
                 start="16:10", fronts=2, **s),
    ]


def sample_card():
    return tokyo_card() + hanshin_card()


def saturday_card():
    """The day before: the same meetings one day earlier, with Saturday's own named races."""
    names = {("04", 9): ("鈴蘭坂特別", 0, " "), ("04", 10): ("青嵐ステークス", 0, " "),
             ("04", 11): ("翡翠カップ", 21, "2"), ("01", 9): ("藤波特別", 0, " "),
             ("01", 10): ("朧月カップ", 0, " "), ("01", 11): ("灯台岬ステークス", 8, " ")}
    card = []
    for race in tokyo_card() + hanshin_card():
        race.nichi = 3
        if (race.course, race.no) in names:
            race.name, race.edition, race.grade = names[(race.course, race.no)]
        card.append(race)
    return card


# The second sample day: the Saturday before, made from its own random start value.
SATURDAY = (datetime.date(2009, 6, 6), "01", 20090606)


# Further courses of a large synthetic day; each repeats the pattern of the first or second course.
EXTRA_COURSES = [("02", 1), ("00", 2), ("07", 1), ("05", 2), ("06", 1), ("03", 2), ("08", 1),
                 ("09", 2)]


def large_card(races, runners):
    """races races over as many courses as needed, runners runners in all (8 to 18 a race)."""
    if races < 1 or races > 12 * (2 + len(EXTRA_COURSES)):
        sys.exit(f"--races must be 1 to {12 * (2 + len(EXTRA_COURSES))}")
    if not 8 * races <= runners <= 18 * races:
        sys.exit(f"--runners must be {8 * races} to {18 * races} for {races} races")
    patterns = [tokyo_card(), hanshin_card()]
    card = []
    for i in range(races):
        course_index, no = divmod(i, 12)
        if course_index < 2:
            race = patterns[course_index][no]
        else:
            code, kai = EXTRA_COURSES[course_index - 2]
            pattern = patterns[course_index % 2][no]
            race = CardRace(**{**pattern.__dict__, "course": code, "kai": kai})
        card.append(CardRace(**race.__dict__))
    # Spread the runner total over the races, keeping each race between 8 and 18.
    total = sum(r.runners for r in card)
    i = 0
    while total != runners:
        race = card[i % races]
        if total < runners and race.runners < 18:
            race.runners += 1
            total += 1
        elif total > runners and race.runners > 8:
            race.runners -= 1
            total -= 1
        i += 1
    for race in card:
        race.fronts = min(race.fronts, race.runners // 3)
    return card


# Special cases the sample day must show, by (course, race, horse number).
SPECIAL = {
    ("04", 3, 5): {"starts": 2},  # only two past races: blocks 3-5 blank
    ("01", 4, 9): {"starts": 3},
    ("04", 4, 2): {"all_jump": True},  # last five races all over hurdles: no running style
    ("04", 4, 6): {"fall": 0},  # fell in its last race
    ("04", 4, 11): {"stop": 1},
    ("01", 6, 2): {"fall": 2},  # a fall on the flat
    ("04", 6, 9): {"scratch": 0},  # scratched from its last race
    ("01", 8, 4): {"scratch": 1},
    ("04", 12, 7): {"exclude": 1},
    ("04", 8, 5): {"local": "10"},  # came from 大井
    ("01", 12, 3): {"local": "19"},  # came from 笠松
    ("01", 2, 7): {"guest": "19"},  # ran once at 笠松
    ("04", 12, 11): {"rest": 210},  # back from a long rest
    ("01", 9, 4): {"rest": 160},
    ("04", 7, 3): {"rest": 120},
}


# ----------------------------------------------------------------------------------------------
# Names (all invented)

NAME_HEADS = ["アル", "ベル", "カル", "ディア", "エル", "フィ", "ガル", "ハル", "イル", "ジェ",
              "キル", "ラヴ", "メル", "ノル", "オル", "パル", "リオ", "セル", "ティア", "ウル",
              "ヴァ", "ゼフ", "ロー", "サン", "マル", "ネロ", "ミラ", "ソル", "レア", "クロ",
              "ブラ", "グラ", "トゥ", "シエ", "フォ", "ヴィ", "ルミ", "カノ", "エス", "アマ",
              "ユノ", "ケア", "モア", "ピエ", "ナギ", "タオ"]
NAME_MIDS = ["ン", "ス", "ラ", "リ", "ロ", "テ", "ヴェ", "ディ", "カ", "ナ", "ミ", "ジ", "ト",
             "ル", "ネ", "ー", "ゼ", "ボ"]
NAME_TAILS = ["ドーネ", "ミラン", "ストラ", "ベーゼ", "カント", "リーヴァ", "ネッサ", "ロンド",
              "グラン", "フィーロ", "ソレム", "タリオ", "ヴァルト", "ジーナ", "アーク", "リッター",
              "マーレ", "ノーヴァ", "ルクス", "ティカ", "セイバー", "ウィンド", "ブレイズ",
              "クレスト", "ハート", "スター", "シップ", "ライト", "オーラ", "ゲート", "ロア",
              "リンク", "ケイン", "サーガ", "フロウ", "ベリー", "ホルン", "ミスト", "パレス",
              "ソナタ", "ドリーム", "ノーツ", "ワルツ", "ピーク"]
FAMILY_NAMES = ["朝倉", "天野", "荒井", "飯塚", "石黒", "今泉", "岩城", "上杉", "内海", "江島",
                "大河内", "小野寺", "梶原", "片桐", "神崎", "北條", "久我", "桑原", "小暮",
                "榊原", "笹森", "志水", "白鳥", "杉浦", "関根", "高城", "滝沢", "塚越", "鳥海",
                "中里", "楢崎", "新美", "沼田", "野々村", "芳賀", "早瀬", "日比野", "深町",
                "藤代", "星川", "真壁", "三雲", "宮坂", "村雨", "望月", "八木沢", "柳瀬", "結城",
                "吉良", "若林", "渡会", "鷲尾", "霧島", "桐生", "有馬野"]
GIVEN_NAMES = ["蒼太", "悠真", "湊", "陽翔", "大和", "颯", "慎吾", "拓海", "航", "隼人", "健吾",
               "誠", "直樹", "亮", "翔", "大輔", "優一", "恭平", "和也", "啓介", "秀明", "雅人",
               "光希", "達郎", "宗一", "圭", "駿", "耕平", "純", "凌"]
PLACE_WORDS = ["青葉沢", "星辰", "雲雀野", "白樺台", "銀杏坂", "朝霧", "月見ヶ丘", "桜川",
               "風早", "鈴懸", "若草", "紅葉谷", "常盤", "千代田原", "深雪"]
SPECIAL_RACES = ["銀嶺特別", "初雁特別", "菜の花台特別", "星見坂特別", "朝凪特別", "碧水特別",
                 "白樺台特別", "青鷺特別", "暁月特別", "千鳥ヶ浜特別", "雪華特別", "若潮特別",
                 "北斗台特別", "柊特別", "瑞雲特別", "鈴蘭台特別", "茜雲特別", "秋霖特別",
                 "桔梗台特別", "翡翠特別", "琥珀特別", "萌黄特別"]
OPEN_RACES = ["黎明ステークス", "凱風ステークス", "彗星ステークス", "瑞穂カップ", "白夜ステークス",
              "疾風ステークス", "銀河カップ", "宵月ステークス"]
GRADED_RACES = {"2": ["蒼天記念", "紫電賞", "東雲カップ", "白鳳記念"],
                "1": ["翠峰杯", "金鵄記念", "天空賞"],
                "0": ["瑠璃光マイル記念", "皐月野賞", "栄光盃"]}
LOCAL_RACES = ["砂塵特別", "宵待草賞", "浜風賞", "稲穂特別", "", "", ""]


class Names:
    """Invented names, none used twice in one day."""

    def __init__(self, rng):
        self.rng = rng
        self.taken = set()

    def horse(self):
        while True:
            name = (self.rng.choice(NAME_HEADS) + self.rng.choice(NAME_MIDS)
                    + self.rng.choice(NAME_TAILS))
            if 5 <= len(name) <= 9 and name not in self.taken:
                self.taken.add(name)
                return name

    def person(self, spaced):
        while True:
            family, given = self.rng.choice(FAMILY_NAMES), self.rng.choice(GIVEN_NAMES)
            name = family + ("　" if spaced else "") + given
            if name not in self.taken:
                self.taken.add(name)
                return family, given, name


def short_person(family, given, nbytes):
    return fit(family + given, nbytes)


# ----------------------------------------------------------------------------------------------
# One runner's career


@dataclass
class PastRace:
    date: datetime.date
    course: str
    kind: str  # flat, jump, local
    surface: str = ""
    distance: int = 0
    side: str = " "
    course_class: str = " "
    direction: str = "0"
    runners: int = 0
    number: int = 0
    finish: int = 0  # 31-35 incident codes
    popularity: int = 0
    cond: str = ""
    grade: str = " "
    weight_rule: str = "03"
    name: str = ""
    weight: int = 0
    body: int = 0
    jockey: str = ""
    time: int = 0  # tenths of a second, 0 = none
    margin: str = "   "
    first: int = 0  # tenths, 0 = none
    last: int = 0
    pace: str = " "
    going: str = "0"
    corners: list = field(default_factory=lambda: ["  "] * 4)
    lane: str = " "
    other: str = ""
    kai: int = 1
    nichi: int = 1
    no: int = 1

    @property
    def started(self):
        return self.finish not in (34, 35)


@dataclass
class Runner:
    race: CardRace
    number: int
    frame: int
    name: str
    sex: str
    age: int
    weight: int
    jockey: str
    jockey_short: str
    sort_figure: int
    coat: str
    birthplace: str
    mark: str
    sire: str
    dam: str
    dam_sire: str
    dam_dam: str
    owner: str
    breeder: str
    trainer: str
    affiliation: str
    ability: float
    past: list  # PastRace, most recent first
    serial: int


def frames(runners):
    """Frame number of each horse number by the usual rule: outer frames take the extra horses."""
    if runners <= 8:
        return list(range(1, runners + 1))
    counts = [1] * 8
    frame = 7
    for _ in range(runners - 8):
        counts[frame] += 1
        frame = frame - 1 if frame > 0 else 7  # a second round starts again from frame 8
    result = []
    for f, c in enumerate(counts, start=1):
        result += [f] * c
    return result


def style_of(values):
    """Running style from the corner-4 positions of the first two counted races (0 = none)."""

    def kind(v):
        return 0 if v <= 2 else 1 if v <= 4 else 2 if v <= 8 else 3

    a, b = values
    if a == 0:
        return ""
    if b == 0:
        return ["逃げ", "先行", "差し", "追込"][kind(a)]
    table = [["逃げ", "逃げ", "先行", "先行"], ["逃げ", "先行", "差し", "差し"],
             ["先行", "差し", "差し", "追込"], ["先行", "差し", "追込", "追込"]]
    return table[kind(a)][kind(b)]


def corner_value(code):
    try:
        v = int(code)
    except ValueError:
        return 0
    if 30 <= v <= 39:
        return 0
    return v - 40 if v >= 40 else v


class DayGenerator:
    def __init__(self, card, rng):
        self.card = card
        self.rng = rng
        self.names = Names(rng)
        self.serial = 0
        self.jockeys = [self.names.person(True) for _ in range(44)]
        self.local_jockeys = [self.names.person(True) for _ in range(10)]
        self.trainers = [self.names.person(False) for _ in range(40)]
        self.sires = [self.names.horse() for _ in range(26)]
        self.dam_sires = [self.names.horse() for _ in range(22)]
        self.opponents = [self.names.horse() for _ in range(160)]
        self.owners = self.make_owners()
        self.breeders = [fit(self.rng.choice(PLACE_WORDS) + w, 20)
                         for w in ["牧場", "ファーム", "牧場", "スタッド"] for _ in range(5)]
        self.breeders = list(dict.fromkeys(self.breeders))

    def make_owners(self):
        owners = []
        for _ in range(24):
            owners.append(self.names.person(True)[2])
        for word in PLACE_WORDS[:8]:
            owners.append(f"（有）{word}ファーム")
        for _ in range(6):
            owners.append(self.names.horse()[:5] + "ホースクラブ")
        return owners

    # --- runners ---------------------------------------------------------------------------

    def race_runners(self, race):
        rng = self.rng
        frame_of = frames(race.runners)
        fronts = set(rng.sample(range(1, race.runners + 1), race.fronts)) if race.fronts else set()
        jockeys = rng.sample(self.jockeys, race.runners)
        runners = []
        for k in range(race.runners):
            number = k + 1
            special = SPECIAL.get((race.course, race.no, number), {})
            runners.append(self.make_runner(race, number, frame_of[k], jockeys[k],
                                            number in fronts, special))
        return runners

    def make_runner(self, race, number, frame, jockey, front, special):
        rng = self.rng
        if race.cls == "1":
            age = 2
        elif race.cls == "2":
            age = 3
        elif race.cls == "8":
            age = rng.choices([3, 4, 5, 6, 7], [1, 4, 3, 2, 1])[0]
        else:
            weights = {"05000": [7, 6, 4, 2, 1, 0], "10000": [3, 7, 5, 3, 2, 0],
                       "16000": [1, 7, 6, 4, 2, 0], "00004": [2, 6, 6, 4, 2, 1]}[race.cond]
            if race.distance >= 3000:
                weights = [0, 5, 6, 4, 2, 1]
            age = rng.choices([3, 4, 5, 6, 7, 8], weights)[0]
        if age == 2:
            sex = rng.choices("01", [11, 9])[0]
        elif age == 3:
            sex = rng.choices("012", [10, 8, 1])[0]
        else:
            sex = rng.choices("012", [11, 6, 3])[0]
        east = race.course in EAST
        affiliation = rng.choices(["51", "50"], [3, 1] if east else [1, 4])[0]
        ability = rng.random()
        family, given, jockey_name = jockey
        self.serial += 1
        past = self.career(race, age, sex, affiliation, ability, front, special)
        foreign = rng.random() < 0.08
        return Runner(
            race=race, number=number, frame=frame, name=self.names.horse(), sex=sex, age=age,
            weight=self.weight_today(race, age, sex, ability, jockey_name),
            jockey=jockey_name, jockey_short=short_person(family, given, 8),
            sort_figure=int(45 + ability * 55 + rng.randint(-6, 6)),
            coat=rng.choices(["03", "04", "01", "05", "07", "02", "06", "11"],
                             [30, 18, 20, 8, 6, 4, 2, 1])[0],
            birthplace="073" if foreign else rng.choice(
                ["003", "005", "006", "007", "004", "001", "008", "010", "044", "016", "002",
                 "040", "096"]),
            mark="06" if foreign else ("05" if "local" in special else rng.choices(
                ["00", "04", "01", "03"], [20, 2, 1, 1])[0]),
            sire=rng.choice(self.sires), dam=self.names.horse(),
            dam_sire=rng.choice(self.dam_sires), dam_dam=self.names.horse(),
            owner=rng.choice(self.owners), breeder=rng.choice(self.breeders),
            trainer=short_person(*rng.choice(self.trainers)[:2], 8), affiliation=affiliation,
            ability=ability, past=past, serial=self.serial)

    def weight_today(self, race, age, sex, ability, jockey):
        filly = 20 if sex == "1" else 0
        if race.cls == "1":
            w = 540
        elif race.cls == "2":
            w = 560 - filly
        elif race.cls == "8":
            w = (560 if age == 3 else 580) - filly
        elif race.weight_rule == "02":
            w = int(520 + ability * 60) // 10 * 10
        elif race.weight_rule == "00":
            w = min(580, 550 + int(ability * 4) * 10 - filly // 2)
        elif race.cond == "00004":
            w = (540 if age == 3 else 580) - filly
        else:
            w = (540 if age == 3 else 570) - filly
        return max(520, min(580, w))

    # --- past races ------------------------------------------------------------------------

    def career(self, race, age, sex, affiliation, ability, front, special):
        rng = self.rng
        if race.cond == "00001":
            return []
        wins = {"00003": 0, "05000": 1, "10000": 2, "16000": 3}.get(race.cond)
        if wins is None:
            wins = rng.randint(5, 9) if race.grade == "0" else rng.randint(4, 7)
        jump = race.surface == "障"
        if jump:
            wins = rng.choices([0, 1, 2], [5, 4, 1])[0]
        if age == 3 and race.cond == "00004":
            wins = 4
        if "local" in special:
            wins = 0  # its JRA class comes from what it earned on the local tracks
        starts = special.get("starts")
        if starts is None:
            if race.cls == "2":
                starts = rng.choices(range(1, 10), [3, 5, 6, 6, 5, 4, 3, 2, 1])[0]
            elif age == 3:
                starts = rng.randint(wins + 1, wins + 4)
            else:
                starts = rng.randint(wins + 4, min(42, wins + 6 + (age - 3) * 7))
        jumps = 0
        if jump:
            jumps = 5 if special.get("all_jump") else rng.choices(range(0, 6), [2, 3, 3, 2, 1, 1])[0]
            if front:
                jumps = min(jumps, 3)
            for key in ("fall", "stop"):
                if key in special:  # the incident happened over hurdles
                    jumps = max(jumps, special[key] + 1)
            starts = max(starts, jumps + rng.randint(3, 10))
        local_from = None
        if "local" in special:
            local_from = rng.randint(1, 3)  # JRA races since the transfer
            starts = max(starts, local_from + 4)
        birth = DAY.year - age
        debut = datetime.date(birth + 2, 6, 10)
        rests = special.get("rest")
        dates = None
        while dates is None:
            for _attempt in range(20):
                dates = self.race_dates(starts, debut, rests, local_from)
                if dates is not None:
                    break
            starts -= 1
        kinds = []
        for i in range(len(dates)):
            if local_from is not None and i >= local_from:
                kinds.append("local")
            elif i < jumps:
                kinds.append("jump")
            else:
                kinds.append("flat")
        if "guest" in special and len(kinds) > 1:
            kinds[1] = "local"
            dates[1] = self.weekday_before(dates[0] - datetime.timedelta(days=10))
            if len(dates) > 2 and dates[2] >= dates[1]:
                dates = dates[:2]
                kinds = kinds[:2]
        races = [PastRace(date=d, course="", kind=k) for d, k in zip(dates, kinds)]
        self.fill_career(races, race, age, sex, affiliation, ability, wins, front, special)
        self.settle_style(races, front)
        return races

    def weekday_before(self, d):
        while d.weekday() >= 5:
            d -= datetime.timedelta(days=1)
        return d

    def race_dates(self, starts, debut, rest, local_from):
        """Dates of the past races, most recent first, or None when they do not fit the career."""
        rng = self.rng
        dates = []
        d = DAY
        for i in range(starts):
            if i == 0 and rest:
                gap = rest
            else:
                gap = rng.choices([7, 14, 21, 28, 35, 49, 63, 0],
                                  [2, 24, 20, 18, 10, 8, 6, 10])[0]
                if gap == 0:
                    gap = rng.randint(95, 300)  # a long rest
            d = d - datetime.timedelta(days=gap)
            if local_from is not None and i >= local_from:
                pass  # local tracks race on weekdays too
            else:
                while d.weekday() < 5:  # JRA races on Saturdays and Sundays
                    d -= datetime.timedelta(days=1)
                if rng.random() < 0.4 and d.weekday() == 6:
                    d -= datetime.timedelta(days=1)
            if d < debut:
                return None
            dates.append(d)
        return dates

    def pick_course(self, p, affiliation):
        rng = self.rng
        if p.kind == "local":
            return None
        running = MONTH_COURSES[p.date.month]
        home = EAST if affiliation == "51" else WEST
        near = [c for c in running if c in home]
        if p.kind == "jump":
            near = [c for c in near if COURSES[c].jump] or [c for c in running if COURSES[c].jump]
            return rng.choice(near or ["05"])
        return rng.choice(near if near and rng.random() < 0.85 else running)

    def fill_career(self, races, today, age, sex, affiliation, ability, wins, front, special):
        rng = self.rng
        birth = DAY.year - age
        local_course = special.get("local") or special.get("guest") or rng.choice(
            LOCAL_EAST if affiliation == "51" else LOCAL_WEST)
        pref_surface = today.surface if today.surface != "障" else rng.choice("芝ダ")
        pref_distance = today.distance if today.surface != "障" else rng.choice([1800, 2000, 2400])
        regular = rng.choice(self.jockeys)
        base_body = rng.randint(420, 530) - (15 if sex == "1" else 0)
        # 0 front, 1 forward, 2 middle, 3 rear
        tendency = 0 if front else rng.choices([1, 2, 3], [4, 4, 3])[0]
        # Incidents, by index into races (most recent first).
        incident = {}
        for key, code in (("scratch", 34), ("exclude", 35), ("fall", 31), ("stop", 33)):
            if key in special and special[key] < len(races):
                incident[special[key]] = code
        for i, p in enumerate(races):
            if i in incident:
                continue
            r = rng.random()
            if r < 0.012:
                incident[i] = 34
            elif p.kind == "jump" and r < 0.07:
                incident[i] = rng.choice([31, 31, 33])
        # Wins: JRA flat races, chosen so the class of today's race follows.
        eligible = [i for i, p in enumerate(races) if p.kind == "flat" and i not in incident]
        if today.surface == "障":
            wins = min(wins, len(eligible))
        if wins > len(eligible):
            raise RuntimeError(f"{wins} wins do not fit {len(eligible)} races")
        win_at = set(rng.sample(eligible, min(wins, len(eligible))))
        won = 0
        jra_starts = 0
        for i in range(len(races) - 1, -1, -1):  # oldest first
            p = races[i]
            p.course = local_course if p.kind == "local" else self.pick_course(p, affiliation)
            course = COURSES[p.course]
            p.direction = course.direction
            # surface and distance
            if p.kind == "jump":
                p.surface = "障"
                p.distance = rng.choice(course.jump)
            elif p.kind == "local":
                p.surface = "ダ"
            else:
                p.surface = pref_surface if rng.random() < 0.82 else ("ダ" if pref_surface == "芝"
                                                                      else "芝")
            if p.kind != "jump":
                options = ([(d, s) for d, s in course.turf] if p.surface == "芝"
                           else [(d, " ") for d in course.dirt])
                if not options:
                    p.surface = "ダ"
                    options = [(d, " ") for d in course.dirt]
                weights = [math.exp(-abs(d - pref_distance) / 250) for d, _ in options]
                p.distance, p.side = rng.choices(options, weights)[0]
            if p.surface == "芝":
                p.course_class = rng.choice("0012")
                if p.course == "07" and p.distance == 1000:
                    p.direction = "2"  # the straight course
            # class of the race
            if p.kind == "local":
                p.cond = rng.choice(["00021", "00022", "00031", "00032", "00011", "00003"])
                p.name = rng.choice(LOCAL_RACES)
                p.weight_rule = rng.choice(["00", "03"])
            elif p.kind == "jump":
                p.cond = "00003"
                p.weight_rule = "03"
            else:
                if won == 0:
                    p.cond = ("00001" if jra_starts == 0 and p.date < datetime.date(birth + 3, 3, 1)
                              else "00003")
                elif won >= 4:
                    p.cond = "00004"
                else:
                    p.cond = CLASS_CONDITION[won]
                if "local" in special:
                    p.cond = today.cond
                jra_starts += 1
                young = p.date < datetime.date(birth + 3, 6, 1)
                if p.cond in ("00001", "00003"):
                    p.weight_rule = "01" if young else "03"
                elif p.cond == "00004":
                    p.grade = rng.choices([" ", "2", "1", "0"],
                                          [5, 3, 2, 2 if today.grade == "0" else 0])[0]
                    if p.grade == " ":
                        p.name = rng.choice(OPEN_RACES)
                        p.weight_rule = rng.choice(["00", "02", "00"])
                    else:
                        p.name = rng.choice(GRADED_RACES[p.grade])
                        p.weight_rule = "03" if p.grade == "0" else rng.choice(["00", "02", "03"])
                else:
                    if rng.random() < 0.35:
                        p.name = rng.choice(SPECIAL_RACES)
                    p.weight_rule = rng.choices(["03", "02", "00", "01"],
                                                [6, 2, 1, 2 if young else 0])[0]
            # field and result
            p.runners = (rng.randint(8, 12) if p.kind == "local"
                         else rng.randint(8, 14) if p.kind == "jump" else rng.randint(8, 18))
            p.number = rng.randint(1, p.runners)
            if i in incident:
                p.finish = incident[i]
            elif i in win_at:
                p.finish = 1
            elif p.kind == "local":
                p.finish = max(1, min(p.runners, int(1 + (1 - ability) * p.runners * rng.random())))
            else:
                spread = 0.1 + 0.7 * (1 - ability) + rng.uniform(-0.2, 0.25)
                p.finish = max(2, min(p.runners, round(2 + spread * (p.runners - 2))))
            if p.kind == "flat" and p.finish == 1:
                won += 1
            if p.finish in (34, 35):
                p.popularity = p.finish
            else:
                guess = (p.finish if p.finish < 30 else rng.randint(1, p.runners))
                p.popularity = max(1, min(p.runners, guess + rng.randint(-3, 4)))
            self.race_figures(p, sex, age, birth, ability, tendency, regular, base_body)
        return races

    def race_figures(self, p, sex, age, birth, ability, tendency, regular, base_body):
        rng = self.rng
        filly = 20 if sex == "1" else 0
        years = p.date.year - birth
        # weight carried
        if p.kind == "jump":
            p.weight = 600 - filly
        elif p.kind == "local":
            p.weight = rng.choice([540, 550, 560, 570])
        elif p.weight_rule == "02":
            p.weight = rng.randint(50, 58) * 10 + rng.choice([0, 0, 5])
        elif p.weight_rule == "00":
            p.weight = rng.randint(54, 58) * 10 - filly // 2
        elif years <= 2:
            p.weight = 540
        elif p.weight_rule == "01":
            p.weight = 560 - filly
        else:
            p.weight = (540 if years == 3 else 570) - filly
        jockey = (rng.choice(self.local_jockeys) if p.kind == "local"
                  else regular if rng.random() < 0.5 else rng.choice(self.jockeys))
        p.jockey = short_person(jockey[0], jockey[1], 8)
        p.body = base_body + rng.randint(-8, 8) - max(0, 3 - years) * 6
        p.going = rng.choices("0123", [14, 3, 2, 1])[0]
        p.kai = min(5, (p.date.month + 1) // 2 + rng.randint(0, 1))
        p.nichi = rng.randint(1, 8)
        p.no = {"00001": 5, "00003": 2, "05000": 7, "10000": 9, "16000": 10, "00004": 11}.get(
            p.cond, 4) + rng.randint(-1, 1)
        p.other = rng.choice(self.opponents)
        # times
        d = p.distance
        if p.surface == "障":
            winner = d * 0.0668
        else:
            winner = d * 0.0575 + (d / 1000) ** 2 * 0.8 + (d / 1000) ** 3 * 0.2
            if p.surface == "ダ":
                winner = winner * 1.03 + 0.5
        winner += {"0": 0.0, "1": 0.4, "2": 0.9, "3": 1.6}[p.going] + rng.uniform(-0.8, 0.8)
        winner_tenths = round(winner * 10)
        if p.kind == "local":
            lane = " "
        else:
            lane = rng.choices("01234", [2, 4, 4, 3, 1])[0]
        if p.finish == 1:
            behind = 0
            p.margin = f"{rng.choice([1, 1, 2, 2, 3, 4, 5, 8]):03d}"
        elif p.finish < 30:
            behind = max(1, round((p.finish - 1) * rng.uniform(1.2, 3.0)))
            p.margin = f"{min(behind, 99):03d}" if behind < 80 else "998"
        else:
            behind = 0
        if p.kind == "local" and p.finish < 30:
            p.margin = "998"  # the local results carry no margin we can use
        if p.started and p.finish < 30:
            p.time = winner_tenths + behind
            p.lane = lane
        # early and late speed; none for hurdle and local races
        if p.kind == "flat":
            norm = (338 if p.surface == "芝" else 343) + min(d - 1000, 1000) // 100 * 3
            first = norm + rng.randint(-12, 12)
            p.first = first
            p.pace = "0" if first < norm - 5 else "2" if first > norm + 5 else "1"
        if p.started and p.finish < 30:
            base = 345 if p.surface == "芝" else 375 if p.surface == "ダ" else 395
            p.last = base + rng.randint(-15, 15) + p.finish * 2
            if p.kind != "flat":
                p.last += 5
        if not p.started:
            p.body = 0
            p.first = 0
        # corners
        two_corners = p.distance <= 1600 and p.surface != "障"
        real = [c for c in range(4) if not (two_corners and c < 2)]
        pos4 = self.corner_position(tendency, p.runners)
        for c in range(4):
            if c not in real:
                p.corners[c] = "00" if p.kind != "local" and rng.random() < 0.6 else "  "
        if p.started:
            pos = pos4
            for c in reversed(real):
                v = max(1, min(p.runners, pos))
                code = v + 40 if rng.random() < 0.05 else v
                p.corners[c] = f"{code:02d}"
                pos = v + rng.randint(-2, 2)
            if p.finish in (31, 33):
                at = rng.choice(real)
                for c in real:
                    if c == at:
                        p.corners[c] = str(p.finish)
                    elif c > at:
                        p.corners[c] = "  "
        else:
            for c in real:
                p.corners[c] = "  "

    def corner_position(self, tendency, runners):
        rng = self.rng
        lo, hi = {0: (1, 2), 1: (3, 5), 2: (5, 9), 3: (9, 16)}[tendency]
        hi = min(hi, runners)
        lo = min(lo, hi)
        return rng.randint(lo, hi)

    def settle_style(self, races, front):
        """Make the first two counted races give 逃げ exactly when the runner is a front-runner."""
        rng = self.rng
        counted = [p for p in races[:5] if p.kind == "flat" and p.finish > 0 and p.course in EAST | WEST]
        valued = [p for p in counted if corner_value(p.corners[3]) > 0][:2]
        if not valued:
            return
        if front:
            for p in valued:
                self.set_corner4(p, rng.choice([1, 1, 2]))
        values = [corner_value(p.corners[3]) for p in valued] + [0]
        if not front and style_of(values[:2]) == "逃げ":
            for p in valued:
                self.set_corner4(p, rng.randint(3, max(3, min(8, p.runners))))
        values = [corner_value(p.corners[3]) for p in valued] + [0]
        assert (style_of(values[:2]) == "逃げ") == front

    def set_corner4(self, p, pos):
        pos = min(pos, p.runners)
        circled = int(p.corners[3]) >= 40
        p.corners[3] = f"{pos + 40 if circled else pos:02d}"
        c3 = corner_value(p.corners[2]) if p.corners[2].strip() else 0
        if c3 and c3 != pos:
            near = max(1, min(p.runners, pos + self.rng.randint(-1, 1)))
            p.corners[2] = f"{near:02d}"


# ----------------------------------------------------------------------------------------------
# Record lines


def den1_line(race):
    r = Record(DEN1_LEN)
    r.put(1, 22, race.key())
    r.put(23, 2, "00")
    r.put(25, 1, "1" if race.surface == "障" else "0")
    r.num(26, 3, race.edition)
    r.put(29, 30, race.name)
    r.put(73, 1, race.grade)
    r.put(74, 2, race.weight_rule)
    r.put(94, 2, race.symbol)
    r.put(96, 2, race.designation)
    r.put(98, 1, race.cls)
    r.put(100, 5, race.cond)
    r.put(105, 1, "0" if race.surface == "ダ" else "1")
    r.put(106, 1, race.direction)
    r.put(107, 1, race.side)
    r.put(108, 1, race.course_class if race.surface != "ダ" else " ")
    r.num(109, 4, race.distance)
    # Prize money of places 1-5 in units of 10,000 yen: carried but not read.
    first = FIRST_PRIZE.get(race.cond, 5000000)
    if race.grade in GRADE_PRIZE:
        first = GRADE_PRIZE[race.grade]
    if race.name and race.cond != "00004":
        first += 1500000
    for place in range(1, 6):
        r.num(113 + 8 * (place - 1), 8, int(first * PLACE_SHARE[place]) // 10000)
    r.put(332, 5, race.start)
    r.num(337, 2, race.runners)
    r.put(358, 1, race.jpn)
    return r.data()


def den2_line(runner):
    race = runner.race
    r = Record(DEN2_LEN)
    r.put(1, 22, race.key())
    r.put(23, 1, str(runner.frame))
    r.num(24, 2, runner.number)
    r.put(26, 7, f"{DAY.year - runner.age}{runner.serial:03d}"[-7:])
    r.put(33, 18, runner.name)
    r.put(65, 1, runner.sex)
    r.num(66, 2, runner.age)
    r.num(149, 3, runner.weight)
    r.put(157, 12, runner.jockey)
    r.put(189, 8, runner.jockey_short)
    r.num(706, 3, runner.sort_figure)
    return r.data()


def stat_groups(past):
    """The 36 count groups of the horse line from the whole career."""
    groups = [[0, 0, 0, 0] for _ in range(36)]

    def add(g, finish):
        groups[g][min(finish, 4) - 1 if finish < 30 else 3] += 1

    bands = [1000, 1200, 1400, 1600, 1800, 2000, 2200]
    for p in past:
        if not p.started:
            continue
        add(0, p.finish)
        if p.surface == "障":
            add(7, p.finish)
            continue
        turf = p.surface == "芝"
        if p.direction == "2":
            add(6, p.finish)
        else:
            add((2 if turf else 4) + (1 if p.direction == "1" else 0), p.finish)
        add((8 if turf else 12) + int(p.going), p.finish)
        band = next((i for i, b in enumerate(bands) if p.distance <= b), 7)
        add((20 if turf else 28) + band, p.finish)
        if p.finish in (1, 2):
            v = corner_value(p.corners[3])
            style = 0 if v == 1 else 1 if v <= 4 else 2 if v <= 9 else 3
            groups[1][style] += 1
    return groups


def prizes(past):
    main = total = 0
    for p in past:
        if p.finish > 5:
            continue
        if p.kind == "local":
            first = 1200000
        elif p.kind == "jump":
            first = 7200000
        else:
            first = GRADE_PRIZE.get(p.grade, FIRST_PRIZE.get(p.cond, 5000000))
        money = int(first * PLACE_SHARE[p.finish])
        total += money
        if p.finish == 1 and p.kind != "local":
            main += money
    extra = total // 40 // 1000 * 1000  # allowances beside the place money
    return main, total, extra


def uma_line(runner, block=None):
    """block(p) gives the 590 bytes of one past race; a caller that writes the same race into many
    horse lines can hand in a cached version."""
    r = Record(UMA_LEN)
    r.put(1, 7, f"{DAY.year - runner.age}{runner.serial:03d}"[-7:])
    r.put(8, 30, runner.name)
    r.put(86, 2, runner.coat)
    r.put(90, 3, runner.birthplace)
    r.put(93, 2, runner.mark)
    r.put(105, 34, runner.sire)
    r.put(146, 34, runner.dam)
    r.put(187, 34, runner.dam_sire)
    r.put(228, 34, runner.dam_dam)
    r.put(344, 40, runner.owner)
    r.put(464, 20, runner.breeder)
    r.put(526, 8, runner.trainer)
    r.put(534, 2, runner.affiliation)
    main, total, extra = prizes(runner.past)
    r.num(570, 10, main)
    r.num(580, 10, total)
    r.num(610, 10, extra)
    groups = stat_groups(runner.past)
    career = groups[0]
    for i, count in enumerate(career):
        r.num(633 + 3 * i, 3, count)
    # The 144 two-digit counts in one field: the season generator writes many thousand lines.
    r.put(657, 288, "".join(f"{min(count, 99):02d}" for counts in groups for count in counts))
    for k, p in enumerate(runner.past[:5]):
        r.put(PAST_POS + PAST_LEN * k, PAST_LEN, (block or past_block)(p))
    return r.data()


def past_block(p):
    r = Record(PAST_POS - 1 + PAST_LEN)
    put_past(r, PAST_POS, p)
    return r.data()[PAST_POS - 1 :]


def put_past(r, base, p):
    def at(pos, length, value, **kw):
        r.put(base + pos - PAST_POS, length, value, **kw)

    def tenths3(v):
        return f"{v:03d}" if v else "   "

    at(1065, 2, p.course)
    at(1067, 10, f"{p.date.year:04d}{p.kai:02d}{p.nichi:02d}{p.no:02d}")
    at(1077, 8, date_text(p.date))
    at(1090, 1, "1" if p.surface == "障" else "0")
    at(1124, 14, fit(p.name, 14))
    at(1138, 1, p.grade)
    at(1139, 2, p.weight_rule)
    at(1165, 5, p.cond)
    at(1180, 1, "0" if p.surface == "ダ" else "1")
    at(1181, 1, p.direction)
    at(1182, 1, p.side)
    at(1183, 1, p.course_class)
    at(1184, 4, f"{p.distance:04d}")
    at(1188, 2, f"{p.runners:02d}")
    at(1192, 1, p.pace)
    at(1194, 1, p.going)
    at(1217, 2, f"{p.number:02d}")
    at(1307, 3, f"{p.weight:03d}")
    at(1310, 3, f"{p.body:03d}" if p.body else "   ")
    at(1356, 8, p.jockey)
    at(1424, 2, f"{p.popularity:02d}")
    at(1431, 2, f"{p.finish:02d}")
    if p.time:
        minutes, rest = divmod(p.time, 600)
        at(1439, 4, f"{minutes}{rest // 10:02d}{rest % 10}")
    at(1446, 3, p.margin)
    at(1449, 3, tenths3(p.first))
    at(1452, 3, tenths3(p.last))
    for c in range(4):
        at(1455 + 2 * c, 2, p.corners[c])
    at(1463, 1, p.lane)
    at(1581, 30, p.other)


def odds_lines(card, runners_by_race, rng):
    lines = []
    tie_race, star_race, dash_race = 2, 7, 15  # a race with tied odds, one with "*", one with "-"
    for index, (race, runners) in enumerate(zip(card, runners_by_race)):
        r = Record(ODS_LEN)
        r.put(1, 22, race.key())
        r.put(23, 12, "200906051800")  # when the forecast was made
        strength = [ru.ability * 3 + rng.gauss(0, 0.8) for ru in runners]
        weights = [math.exp(s) for s in strength]
        total = sum(weights)
        odds = [max(11, min(9999, round(0.8 * total / w * 10))) for w in weights]
        if index == tie_race % len(card):
            ranked = sorted(range(len(odds)), key=lambda i: odds[i])
            odds[ranked[1]] = odds[ranked[0]]  # two favourites at the same odds
        texts = [f"{o:05d}" for o in odds]
        if len(card) > star_race and index == star_race:
            texts[len(texts) // 2] = "  *  "
        if len(card) > dash_race and index == dash_race:
            texts[-1] = "  -  "
        for h, text in enumerate(texts, start=1):
            r.put(162 + 5 * (h - 1), 5, text)
        lines.append(r.data())
    return lines


def ods2_lines(card, runners_by_race, rng):
    """Place odds, a file the program deletes on import; its layout is of no concern."""
    lines = []
    for race, runners in zip(card, runners_by_race):
        r = Record(ODS_LEN)
        r.put(1, 22, race.key())
        for h, ru in enumerate(runners, start=1):
            low = max(10, round((1.2 + (1 - ru.ability) * 12) * 10))
            r.put(162 + 10 * (h - 1), 10, f"{low:05d}{low + rng.randint(3, 40):05d}")
        lines.append(r.data())
    return lines


# ----------------------------------------------------------------------------------------------
# md3 files


def to_md3(kind, md2, rng):
    """The md3 line that the concatenation table turns back into md2; dropped bytes get filler."""
    ranges = MD3_RANGES[kind]
    out = bytearray(b" " * MD3_LEN[kind])
    # Bytes the conversion drops: digits, like the figures the newer files carry there.
    for i in range(len(out)):
        out[i] = ord(str(rng.randint(0, 9)))
    offset = 0
    for first, last in ranges:
        if first == 0:
            if md2[offset : offset + 1] != b" ":
                raise ValueError("the odds line must hold a blank where md3 has none")
            offset += 1
            continue
        length = last - first + 1
        out[first - 1 : last] = md2[offset : offset + length]
        offset += length
    if offset != len(md2):
        raise ValueError(f"{kind}: md2 line of {len(md2)} bytes, table covers {offset}")
    return bytes(out)


def from_md3(kind, md3):
    parts = []
    for first, last in MD3_RANGES[kind]:
        parts.append(b" " if first == 0 else md3[first - 1 : last])
    return b"".join(parts)


# ----------------------------------------------------------------------------------------------
# Output


def write_lines(path, lines):
    with open(path, "wb") as f:
        for line in lines:
            f.write(line + b"\r\n")
    os.chmod(path, 0o644)
    os.utime(path, (ENTRY_TIME, ENTRY_TIME))


def build_day(card, random_start=RANDOM_START):
    rng = random.Random(random_start)
    gen = DayGenerator(card, rng)
    runners_by_race = [gen.race_runners(race) for race in card]
    runners = [ru for rs in runners_by_race for ru in rs]
    files = {
        "mol_den1.md2": [den1_line(race) for race in card],
        "mol_den2.md2": [den2_line(ru) for ru in runners],
        "mol_uma.md2": [uma_line(ru) for ru in runners],
        "mol_ods.md2": odds_lines(card, runners_by_race, rng),
    }
    return files, runners_by_race, rng


def add_md3(files, card, runners_by_race, rng):
    for kind in ("den1", "den2", "ods"):
        md3 = [to_md3(kind, line, rng) for line in files[f"mol_{kind}.md2"]]
        assert [from_md3(kind, line) for line in md3] == files[f"mol_{kind}.md2"]
        files[f"mol_{kind}.md3"] = md3
    files["mol_uma.md3"] = list(files["mol_uma.md2"])
    files["mol_ods2.md3"] = ods2_lines(card, runners_by_race, rng)


ARCHIVES = {
    "hb090607.lzh": ["mol_den1.md2", "mol_den2.md2", "mol_uma.md2"],
    "j090607.lzh": ["mol_ods.md2"],
    "md3_hb090607.lzh": ["mol_den1.md3", "mol_den2.md3", "mol_uma.md3"],
    "md3_jb090607.lzh": ["mol_ods.md3", "mol_ods2.md3"],
}
# The Saturday comes in the md2 layout only.
SATURDAY_ARCHIVES = {
    "hb090606.lzh": ["mol_den1.md2", "mol_den2.md2", "mol_uma.md2"],
    "j090606.lzh": ["mol_ods.md2"],
}


def make_archives(folder, out, archives=ARCHIVES):
    if shutil.which("lha") is None:
        sys.exit("lha not found: install Debian's jlha-utils (apt-get install jlha-utils)")
    for archive, entries in archives.items():
        target = out / archive
        if target.exists():
            target.unlink()
        # Run inside the folder so the entries carry plain names; c = new archive, q = quiet,
        # 2 = header level 2 (UTC time stamps, the same in every time zone), o5 = lh5.
        subprocess.run(["lha", "cq2o5", str(target.resolve()), *entries], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        os.chmod(target, 0o644)


def main():
    repo = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description="Writes the sample race day or a large one.")
    parser.add_argument("--out", type=Path, help="output folder (default: data/sample)")
    parser.add_argument("--races", type=int, help="large day: number of races (md2 files only)")
    parser.add_argument("--runners", type=int, help="large day: number of runners in all")
    parser.add_argument("--keep-files", action="store_true",
                        help="sample day: leave the loose md2/md3 files in the output folder")
    args = parser.parse_args()

    if (args.races is None) != (args.runners is None):
        parser.error("--races and --runners go together")
    if args.races is not None:
        if args.out is None:
            parser.error("a large day needs --out")
        card = large_card(args.races, args.runners)
        files, _, _ = build_day(card)
        args.out.mkdir(parents=True, exist_ok=True)
        for name, lines in files.items():
            write_lines(args.out / name, lines)
        print(f"{len(card)} races, {args.runners} runners written to {args.out}")
        return

    out = args.out or repo / "data" / "sample"
    out.mkdir(parents=True, exist_ok=True)
    card = sample_card()
    files, runners_by_race, rng = build_day(card)
    add_md3(files, card, runners_by_race, rng)
    work = Path(tempfile.mkdtemp(prefix="sample-", dir=out))
    try:
        for name, lines in files.items():
            write_lines(work / name, lines)
        make_archives(work, out)
        if args.keep_files:
            for name in files:
                shutil.copy2(work / name, out / name)
    finally:
        shutil.rmtree(work)
    print(f"{len(card)} races, {sum(len(r) for r in runners_by_race)} runners: "
          + ", ".join(ARCHIVES) + f" in {out}")
    make_saturday(out, args.keep_files)


def make_saturday(out, keep_files):
    """The second day. The record writers read the day from DAY and DAY_OF_WEEK_CODE, so they are
    switched for this day only and put back afterwards."""
    global DAY, DAY_OF_WEEK_CODE
    sunday = (DAY, DAY_OF_WEEK_CODE)
    DAY, DAY_OF_WEEK_CODE, random_start = SATURDAY
    try:
        card = saturday_card()
        files, runners_by_race, _ = build_day(card, random_start)
        work = Path(tempfile.mkdtemp(prefix="sample-", dir=out))
        try:
            for name, lines in files.items():
                write_lines(work / name, lines)
            make_archives(work, out, SATURDAY_ARCHIVES)
            if keep_files:
                keep = out / "saturday"
                keep.mkdir(exist_ok=True)
                for name in files:
                    shutil.copy2(work / name, keep / name)
        finally:
            shutil.rmtree(work)
    finally:
        DAY, DAY_OF_WEEK_CODE = sunday
    print(f"{len(card)} races, {sum(len(r) for r in runners_by_race)} runners: "
          + ", ".join(SATURDAY_ARCHIVES) + f" in {out}")


if __name__ == "__main__":
    main()
