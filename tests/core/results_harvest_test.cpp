// Results read from later stored days: what a later horse record says about an earlier day's runs,
// the disagreements that leave a run unknown, and a database that follows the library.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/data/archive.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/results/sqlite.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"
#include "lzh_writer.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = LUNAVEL_SAMPLE_DIR;

// Writes UTF-8 text as CP932 into a record line at a field, blank-padded.
void Put(std::string& line, Field field, const std::string& utf8) {
    std::string bytes = EncodeCp932(utf8);
    bytes.resize(static_cast<std::size_t>(field.len), ' ');
    line.replace(static_cast<std::size_t>(field.pos - 1), bytes.size(), bytes);
}

// A run of an earlier day as a later horse record tells it.
struct Block {
    std::string course, date, turf, distance, finish, other;
};

void PutBlock(std::string& uma, const Block& b) {
    namespace Past = layout::Past;
    Put(uma, layout::PastField(Past::CourseCode, 1), b.course);
    Put(uma, layout::PastField(Past::Date, 1), b.date);
    Put(uma, layout::PastField(Past::JumpFlag, 1), "0");
    Put(uma, layout::PastField(Past::TurfFlag, 1), b.turf);
    Put(uma, layout::PastField(Past::Distance, 1), b.distance);
    Put(uma, layout::PastField(Past::Finish, 1), b.finish);
    Put(uma, layout::PastField(Past::OtherHorse, 1), b.other);
}

struct SampleRace {
    std::string course, date, turf, distance;
    int number = 0;
    std::vector<std::string> names;  // by horse number - 1
};

SampleRace RaceOf(const RaceDay& day, int r) {
    SampleRace race;
    const std::string& den1 = day.Den1Line[static_cast<std::size_t>(r)];
    race.course = FieldText(den1, layout::Den1::CourseCode);
    race.date = FieldText(den1, layout::Den1::Year) + FieldText(den1, layout::Den1::Month) +
                FieldText(den1, layout::Den1::Day);
    race.turf = FieldText(den1, layout::Den1::TurfFlag);
    race.distance = FieldText(den1, layout::Den1::Distance);
    race.number = StrToIntDef0(CutField(den1, layout::Den1::RaceNo));
    const int first = day.FirstRunnerOf(r);
    for (int k = 0; k < day.RunnerCountOf(r); ++k)
        race.names.push_back(
            FieldName(day.UmaLine[static_cast<std::size_t>(first + k)], layout::Uma::HorseName));
    return race;
}

std::map<int, std::string> Finishes(const fs::path& home, const SampleRace& race,
                                    std::vector<std::string>* problems = nullptr) {
    const auto results = FindRaceResults(home, race.date, race.course, race.number);
    std::map<int, std::string> out;
    if (!results) return out;
    for (const RunnerResult& r : results->runners)
        out[r.horse] = FinishText(r);
    if (problems != nullptr) *problems = results->problems;
    return out;
}

// Everything the database says, by natural keys (no row ids), for comparing two databases.
std::string Dump(const fs::path& home) {
    sqlite::Database db(ResultsDatabasePath(home), sqlite::Database::Mode::ReadOnly);
    std::string text;
    sqlite::Statement runners(
        db,
        "SELECT d.key, ra.course, ra.number, ra.problems, ra.tickets, r.number, h.name, r.mark, "
        "r.type, r.popularity, r.odds, r.state, r.finish, r.won FROM runner r "
        "JOIN race ra ON ra.id = r.race JOIN day d ON d.id = ra.day JOIN horse h ON h.id = r.horse "
        "ORDER BY d.key, ra.course, ra.number, r.number");
    while (runners.Step()) {
        for (int c = 0; c < 14; ++c)
            text += runners.Text(c) + "|";
        text += "\n";
    }
    sqlite::Statement blocks(
        db,
        "SELECT h.name, b.date, b.course, d.key, b.distance, b.surface, b.finish, o.name "
        "FROM block b JOIN horse h ON h.id = b.horse JOIN day d ON d.id = b.day "
        "LEFT JOIN horse o ON o.id = b.other ORDER BY h.name, b.date, b.course, d.key");
    while (blocks.Step()) {
        for (int c = 0; c < 8; ++c)
            text += blocks.Text(c) + "|";
        text += "\n";
    }
    return text;
}

// A library of three days: the sample Saturday, and two later days whose horse records tell how
// some of the Saturday's runners did (made from the sample Sunday's files).
class ResultsHarvest : public ::testing::Test {
protected:
    void SetUp() override {
        RaceDay day;
        ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", home_, day).loaded);
        race0_ = RaceOf(day, 0);
        race1_ = RaceOf(day, 1);
        race2_ = RaceOf(day, 2);
        ASSERT_GE(race0_.names.size(), 9U);
        ASSERT_GE(race2_.names.size(), 3U);
        // The database exists from here, so every import keeps it current.
        UpdateResults(home_);

        RaceDay sunday;
        const fs::path source = tmp_.path() / "source";
        fs::create_directories(source);
        ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", source, sunday).loaded);
        den1_ = SplitLines(ReadFileBytes(source / "mol_den1.md2"));
        den2_ = ReadFileBytes(source / "mol_den2.md2");
        uma_ = SplitLines(ReadFileBytes(source / "mol_uma.md2"));
        ASSERT_GE(uma_.size(), 10U);

        const SampleRace& r = race0_;
        const auto block = [&](const SampleRace& race, const std::string& finish, const std::string& other) {
            return Block{race.course, race.date, race.turf, race.distance, finish, other};
        };
        Rename(0, r.names[0], block(r, "03", r.names[1]));
        Rename(1, r.names[1], block(r, "01", r.names[4]));  // the winner names the second
        Rename(2, r.names[2], block(r, "31", r.names[1]));  // fell
        Rename(3, r.names[3], block(r, "34", r.names[1]));  // scratched
        Block longer = block(r, "05", r.names[1]);
        longer.distance = std::to_string(StrToIntDef0(r.distance) + 200);
        Rename(4, r.names[5], longer);  // another distance: not this run
        Rename(5, r.names[6], block(r, "06", r.names[1]));
        // Race 2: only a loser's record, naming the winner.
        Rename(6, race2_.names[0], block(race2_, "04", race2_.names[2]));
        later1_ = WriteDay("hb090607.lzh", "20090607", uma_);
        std::vector<std::string> uma2 = uma_;
        PutBlock(uma2[5], block(r, "05", r.names[1]));  // the next week says otherwise
        later2_ = WriteDay("hb090614.lzh", "20090614", uma2);
    }

    void Rename(std::size_t line, const std::string& name, const Block& b) {
        Put(uma_[line], layout::Uma::HorseName, name);
        PutBlock(uma_[line], b);
    }

    // An archive of the Sunday's files under another date and with these horse records.
    fs::path WriteDay(const std::string& name, const std::string& date, const std::vector<std::string>& uma) {
        std::vector<std::string> den1 = den1_;
        for (std::string& line : den1)
            line.replace(12, 8, date);
        const fs::path archive = tmp_.path() / name;
        test::WriteLzh(
            archive,
            {{"mol_den1.md2", JoinCrLf(den1)}, {"mol_den2.md2", den2_}, {"mol_uma.md2", JoinCrLf(uma)}});
        return archive;
    }

    void Import(const fs::path& archive) {
        RaceDay day;
        const ImportResult result = ImportArchive(archive, home_, day);
        ASSERT_TRUE(result.loaded);
        // These days carry no odds archive: that warning, and nothing after it.
        ASSERT_EQ(result.message.rfind(kNoOddsMessage, 0), 0u) << result.message;
        ASSERT_EQ(result.message.find('\n'), std::string::npos) << result.message;
    }

    test::TempDir tmp_;
    fs::path home_ = tmp_.path() / "home";
    SampleRace race0_, race1_, race2_;
    std::vector<std::string> den1_, uma_;
    std::string den2_;
    fs::path later1_, later2_;
};

TEST_F(ResultsHarvest, LaterRecordsTellFinishesWinnersAndDisagreements) {
    Import(later1_);
    Import(later2_);
    std::vector<std::string> problems;
    const std::map<int, std::string> race0 = Finishes(home_, race0_, &problems);
    ASSERT_EQ(race0.size(), race0_.names.size());
    EXPECT_EQ(race0.at(1), "3");
    EXPECT_EQ(race0.at(2), "1");
    EXPECT_EQ(race0.at(3), "落馬");
    EXPECT_EQ(race0.at(4), "取消");
    EXPECT_EQ(race0.at(5), "2");  // named by the winner's record
    // A record of another distance, and two records that disagree, say nothing of the finish; the
    // winner is known all the same.
    EXPECT_EQ(race0.at(6), "1着以外");
    EXPECT_EQ(race0.at(7), "1着以外");
    EXPECT_EQ(race0.at(8), "1着以外");
    ASSERT_EQ(problems.size(), 2U);
    EXPECT_NE(problems[0].find(race0_.names[5]), std::string::npos);
    EXPECT_NE(problems[0].find("距離"), std::string::npos);
    EXPECT_NE(problems[1].find(race0_.names[6]), std::string::npos);
    EXPECT_NE(problems[1].find("食い違"), std::string::npos);

    const std::map<int, std::string> race1 = Finishes(home_, race1_);
    ASSERT_EQ(race1.size(), race1_.names.size());
    for (const auto& [horse, text] : race1)
        EXPECT_EQ(text, "?") << horse;

    const std::map<int, std::string> race2 = Finishes(home_, race2_);
    EXPECT_EQ(race2.at(1), "4");
    EXPECT_EQ(race2.at(3), "1");
    EXPECT_EQ(race2.at(2), "1着以外");
}

TEST_F(ResultsHarvest, ForgetAndImportAgainLeaveWhatARebuildMakes) {
    Import(later1_);
    Import(later2_);
    const std::string both = Dump(home_);

    EXPECT_EQ(ForgetDayAndResults(home_, "20090607"), "");
    // Only the next week speaks now: no more disagreement about horse 7.
    std::vector<std::string> problems;
    const std::map<int, std::string> race0 = Finishes(home_, race0_, &problems);
    EXPECT_EQ(race0.at(7), "5");
    EXPECT_EQ(problems.size(), 1U);
    const std::string forgotten = Dump(home_);
    RebuildResults(home_, false);
    EXPECT_EQ(Dump(home_), forgotten);

    Import(later1_);
    EXPECT_EQ(Dump(home_), both);
    RebuildResults(home_, false);
    EXPECT_EQ(Dump(home_), both);
}

TEST_F(ResultsHarvest, DamagedDayIsSkippedAndListed) {
    Import(later1_);
    Import(later2_);
    // A record file changed after it was stored: the day is left out, the others stay.
    const fs::path uma = LibraryFolder(home_) / "20090614-01-04" / "mol_uma.md2";
    ASSERT_TRUE(fs::exists(uma)) << "library key changed";
    WriteFileAtomic(uma, ReadFileBytes(uma) + "x");
    const ResultsUpdate update = UpdateResults(home_);
    ASSERT_EQ(update.skipped.size(), 1U);
    EXPECT_EQ(update.skipped[0].key, "20090614-01-04");
    EXPECT_EQ(update.removed, 1);
    // Without the next week, horse 7's finish is the Sunday's.
    EXPECT_EQ(Finishes(home_, race0_).at(7), "6");
}

}  // namespace
}  // namespace lunavel
