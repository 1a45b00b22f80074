#include "core/results/results_db.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/analysis/course_stats.h"
#include "core/card/race_analysis.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/results/results_store.h"
#include "core/results/sqlite.h"
#include "core/text/codes.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;
using sqlite::Database;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

constexpr char kSqliteMagic[] = "SQLite format 3";  // and its terminating zero: 16 bytes

// Version 1: the days, races, runners with their analysis and results, and the past-race blocks.
constexpr const char* kSchemaV1 = R"(
CREATE TABLE day(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, date INTEGER NOT NULL,
  fingerprint TEXT NOT NULL);
CREATE TABLE horse(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE race(id INTEGER PRIMARY KEY, day INTEGER NOT NULL REFERENCES day(id) ON DELETE CASCADE,
  date INTEGER NOT NULL, course TEXT NOT NULL, number INTEGER NOT NULL, surface INTEGER NOT NULL,
  distance INTEGER NOT NULL, class TEXT NOT NULL, marks INTEGER NOT NULL, tickets TEXT NOT NULL);
CREATE INDEX race_day ON race(day);
CREATE INDEX race_run ON race(date, course, number);
CREATE TABLE runner(race INTEGER NOT NULL REFERENCES race(id) ON DELETE CASCADE,
  number INTEGER NOT NULL, horse INTEGER NOT NULL, style TEXT NOT NULL, change TEXT NOT NULL,
  type TEXT NOT NULL, win_point REAL NOT NULL, return_point REAL NOT NULL, popularity INTEGER NOT NULL,
  odds INTEGER, mark INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0,
  finish INTEGER NOT NULL DEFAULT 0, won INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(race, number)) WITHOUT ROWID;
CREATE INDEX runner_horse ON runner(horse);
CREATE TABLE block(horse INTEGER NOT NULL, date INTEGER NOT NULL, course TEXT NOT NULL,
  day INTEGER NOT NULL REFERENCES day(id) ON DELETE CASCADE, distance INTEGER NOT NULL,
  surface INTEGER NOT NULL, finish INTEGER NOT NULL, other INTEGER,
  PRIMARY KEY(horse, date, course, day)) WITHOUT ROWID;
CREATE INDEX block_day ON block(day);
)";

// Version 2: each race keeps what later days said against each other about its runs, and a
// packed summary of its runners (dropped again by version 3).
constexpr const char* kStepV2 =
    "ALTER TABLE race ADD COLUMN problems TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE race ADD COLUMN summary BLOB NOT NULL DEFAULT x'';";

// Version 3: each runner's facts once, in its row: the race's going (from the later records) and
// field size, the runner's frame, jockey and trainer, and whether its finish comes from its own
// later record; the view every count of the runs reads (races first: CROSS JOIN keeps SQLite from
// walking the runners by the horse index, a read of every row in random order). The days are taken in again
// from the library (what the new columns hold is not in the old rows), so the step empties the tables.
constexpr const char* kStepV3 = R"(
DELETE FROM day;
DELETE FROM horse;
ALTER TABLE race DROP COLUMN summary;
ALTER TABLE race ADD COLUMN going INTEGER;
ALTER TABLE race ADD COLUMN runners INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runner ADD COLUMN frame INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runner ADD COLUMN jockey TEXT NOT NULL DEFAULT '';
ALTER TABLE runner ADD COLUMN trainer TEXT NOT NULL DEFAULT '';
ALTER TABLE runner ADD COLUMN own INTEGER NOT NULL DEFAULT 0;
ALTER TABLE block ADD COLUMN going INTEGER;
CREATE VIEW run AS
SELECT ra.id AS race, ra.date, ra.course, ra.number AS race_number, ra.surface, ra.distance,
  ra.class, ra.going, ra.runners, r.number AS horse, r.frame, r.style, r.change, r.type, r.mark,
  r.popularity, r.odds, r.jockey, r.trainer, r.state, r.finish,
  (r.state <> 0 AND NOT (r.state = 2 AND r.finish IN (34, 35))) AS counted,
  (r.state = 0) AS unknown,
  r.won,
  r.own AS placed,
  (r.own AND r.finish = 1) AS top1,
  (r.own AND r.finish BETWEEN 1 AND 2) AS top2,
  (r.own AND r.finish BETWEEN 1 AND 3) AS top3,
  (coalesce(r.odds, 0) > 0) AS staked,
  CASE WHEN r.won AND coalesce(r.odds, 0) > 0 THEN r.odds * 10 ELSE 0 END AS paid
FROM race ra CROSS JOIN runner r ON r.race = ra.id;
)";

void SetVersion(Database& db, int version) {
    // PRAGMA takes no parameters; the number is the program's own.
    db.Exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
}

std::string NotOursMessage(const fs::path& file) {
    return "成績データベース " + file.string() +
           " は成績データベースではありません。ファイルはそのままにしてあります。"
           "作り直すには「results rebuild --force」を実行してください。";
}

std::string NewerMessage(const fs::path& file) {
    return "成績データベース " + file.string() +
           " は新しい版のプログラムで作られています。この版では読み書きできません。";
}

// The files SQLite keeps beside a database: its rollback journal, write-ahead log and the log's index.
constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

constexpr const char* kDamagedNotice =
    "成績データベースが壊れていたため、保存された開催日から作り直しました。";

fs::path Companion(const fs::path& file, const char* suffix) {
    return fs::path(file.string() + suffix);
}

// Removes what SQLite kept beside `file`. Only beside a file without pages, or where a file was put
// aside: beside anything else a journal is what undoes a killed write. Throws IoError.
void RemoveCompanions(const fs::path& file) {
    for (const char* suffix : kCompanions) {
        const fs::path companion = Companion(file, suffix);
        if (::unlink(companion.c_str()) != 0 && errno != ENOENT)
            throw IoError(IoErrorMessage(errno, companion), errno);
    }
}

void RemoveCompanionsQuietly(const fs::path& file) {
    for (const char* suffix : kCompanions)
        ::unlink(Companion(file, suffix).c_str());
}

// True when `path` is there and holds a byte (a link counts as itself, not followed).
bool HasBytes(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// True when the file's header says it is a results database (SQLite's magic and our
// application_id), read as bytes: for a file SQLite itself reports as damaged.
bool HeaderIsOurs(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head(72, '\0');
    if (!in.read(head.data(), 72) || head.compare(0, 16, std::string(kSqliteMagic, 16)) != 0) return false;
    std::uint32_t app = 0;
    for (int i = 68; i < 72; ++i)
        app = app << 8 | static_cast<unsigned char>(head[static_cast<std::size_t>(i)]);
    return app == static_cast<std::uint32_t>(kResultsApplicationId);
}

// Six characters of [A-Za-z0-9], as mkstemp makes them.
std::string RandomTag() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string tag(6, 'X');
    for (char& c : tag)
        c = kChars[pick(random)];
    return tag;
}

// Makes a new empty file ".results.sqlite.new-XXXXXX" in the folder with `mode`, or with the mode
// SQLite gives a file it creates (0644 less the umask) when there is none. Throws IoError.
fs::path MakeNewFile(const fs::path& dataFolder, std::optional<mode_t> mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = dataFolder / (kResultsRebuildPrefix + RandomTag());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw IoError(IoErrorMessage(errno, dataFolder), errno);
        }
        const int failed = mode ? ::fchmod(fd, *mode) : 0;
        const int error = errno;
        ::close(fd);
        if (failed != 0) {
            ::unlink(path.c_str());
            throw IoError(IoErrorMessage(error, path), error);
        }
        return path;
    }
    throw IoError(IoErrorMessage(EEXIST, dataFolder), EEXIST);
}

// Renames `file` to a free ".results.sqlite.old-XXXXXX" beside it and returns that name. Throws IoError.
fs::path PutOldAside(const fs::path& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path aside = file.parent_path() / (kResultsAsidePrefix + RandomTag());
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) throw IoError(IoErrorMessage(errno, file), errno);
    }
    throw IoError(IoErrorMessage(EEXIST, file), EEXIST);
}

// Refuses a file that is not a SQLite database before SQLite can treat it as one.
void CheckMagic(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size == 0) return;
    std::ifstream in(file, std::ios::binary);
    std::string head(16, '\0');
    if (!in.read(head.data(), 16)) throw InputError(NotOursMessage(file));
    if (head.size() < 16 || head.compare(0, 16, std::string(kSqliteMagic, 16)) != 0)
        throw InputError(NotOursMessage(file));
}

bool HasTables(Database& db) {
    Statement st(db, "SELECT count(*) FROM sqlite_schema");
    return st.Step() && st.Int64(0) > 0;
}

// Checks an open database; returns its schema version (0 for an empty file).
int CheckOpened(Database& db) {
    const std::int64_t app = db.PragmaInt("application_id");
    const std::int64_t version = db.PragmaInt("user_version");
    if (app != kResultsApplicationId) {
        if (app != 0 || version != 0 || HasTables(db)) throw InputError(NotOursMessage(db.file()));
        return 0;
    }
    if (version > kResultsSchemaVersion) throw InputError(NewerMessage(db.file()));
    return static_cast<int>(version);
}

// Throws DamagedError when SQLite's quick check of the open file finds a fault.
void QuickCheck(Database& db) {
    Statement st(db, "PRAGMA quick_check");
    const std::string first = st.Step() ? st.Text(0) : std::string();
    if (first != "ok")
        throw sqlite::DamagedError("成績データベースが壊れています: " + db.file().string() + " (" + first +
                                   ")");
}

// The entry's summary file as it stands: a day stored again writes a new one (another file, time
// and size), and a change by hand changes its time; a stat is all it takes, for 1,000 days a call.
std::string Fingerprint(const fs::path& dataFolder, const std::string& key) {
    const fs::path summary = LibraryFolder(dataFolder) / key / "day.txt";
    struct stat st {};
    if (::lstat(summary.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw InputError("day.txt がありません");
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

int DateNumber(std::string_view text) {
    if (text.size() != 8) return 0;
    return ParseDecimalInt(text).value_or(0);
}

// The listed win odds in tenths; 0 when the race's odds line is not its own or the field holds
// none ("*", "-", blanks, 0).
int OddsTenths(const RaceDay& day, int r, int horse) {
    if (!day.OddsMatch(r)) return 0;
    const std::string_view field =
        TrimBlanks(CutField(day.OdsLine[static_cast<std::size_t>(r)], layout::Ods::WinOdds(horse)));
    if (field.size() != 5) return 0;
    return std::max(0, ParseDecimalInt(field).value_or(0));
}

// The statements one update runs many times, prepared once.
struct Writer {
    explicit Writer(Database& database)
        : db(database),
          insertDay(db, "INSERT INTO day(key, date, fingerprint) VALUES(?1, ?2, ?3)"),
          insertRace(db,
                     "INSERT INTO race(day, date, course, number, surface, distance, class, marks, tickets, "
                     "runners) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
          insertRunner(db,
                       "INSERT OR REPLACE INTO runner(race, number, horse, style, change, type, win_point, "
                       "return_point, popularity, odds, mark, frame, jockey, trainer) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"),
          insertBlock(db,
                      "INSERT OR IGNORE INTO block(horse, date, course, day, distance, surface, finish, "
                      "other, going) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
          insertHorse(db, "INSERT INTO horse(name) VALUES(?1)"),
          findHorse(db, "SELECT id FROM horse WHERE name = ?1") {}

    std::int64_t Horse(const std::string& name) {
        const auto it = horses.find(name);
        if (it != horses.end()) return it->second;
        // Looked up one by one: a day names a few hundred horses, the table may hold many thousands.
        findHorse.Bind(1, name);
        if (findHorse.Step()) {
            const std::int64_t found = findHorse.Int64(0);
            findHorse.Reset();
            horses.emplace(name, found);
            return found;
        }
        findHorse.Reset();
        insertHorse.Bind(1, name);
        insertHorse.Run();
        const std::int64_t id = db.LastInsertId();
        horses.emplace(name, id);
        return id;
    }

    Database& db;
    Statement insertDay, insertRace, insertRunner, insertBlock, insertHorse, findHorse;
    std::unordered_map<std::string, std::int64_t> horses;
};

// Takes one loaded stored day into the database: its races analysed as the program shows them,
// and every past-race block its horses carry.
void InsertDay(Writer& w, const std::string& key, const std::string& fingerprint, const RaceDay& day,
               const std::vector<fs::path>& statsFolders) {
    // Analyse everything first: a race that cannot be analysed leaves the whole day out, never half.
    std::vector<RaceAnalysis> analyses;
    const auto now = std::chrono::system_clock::now();
    for (int r = 0; r < day.RaceCount; ++r)
        analyses.push_back(AnalyseRace(day, r, statsFolders, PopularityInput{}, now));

    w.insertDay.Bind(1, key).Bind(2, DateNumber(key.substr(0, 8))).Bind(3, fingerprint);
    w.insertDay.Run();
    const std::int64_t dayId = w.db.LastInsertId();
    for (int r = 0; r < day.RaceCount; ++r) {
        const RaceAnalysis& a = analyses[static_cast<std::size_t>(r)];
        const std::string& den1 = day.Den1Line[static_cast<std::size_t>(r)];
        const int date =
            DateNumber(FieldText(den1, layout::Den1::Year) + FieldText(den1, layout::Den1::Month) +
                       FieldText(den1, layout::Den1::Day));
        w.insertRace.Bind(1, dayId)
            .Bind(2, date)
            .Bind(3, FieldText(den1, layout::Den1::CourseCode))
            .Bind(4, a.raceNumber)
            .Bind(5, SurfaceKind(a.header.RaceSurface))
            .Bind(6, StrToIntDef0(a.header.RaceDistance))
            .Bind(7, a.header.RaceCondition)
            .Bind(8, a.HasMarks() ? 1 : 0)
            .Bind(9, a.HasMarks() ? JoinTickets(a.tickets) : std::string())
            .Bind(10, a.RunnerCount());
        w.insertRace.Run();
        const std::int64_t raceId = w.db.LastInsertId();
        for (int k = 0; k < a.RunnerCount(); ++k) {
            const TBachu& form = a.RunnerForms[static_cast<std::size_t>(k)];
            const RunnerAnalysis& runner = a.runners[static_cast<std::size_t>(k)];
            const std::string name = !form.HorseName.empty() ? form.HorseName : runner.name;
            const int odds = OddsTenths(day, r, runner.horse);
            w.insertRunner.Bind(1, raceId)
                .Bind(2, runner.horse)
                .Bind(3, w.Horse(name))
                .Bind(4, form.RunningStyle)
                .Bind(5, form.DistanceChange)
                .Bind(6, form.PointType)
                .Bind(7, form.WinPoint)
                .Bind(8, form.ReturnPoint)
                .Bind(9, form.Popularity)
                .Bind(11, runner.markOrder)
                .Bind(12, runner.frame >= 1 && runner.frame <= 8 ? runner.frame : 0)
                .Bind(13, runner.jockeyName)
                .Bind(14, FieldName(runner.horseLine, layout::Uma::TrainerName));
            if (odds > 0) w.insertRunner.Bind(10, odds);
            w.insertRunner.Run();

            const std::string_view line = runner.horseLine;
            for (int i = 1; i <= layout::Uma::PastRaceCount; ++i) {
                const std::string course = FieldText(line, layout::PastField(layout::Past::CourseCode, i));
                const std::string dateText(CutField(line, layout::PastField(layout::Past::Date, i)));
                const int pastDate = DateNumber(dateText);
                if (CourseName(course) == "----" || pastDate == 0) continue;
                const std::string other = FieldName(line, layout::PastField(layout::Past::OtherHorse, i));
                w.insertBlock.Bind(1, w.Horse(name))
                    .Bind(2, pastDate)
                    .Bind(3, course)
                    .Bind(4, dayId)
                    .Bind(5, StrToIntDef0(CutField(line, layout::PastField(layout::Past::Distance, i))))
                    .Bind(6, SurfaceKind(
                                 SurfaceOf(CutField(line, layout::PastField(layout::Past::JumpFlag, i)),
                                           CutField(line, layout::PastField(layout::Past::TurfFlag, i)))))
                    .Bind(7, StrToIntDef0(CutField(line, layout::PastField(layout::Past::Finish, i))));
                if (!other.empty()) w.insertBlock.Bind(8, w.Horse(other));
                const std::string going =
                    FieldText(line, layout::PastField(layout::Past::TrackConditionCode, i));
                if (!TrackConditionText(going).empty()) w.insertBlock.Bind(9, StrToIntDef0(going));
                w.insertBlock.Run();
            }
        }
    }
}

// The races of the database whose results the blocks of day `dayId` speak about and could change:
// a block that another day repeats word for word adds nothing (the results rest on the different
// blocks of a run), and most of a day's blocks repeat what the days before it said.
void RacesTouchedBy(Database& db, std::int64_t dayId, std::set<std::int64_t>& races) {
    Statement st(db,
                 "SELECT DISTINCT ra.id FROM block b JOIN runner r ON r.horse = b.horse "
                 "JOIN race ra ON ra.id = r.race AND ra.date = b.date AND ra.course = b.course "
                 "WHERE b.day = ?1 AND NOT EXISTS (SELECT 1 FROM block o WHERE o.horse = b.horse "
                 "AND o.date = b.date AND o.course = b.course AND o.day <> b.day "
                 "AND o.distance = b.distance AND o.surface = b.surface AND o.finish = b.finish "
                 "AND o.other IS b.other AND o.going IS b.going)");
    st.Bind(1, dayId);
    while (st.Step())
        races.insert(st.Int64(0));
}

// What the later blocks of one runner say about its run.
struct RunEvidence {
    bool any = false;       // a block that fits the race
    bool conflict = false;  // two blocks that disagree
    int finish = 0;
    std::int64_t other = 0;  // the winner, or the runner-up for a winner; 0 none
};

bool IsPosition(int finish) {
    return finish >= 1 && finish <= 30;
}

// Derives the results of one race again from the blocks of later days.
void ResolveRace(Statement& raceSt, Statement& runnersSt, Statement& blocksSt, Statement& updateSt,
                 Statement& problemsSt, std::int64_t raceId) {
    raceSt.Bind(1, raceId);
    if (!raceSt.Step()) {
        raceSt.Reset();
        return;
    }
    const int date = raceSt.Int(0);
    const std::string course = raceSt.Text(1);
    const int distance = raceSt.Int(2);
    const int surface = raceSt.Int(3);
    raceSt.Reset();

    struct Runner {
        int number;
        std::int64_t horse;
        std::string name;
        RunEvidence evidence;
    };
    std::vector<Runner> runners;
    runnersSt.Bind(1, raceId);
    while (runnersSt.Step())
        runners.push_back({runnersSt.Int(0), runnersSt.Int64(1), runnersSt.Text(2), {}});
    runnersSt.Reset();

    std::vector<std::string> problems;
    const std::string run = std::to_string(date) + " " + CourseName(course);
    // The going every fitting block tells; two that differ leave it unknown.
    std::optional<int> going;
    bool goingConflict = false;
    blocksSt.Bind(1, raceId).Bind(2, date).Bind(3, course);
    while (blocksSt.Step()) {
        const int number = blocksSt.Int(0);
        const auto it =
            std::find_if(runners.begin(), runners.end(), [&](const Runner& r) { return r.number == number; });
        if (it == runners.end()) continue;
        if (blocksSt.Int(1) != distance || blocksSt.Int(2) != surface) {
            problems.push_back(it->name + ": 後の開催日の " + run + " の距離・馬場がこのレースと合いません");
            continue;
        }
        if (!blocksSt.IsNull(5)) {
            const int told = blocksSt.Int(5);
            if (going && *going != told) goingConflict = true;
            going = told;
        }
        const int finish = blocksSt.Int(3);
        const std::int64_t other = blocksSt.IsNull(4) ? 0 : blocksSt.Int64(4);
        RunEvidence& e = it->evidence;
        if (!e.any) {
            e = {true, false, finish, other};
        } else if (e.finish != finish || e.other != other) {
            if (!e.conflict)
                problems.push_back(it->name + ": 後の開催日どうしで " + run + " の着順が食い違います");
            e.conflict = true;
        }
    }
    blocksSt.Reset();

    // The winner from every runner that says: its own 1st place, or a loser's winner field.
    std::int64_t winner = 0;
    std::int64_t runnerUp = 0;
    bool winnerConflict = false;
    for (const Runner& r : runners) {
        const RunEvidence& e = r.evidence;
        if (!e.any || e.conflict) continue;
        std::int64_t says = 0;
        if (e.finish == 1) {
            says = r.horse;
            if (e.other != 0) runnerUp = e.other;
        } else if ((IsPosition(e.finish) || (e.finish >= 31 && e.finish <= 33)) && e.other != 0) {
            says = e.other;
        }
        if (says == 0) continue;
        if (winner != 0 && winner != says) winnerConflict = true;
        if (winner == 0) winner = says;
    }
    if (winnerConflict) {
        problems.push_back(run + ": 後の開催日どうしで勝ち馬が食い違います");
        winner = 0;
        runnerUp = 0;
    }
    if (winner != 0 &&
        std::none_of(runners.begin(), runners.end(), [&](const Runner& r) { return r.horse == winner; })) {
        problems.push_back(run + ": 後の開催日の勝ち馬がこのレースの出走馬にいません");
        winner = 0;
        runnerUp = 0;
    }

    for (Runner& r : runners) {
        const RunEvidence& e = r.evidence;
        ResultState state = ResultState::Unknown;
        int finish = 0;
        const bool own = e.any && !e.conflict && e.finish > 0;
        if (own) {
            state = ResultState::Finish;
            finish = e.finish;
        } else if (winner != 0 && r.horse == winner) {
            state = ResultState::Finish;
            finish = 1;
        } else if (runnerUp != 0 && r.horse == runnerUp) {
            state = ResultState::Finish;
            finish = 2;
        } else if (winner != 0) {
            state = ResultState::WinOnly;
        }
        updateSt.Bind(1, static_cast<int>(state))
            .Bind(2, finish)
            .Bind(3, finish == 1 ? 1 : 0)
            .Bind(4, own ? 1 : 0)
            .Bind(5, raceId)
            .Bind(6, r.number);
        updateSt.Run();
    }
    // Each later day that repeats a disagreement would say it again: once is enough.
    std::string text;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (std::find(problems.begin(), problems.begin() + static_cast<std::ptrdiff_t>(i), problems[i]) ==
            problems.begin() + static_cast<std::ptrdiff_t>(i))
            text += problems[i] + "\n";
    }
    problemsSt.Bind(1, text).Bind(3, raceId);
    if (going && !goingConflict) problemsSt.Bind(2, *going);
    problemsSt.Run();
}

void Resolve(Database& db, const std::set<std::int64_t>& races) {
    Statement raceSt(db, "SELECT date, course, distance, surface FROM race WHERE id = ?1");
    Statement runnersSt(db,
                        "SELECT r.number, r.horse, h.name FROM runner r JOIN horse h ON h.id = r.horse "
                        "WHERE r.race = ?1 ORDER BY r.number");
    Statement blocksSt(
        db,
        "SELECT r.number, b.distance, b.surface, b.finish, b.other, b.going FROM runner r "
        "JOIN block b ON b.horse = r.horse AND b.date = ?2 AND b.course = ?3 "
        "JOIN day d ON d.id = b.day WHERE r.race = ?1 AND d.date > ?2 ORDER BY r.number, d.date");
    Statement updateSt(
        db, "UPDATE runner SET state = ?1, finish = ?2, won = ?3, own = ?4 WHERE race = ?5 AND number = ?6");
    Statement problemsSt(db, "UPDATE race SET problems = ?1, going = ?2 WHERE id = ?3");
    for (const std::int64_t id : races)
        ResolveRace(raceSt, runnersSt, blocksSt, updateSt, problemsSt, id);
}

std::set<std::int64_t> AllRaces(Database& db) {
    std::set<std::int64_t> races;
    Statement st(db, "SELECT id FROM race");
    while (st.Step())
        races.insert(st.Int64(0));
    return races;
}

// Brings an open database up to date with the library, in one transaction. The caller holds the
// folder's ChangeHold.
// With `only`, just that entry is looked at (the import and forget know what they changed), and
// the library is not listed.
ResultsUpdate Sync(Database& db, const fs::path& dataFolder, bool resolveAll, const ResultsProgress& progress,
                   const std::optional<std::string>& only = std::nullopt) {
    ResultsUpdate update;
    std::map<std::string, std::string> wanted;  // key → fingerprint of every readable entry
    std::map<std::string, StoredDay> entries;
    std::vector<StoredDay> listed;
    if (!only) {
        listed = ListDays(dataFolder);
    } else if (EntryExists(LibraryFolder(dataFolder) / *only)) {
        // Its files are checked in full when it is loaded.
        StoredDay entry;
        entry.key = *only;
        entry.date = only->substr(0, 8);
        listed.push_back(entry);
    }
    for (const StoredDay& day : listed) {
        entries.emplace(day.key, day);
        if (day.state != DayState::Ok) {
            update.skipped.push_back({day.key, day.problem});
            continue;
        }
        try {
            wanted.emplace(day.key, Fingerprint(dataFolder, day.key));
        } catch (const std::exception& e) {
            update.skipped.push_back({day.key, e.what()});
        }
    }
    Transaction transaction(db);
    std::map<std::string, std::pair<std::int64_t, std::string>> held;  // key → id, fingerprint
    {
        Statement st(db, "SELECT id, key, fingerprint FROM day WHERE ?1 IS NULL OR key = ?1");
        if (only) st.Bind(1, *only);
        while (st.Step())
            held.emplace(st.Text(1), std::make_pair(st.Int64(0), st.Text(2)));
    }
    std::set<std::int64_t> touched;
    Statement remove(db, "DELETE FROM day WHERE id = ?1");
    for (const auto& [key, entry] : held) {
        const auto it = wanted.find(key);
        if (it != wanted.end() && it->second == entry.second) {
            wanted.erase(it);
            continue;
        }
        RacesTouchedBy(db, entry.first, touched);
        remove.Bind(1, entry.first);
        remove.Run();
        if (it == wanted.end()) ++update.removed;
    }
    const int total = static_cast<int>(wanted.size());
    int done = 0;
    progress(0, total);
    Writer writer(db);
    const std::vector<fs::path> statsFolders = StatisticsFolders(dataFolder);
    Statement racesOfDay(db, "SELECT id FROM race WHERE day = ?1");
    for (const auto& [key, fingerprint] : wanted) {
        if (progress.Cancelled()) {
            update.cancelled = true;
            return update;  // the transaction rolls back
        }
        const bool known = held.contains(key);
        try {
            RaceDay day;
            LoadStoredDay(dataFolder, entries.at(key), day);
            db.Exec("SAVEPOINT one_day");
            try {
                InsertDay(writer, key, fingerprint, day, statsFolders);
                db.Exec("RELEASE one_day");
            } catch (...) {
                db.Exec("ROLLBACK TO one_day");
                db.Exec("RELEASE one_day");
                writer.horses.clear();  // names the rollback took back
                throw;
            }
            Statement id(db, "SELECT id FROM day WHERE key = ?1");
            id.Bind(1, key);
            if (id.Step()) {
                const std::int64_t newId = id.Int64(0);
                RacesTouchedBy(db, newId, touched);
                racesOfDay.Bind(1, newId);
                while (racesOfDay.Step())
                    touched.insert(racesOfDay.Int64(0));
                racesOfDay.Reset();
            }
            ++(known ? update.changed : update.added);
        } catch (const IoError&) {
            throw;  // the database or the folder failed: nothing of this update is kept
        } catch (const std::exception& e) {
            update.skipped.push_back({key, e.what()});
            if (known) ++update.removed;
        }
        progress(++done, total);
    }
    if (progress.Cancelled()) {
        update.cancelled = true;
        return update;
    }
    Resolve(db, resolveAll ? AllRaces(db) : touched);
    transaction.Commit();
    return update;
}

}  // namespace

std::string JoinTickets(const TicketLists& tickets) {
    std::string text;
    for (const std::vector<std::string>* list :
         {&tickets.QuinellaTickets, &tickets.ExactaTickets, &tickets.TrioTickets, &tickets.TrifectaTickets}) {
        for (const std::string& t : *list)
            if (t != "000000") text += t + ",";
        text += ";";
    }
    return text;
}

fs::path ResultsDatabasePath(const fs::path& dataFolder) {
    return dataFolder / kResultsFileName;
}

void CreateResultsSchema(Database& db, int version) {
    db.Exec(kSchemaV1);
    if (version >= 2) db.Exec(kStepV2);
    if (version >= 3) db.Exec(kStepV3);
    db.Exec(("PRAGMA application_id = " + std::to_string(kResultsApplicationId)).c_str());
    SetVersion(db, version);
}

std::unique_ptr<Database> OpenResultsForRead(const fs::path& file) {
    if (!EntryExists(file)) throw InputError("成績データベースがありません: " + file.string());
    CheckMagic(file);
    auto db = std::make_unique<Database>(file, Database::Mode::ReadOnly);
    // A query reads most of the file once: mapped, its pages cost no read(2) each.
    db->Exec("PRAGMA mmap_size = 1073741824");
    if (CheckOpened(*db) < kResultsSchemaVersion)
        throw InputError("成績データベース " + file.string() + " は古い版です。更新してから使ってください。");
    return db;
}

std::unique_ptr<Database> OpenResultsForWrite(const fs::path& file, bool& migrated) {
    migrated = false;
    // A journal or log beside a file without pages is left from a file that was there before (a
    // rebuild killed in its swap); SQLite would play it into this one.
    if (!HasBytes(file)) RemoveCompanions(file);
    CheckMagic(file);
    const bool journal = HasBytes(Companion(file, "-journal"));
    auto db = std::make_unique<Database>(file, Database::Mode::ReadWrite);
    db->Exec("PRAGMA foreign_keys = ON");
    // Everything in the file is derived from the library and can be built again from it, so the
    // commit skips the journal's extra flushes (a power cut at the wrong moment could at worst leave
    // a file that is refused and rebuilt); a program killed mid-write still rolls back.
    db->Exec("PRAGMA synchronous = NORMAL");
    Transaction transaction(*db);
    const int version = CheckOpened(*db);
    // The first read rolled back what a killed writer left; the file is checked once after that.
    if (journal) QuickCheck(*db);
    if (version == 0) {
        CreateResultsSchema(*db, kResultsSchemaVersion);
    } else if (version < kResultsSchemaVersion) {
        // One step at a time, each from the version before it.
        if (version < 2) db->Exec(kStepV2);
        if (version < 3) db->Exec(kStepV3);
        SetVersion(*db, kResultsSchemaVersion);
        migrated = true;
    }
    transaction.Commit();
    return db;
}

namespace {

// Builds the database from the library in a new file and puts it in place of `file`: the old file
// is renamed aside, the journal and log beside its name removed (they would be played into the new
// one), the new file renamed in, the old one removed. A kill leaves no database (made again at its
// next use) or the new one; the names left aside are removed by RecoverDataFolder. The new file
// keeps the old one's mode. The caller holds the folder's ChangeHold.
ResultsUpdate BuildInPlace(const fs::path& dataFolder, const ResultsProgress& progress) {
    const fs::path file = ResultsDatabasePath(dataFolder);
    std::optional<mode_t> mode;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    const fs::path fresh = MakeNewFile(dataFolder, mode);
    const auto removeFresh = [&] {
        std::error_code ec;
        fs::remove(fresh, ec);
        RemoveCompanionsQuietly(fresh);
    };
    ResultsUpdate update;
    try {
        bool migrated = false;
        const auto db = OpenResultsForWrite(fresh, migrated);
        update = Sync(*db, dataFolder, true, progress);
    } catch (...) {
        removeFresh();
        throw;
    }
    if (update.cancelled) {
        removeFresh();
        return update;
    }
    std::optional<fs::path> old;
    try {
        if (EntryExists(file)) old = PutOldAside(file);
        RemoveCompanions(file);
        if (::rename(fresh.c_str(), file.c_str()) != 0) throw IoError(IoErrorMessage(errno, file), errno);
    } catch (...) {
        // The old file back in its place, with its own journal if that could not be removed.
        if (old) ::rename(old->c_str(), file.c_str());
        removeFresh();
        throw;
    }
    if (old) ::unlink(old->c_str());
    return update;
}

// Brings the database up to date under the folder's ChangeHold (see Sync); a file of ours that
// SQLite reports as damaged is built again from the library, with the notice.
ResultsUpdate UpdateHeld(const fs::path& dataFolder, const ResultsProgress& progress,
                         const std::optional<std::string>& only = std::nullopt) {
    const fs::path file = ResultsDatabasePath(dataFolder);
    try {
        bool migrated = false;
        const auto db = OpenResultsForWrite(file, migrated);
        return Sync(*db, dataFolder, migrated, progress, only);
    } catch (const sqlite::DamagedError&) {
        if (!HeaderIsOurs(file)) throw InputError(NotOursMessage(file));
    }
    ResultsUpdate update = BuildInPlace(dataFolder, progress);
    if (!update.cancelled) update.notice = kDamagedNotice;
    return update;
}

}  // namespace

ResultsUpdate UpdateResults(const fs::path& dataFolder, const ResultsProgress& progress) {
    if (!EntryExists(dataFolder)) return {};
    const ChangeHold hold(dataFolder);
    return UpdateHeld(dataFolder, progress);
}

ResultsUpdate RebuildResults(const fs::path& dataFolder, bool force, const ResultsProgress& progress) {
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (ec || !fs::is_directory(dataFolder, ec)) throw IoError(IoMessage("作成できません", dataFolder));
    const ChangeHold hold(dataFolder);
    const fs::path file = ResultsDatabasePath(dataFolder);
    bool damaged = false;
    if (!force && HasBytes(file)) {
        // Only a file of ours is replaced without asking. It is opened for writing, so that what a
        // killed writer left is rolled back rather than refused as a read-only open would.
        CheckMagic(file);
        try {
            const bool journal = HasBytes(Companion(file, "-journal"));
            Database old(file, Database::Mode::ReadWrite);
            CheckOpened(old);
            if (journal) QuickCheck(old);
        } catch (const sqlite::DamagedError&) {
            if (!HeaderIsOurs(file)) throw InputError(NotOursMessage(file));
            damaged = true;
        }
    }
    ResultsUpdate update = BuildInPlace(dataFolder, progress);
    if (damaged && !update.cancelled) update.notice = kDamagedNotice;
    return update;
}

std::string UpdateResultsAfterStore(const fs::path& dataFolder, const std::string& key) {
    // Without a database nothing has been asked of it yet: the first results or backtest makes it.
    if (!EntryExists(ResultsDatabasePath(dataFolder))) return {};
    try {
        const ChangeHold hold(dataFolder);
        return UpdateHeld(dataFolder, {}, key).notice;
    } catch (const std::exception& e) {
        return std::string("成績データベースを更新できませんでした。\r\n") + e.what();
    }
}

std::string ForgetDayAndResults(const fs::path& dataFolder, const std::string& wanted) {
    if (!EntryExists(dataFolder)) FindDay(dataFolder, wanted);
    const ChangeHold hold(dataFolder);
    const std::string key = FindDay(dataFolder, wanted).key;
    ForgetDay(dataFolder, key);
    return UpdateResultsAfterStore(dataFolder, key);
}

std::optional<RaceResults> FindRaceResults(const fs::path& dataFolder, const std::string& date,
                                           const std::string& courseCode, int raceNumber) {
    const auto db = OpenResultsForRead(ResultsDatabasePath(dataFolder));
    Transaction read(*db, Transaction::Kind::Read);
    Statement race(*db,
                   "SELECT ra.id, d.key, ra.problems FROM race ra JOIN day d ON d.id = ra.day "
                   "WHERE ra.date = ?1 AND ra.course = ?2 AND ra.number = ?3 ORDER BY d.key LIMIT 1");
    race.Bind(1, DateNumber(date)).Bind(2, courseCode).Bind(3, raceNumber);
    if (!race.Step()) return std::nullopt;
    RaceResults out;
    const std::int64_t id = race.Int64(0);
    out.dayKey = race.Text(1);
    out.date = date;
    out.courseCode = courseCode;
    out.courseName = CourseName(courseCode);
    out.raceNumber = raceNumber;
    out.problems = SplitLines(race.Text(2));
    out.problems.erase(std::remove(out.problems.begin(), out.problems.end(), std::string()),
                       out.problems.end());
    Statement runners(
        *db,
        "SELECT r.number, h.name, r.mark, r.type, r.popularity, r.odds, r.state, r.finish, r.won "
        "FROM runner r JOIN horse h ON h.id = r.horse WHERE r.race = ?1 ORDER BY r.number");
    runners.Bind(1, id);
    while (runners.Step()) {
        RunnerResult r;
        r.horse = runners.Int(0);
        r.name = runners.Text(1);
        r.markOrder = runners.Int(2);
        r.type = runners.Text(3);
        r.popularity = runners.Int(4);
        r.oddsTenths = runners.IsNull(5) ? 0 : runners.Int(5);
        r.state = static_cast<ResultState>(runners.Int(6));
        r.finish = runners.Int(7);
        r.won = runners.Int(8) != 0;
        out.runners.push_back(std::move(r));
    }
    read.Commit();
    return out;
}

int ResultsDayCount(const fs::path& dataFolder) {
    const auto db = OpenResultsForRead(ResultsDatabasePath(dataFolder));
    Statement st(*db, "SELECT count(*) FROM day");
    return st.Step() ? st.Int(0) : 0;
}

std::string FinishText(const RunnerResult& runner) {
    switch (runner.state) {
        case ResultState::Unknown:
            return "?";
        case ResultState::WinOnly:
            return runner.won ? "1" : "1着以外";
        case ResultState::Finish:
            break;
    }
    if (const char* accident = AccidentText(runner.finish)) return accident;
    return std::to_string(runner.finish);
}

}  // namespace lunavel
