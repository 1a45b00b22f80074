// The results database as a file: its schema version, migration and refusals; and the Wilson
// interval the backtest gives its rates.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/results/results_store.h"
#include "core/results/sqlite.h"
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

    test::TempDir tmp_;
    fs::path home_ = tmp_.path() / "home";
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
    UpdateResults(home_);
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

}  // namespace
}  // namespace lunavel
