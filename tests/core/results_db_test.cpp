// The results database as a file: its schema version, migration and refusals, what a killed writer
// leaves beside it, a damaged file, its mode; and the Wilson interval the backtest gives its rates.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/results/results_store.h"
#include "core/results/sqlite.h"
#include "killed_writer.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = LUNAVEL_SAMPLE_DIR;

TEST(ResultsWilson, KnownValues) {
    struct Case {
        int successes, n;
        double lo, hi;  // percent, to two decimals
    };
    const Case cases[] = {
        {0, 10, 0.0, 27.75},     {5, 10, 23.66, 76.34},   {10, 10, 72.25, 100.0}, {1, 100, 0.18, 5.45},
        {50, 100, 40.38, 59.62}, {81, 263, 25.53, 36.62}, {0, 1, 0.0, 79.35},
    };
    for (const Case& c : cases) {
        const Interval i = WilsonInterval(c.successes, c.n);
        EXPECT_NEAR(i.lo, c.lo, 0.005) << c.successes << "/" << c.n;
        EXPECT_NEAR(i.hi, c.hi, 0.005) << c.successes << "/" << c.n;
    }
    // At 99% (z = 2.5758) the interval widens.
    const Interval wide = WilsonInterval(50, 100, 99.0);
    EXPECT_NEAR(wide.lo, 37.53, 0.005);
    EXPECT_NEAR(wide.hi, 62.47, 0.005);
    const Interval none = WilsonInterval(0, 0);
    EXPECT_EQ(none.lo, 0.0);
    EXPECT_EQ(none.hi, 0.0);
}

class ResultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        RaceDay day;
        ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", home_, day).loaded);
    }
    fs::path File() const { return ResultsDatabasePath(home_); }
    int Version() {
        sqlite::Database db(File(), sqlite::Database::Mode::ReadOnly);
        return static_cast<int>(db.PragmaInt("user_version"));
    }
    int Races() {
        sqlite::Database db(File(), sqlite::Database::Mode::ReadOnly);
        sqlite::Statement st(db, "SELECT count(*) FROM race");
        return st.Step() ? st.Int(0) : -1;
    }

    // What the database holds and the backtest makes of it, as one text to compare.
    std::string Figures() {
        std::string text;
        {
            sqlite::Database db(File(), sqlite::Database::Mode::ReadOnly);
            for (const char* table : {"day", "horse", "race", "runner", "block"}) {
                sqlite::Statement st(db, (std::string("SELECT count(*) FROM ") + table).c_str());
                text += std::string(table) + "=" + std::to_string(st.Step() ? st.Int64(0) : -1) + " ";
            }
            sqlite::Statement known(db, "SELECT count(*), total(finish) FROM runner WHERE state <> 0");
            if (known.Step()) text += "known=" + known.Text(0) + "/" + known.Text(1) + " ";
        }
        const BacktestResult result = RunBacktest(home_, {});
        text += "unknown=" + std::to_string(result.unknown);
        for (const BacktestGroup& g : result.groups)
            text += " " + g.key + ":" + std::to_string(g.winRuns) + "/" + std::to_string(g.wins) + "/" +
                    std::to_string(g.top3) + "/" + std::to_string(g.returnRuns);
        return text;
    }
    // SQLite's full check of the file: "ok" when sound.
    std::string Integrity() {
        sqlite::Database db(File(), sqlite::Database::Mode::ReadOnly);
        sqlite::Statement st(db, "PRAGMA integrity_check");
        return st.Step() ? st.Text(0) : std::string();
    }
    std::vector<std::string> Companions() {
        std::vector<std::string> found;
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (EntryExists(File().string() + suffix)) found.push_back(suffix);
        return found;
    }
    // A writer killed in the middle of its transaction, its hot journal beside the file.
    void KillWriter() { test::KillResultsWriter(File()); }
    mode_t Mode() {
        struct stat st {};
        return ::stat(File().c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    test::TempDir tmp_;
    fs::path home_ = tmp_.path() / "home";
};

// Keeps the process's umask for a test and puts it back.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

TEST_F(ResultsFile, OlderSchemaIsMigratedStepByStep) {
    {
        sqlite::Database db(File(), sqlite::Database::Mode::ReadWrite);
        CreateResultsSchema(db, 1);
    }
    ASSERT_EQ(Version(), 1);
    // An older file is not read as it stands.
    EXPECT_THROW(RunBacktest(home_, {}), InputError);
    const ResultsUpdate update = UpdateResults(home_);
    EXPECT_EQ(update.added, 1);
    EXPECT_EQ(Version(), kResultsSchemaVersion);
    EXPECT_EQ(Races(), 24);
    const auto race = FindRaceResults(home_, "20090606", "04", 1);
    ASSERT_TRUE(race.has_value());
    EXPECT_TRUE(race->problems.empty());
}

// Version 2 kept a packed copy of each race's runners; version 3 keeps each fact once in the rows,
// with facts the old rows lack, so the step takes every day in again from the library.
TEST_F(ResultsFile, VersionTwoIsTakenInAgainWithTheNewFacts) {
    {
        sqlite::Database db(File(), sqlite::Database::Mode::ReadWrite);
        CreateResultsSchema(db, 2);
        sqlite::Statement day(db, "INSERT INTO day(key, date, fingerprint) VALUES(?1, 20090606, 'old')");
        day.Bind(1, ListDays(home_).at(0).key);
        day.Run();
        db.Exec(
            "INSERT INTO race(day, date, course, number, surface, distance, class, marks, tickets, summary) "
            "VALUES(1, 20090606, '04', 1, 1, 1600, '', 0, '', x'01')");
    }
    const ResultsUpdate update = UpdateResults(home_);
    EXPECT_EQ(update.added, 1);
    EXPECT_EQ(update.changed, 0);
    EXPECT_EQ(Version(), 3);
    EXPECT_EQ(Races(), 24);
    sqlite::Database db(File(), sqlite::Database::Mode::ReadOnly);
    sqlite::Statement columns(db, "SELECT count(*) FROM pragma_table_info('race') WHERE name = 'summary'");
    ASSERT_TRUE(columns.Step());
    EXPECT_EQ(columns.Int(0), 0);
    // Every runner has its jockey, trainer and frame from the day's records.
    sqlite::Statement facts(
        db,
        "SELECT count(*), sum(jockey <> ''), sum(trainer <> ''), sum(frame BETWEEN 1 AND 8), "
        "sum(runners) FROM run");
    ASSERT_TRUE(facts.Step());
    EXPECT_GT(facts.Int(0), 0);
    EXPECT_EQ(facts.Int(1), facts.Int(0));
    EXPECT_EQ(facts.Int(2), facts.Int(0));
    EXPECT_EQ(facts.Int(3), facts.Int(0));
}

TEST_F(ResultsFile, ForeignOrNewerFilesAreRefusedAndKept) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& file);
        const char* message;  // a part of the refusal
    };
    const Case cases[] = {
        {"text file", [](const fs::path& f) { WriteFileAtomic(f, "not a database\n"); },
         "成績データベースではありません"},
        {"another program's database",
         [](const fs::path& f) {
             sqlite::Database db(f, sqlite::Database::Mode::ReadWrite);
             db.Exec("CREATE TABLE notes(text TEXT)");
         },
         "成績データベースではありません"},
        {"newer schema",
         [](const fs::path& f) {
             sqlite::Database db(f, sqlite::Database::Mode::ReadWrite);
             CreateResultsSchema(db, kResultsSchemaVersion);
             db.Exec("PRAGMA user_version = 99");
         },
         "新しい版"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(File());
        c.make(File());
        const std::string before = ReadFileBytes(File());
        for (const auto& attempt : {+[](const fs::path& h) { UpdateResults(h); },
                                    +[](const fs::path& h) { RebuildResults(h, false); },
                                    +[](const fs::path& h) { RunBacktest(h, {}); }}) {
            try {
                attempt(home_);
                ADD_FAILURE() << "not refused";
            } catch (const InputError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            EXPECT_EQ(ReadFileBytes(File()), before);
        }
        // The import keeps the day and says why the database stayed as it was.
        RaceDay day;
        const ImportResult imported = ImportArchive(kSample / "hb090607.lzh", home_, day);
        EXPECT_TRUE(imported.loaded);
        EXPECT_NE(imported.message.find("成績データベースを更新できませんでした"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(File()), before);
        // Asked for, a rebuild replaces it.
        RebuildResults(home_, true);
        EXPECT_EQ(Version(), kResultsSchemaVersion);
        EXPECT_EQ(Races(), 48);
        ForgetDay(home_, "20090607");
    }
}

TEST_F(ResultsFile, CancelledUpdateChangesNothing) {
    ResultsProgress stop;
    stop.cancelled = [] { return true; };
    // A first update stopped leaves a database that holds no day.
    EXPECT_TRUE(UpdateResults(home_, stop).cancelled);
    EXPECT_EQ(ResultsDayCount(home_), 0);
    UpdateResults(home_);
    EXPECT_EQ(ResultsDayCount(home_), 1);
    RaceDay day;
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", home_, day).loaded);
    ForgetDay(home_, "20090606");  // the library alone: the database still holds the day
    ResultsProgress progress;
    progress.cancelled = [] { return true; };
    const std::string before = ReadFileBytes(File());
    EXPECT_TRUE(UpdateResults(home_, progress).cancelled);
    EXPECT_EQ(ReadFileBytes(File()), before);
    const ResultsUpdate update = UpdateResults(home_);
    EXPECT_EQ(update.removed, 1);
    EXPECT_EQ(Races(), 24);
    EXPECT_FALSE(FindRaceResults(home_, "20090606", "04", 1).has_value());
    EXPECT_TRUE(FindRaceResults(home_, "20090607", "04", 1).has_value());
}

// A rebuild, forced or not, after a writer was killed: the old file's journal is never played into
// the new one, and the new file keeps the old one's mode.
TEST_F(ResultsFile, RebuildAfterAKilledWriteIsSound) {
    RaceDay day;
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", home_, day).loaded);
    UpdateResults(home_);
    const std::string fresh = Figures();
    for (const bool force : {true, false}) {
        SCOPED_TRACE(force ? "--force" : "plain");
        ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
        KillWriter();
        const ResultsUpdate update = RebuildResults(home_, force);
        EXPECT_EQ(update.added, 2);
        EXPECT_TRUE(update.notice.empty()) << update.notice;
        EXPECT_EQ(Companions(), std::vector<std::string>{});
        EXPECT_EQ(Integrity(), "ok");
        EXPECT_EQ(Mode(), 0640u);
        EXPECT_EQ(Figures(), fresh);
        // The next update finds nothing to do and nothing wrong.
        const ResultsUpdate next = UpdateResults(home_);
        EXPECT_EQ(next.added + next.changed + next.removed, 0);
        EXPECT_EQ(Figures(), fresh);
    }
    // Nothing is left beside the file of the build's own.
    for (const auto& entry : fs::directory_iterator(home_))
        EXPECT_NE(entry.path().filename().string().rfind(".results.sqlite", 0), 0u) << entry.path();
}

// Without an old file the new one takes the mode SQLite gives a file: 0644 less the umask.
TEST_F(ResultsFile, RebuildKeepsTheModeOrTakesTheUmask) {
    struct Case {
        std::optional<mode_t> old;  // the old file's mode; none: no old file
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {0600, 022, 0600},         {0640, 077, 0640},         {0664, 077, 0664},
        {std::nullopt, 022, 0644}, {std::nullopt, 027, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.old.value_or(0)) + " " + std::to_string(c.umask));
        fs::remove(File());
        if (c.old) {
            UpdateResults(home_);
            ASSERT_EQ(::chmod(File().c_str(), *c.old), 0);
        }
        const Umask mask(c.umask);
        RebuildResults(home_, false);
        EXPECT_EQ(Mode(), c.expected);
    }
}

// A database gone (a rebuild killed between its renames) with the old file's journal and log still
// beside its name is made fresh, and they are gone.
TEST_F(ResultsFile, MissingFileWithStaleJournalIsMadeFresh) {
    UpdateResults(home_);
    const std::string fresh = Figures();
    KillWriter();
    fs::copy_file(File().string() + "-journal", File().string() + "-wal");
    fs::remove(File());
    UpdateResults(home_);
    EXPECT_EQ(Companions(), std::vector<std::string>{});
    EXPECT_EQ(Integrity(), "ok");
    EXPECT_EQ(Figures(), fresh);
}

// A file of ours that SQLite finds damaged is built again with a notice; another program's file
// that SQLite finds damaged stays refused and as it was.
TEST_F(ResultsFile, DamagedFileIsRebuiltForeignOneRefused) {
    RaceDay day;
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", home_, day).loaded);
    UpdateResults(home_);
    const std::string fresh = Figures();
    const std::string good = ReadFileBytes(File());
    KillWriter();
    const std::string journal = ReadFileBytes(File().string() + "-journal");
    fs::remove(File().string() + "-journal");
    constexpr std::size_t kPage = 4096;
    ASSERT_GT(good.size(), 4 * kPage);
    struct Case {
        const char* name;
        std::string bytes;    // the file
        std::string journal;  // left beside it; empty: none
        bool ours;            // built again (the update says so); otherwise refused
    };
    std::string pages = good;  // every page after the first overwritten
    std::fill(pages.begin() + kPage, pages.end(), '\xA5');
    std::string schema = good;  // the first page's tree overwritten, its header kept
    std::fill(schema.begin() + 100, schema.begin() + kPage, '\xA5');
    std::string foreign = schema;  // another program's id
    foreign.replace(68, 4, std::string("\0\0\0\1", 4));
    // The old file's journal beside a file of other content (what a rebuild used to leave): the
    // open plays it in and the file no longer holds together.
    std::string other;
    {
        const test::TempDir elsewhere;
        RaceDay one;
        ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", elsewhere.path(), one).loaded);
        UpdateResults(elsewhere.path());
        other = ReadFileBytes(ResultsDatabasePath(elsewhere.path()));
    }
    const Case cases[] = {
        {"pages overwritten", pages, "", true},
        {"schema overwritten", schema, "", true},
        {"old journal beside another file", other, journal, true},
        {"another program's file", foreign, "", false},
    };
    for (const Case& c : cases) {
        for (const bool rebuild : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rebuild ? ", results rebuild" : ", update"));
            test::WriteBytes(File(), c.bytes);
            if (!c.journal.empty()) test::WriteBytes(File().string() + "-journal", c.journal);
            try {
                const ResultsUpdate update = rebuild ? RebuildResults(home_, false) : UpdateResults(home_);
                EXPECT_TRUE(c.ours) << "not refused";
                // A rebuild replaces the file whatever it holds; the update found the damage.
                if (!rebuild) {
                    EXPECT_EQ(update.notice,
                              "成績データベースが壊れていたため、保存された開催日から作り直しました。");
                }
                EXPECT_EQ(Integrity(), "ok");
                EXPECT_EQ(Figures(), fresh);
            } catch (const InputError& e) {
                EXPECT_FALSE(c.ours) << e.what();
                EXPECT_NE(std::string(e.what()).find("成績データベースではありません"), std::string::npos);
                EXPECT_EQ(ReadFileBytes(File()), c.bytes);
            }
            fs::remove(File().string() + "-journal");
        }
    }
}

}  // namespace
}  // namespace lunavel
