#include "core/library/day_library.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/staging/staging.h"
#include "core/text/html_text.h"
#include "failing_renames.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = LUNAVEL_SAMPLE_DIR;
constexpr const char* kSunday = "20090607-01-04";
constexpr const char* kSaturday = "20090606-01-04";

std::string Bytes(const fs::path& path) {
    return ReadFileBytes(path);
}

class DayLibraryTest : public ::testing::Test {
protected:
    // Both sample days, the Sunday imported last (so it is current).
    void ImportBoth() {
        ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", data_, day_).loaded);
        ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", data_, day_).loaded);
    }
    fs::path Entry(const char* key) const { return LibraryFolder(data_) / key; }

    test::TempDir tmp_;
    const fs::path data_ = tmp_.path() / "data";
    RaceDay day_;
};

TEST_F(DayLibraryTest, ImportKeepsEachDayNewestFirst) {
    ImportBoth();
    const std::vector<StoredDay> days = ListDays(data_);
    ASSERT_EQ(days.size(), 2u);
    struct Expected {
        const char* key;
        const char* date;
        const char* weekday;
        const char* mainRace;
    };
    const Expected expected[] = {{kSunday, "20090607", "日", "瑠璃光マイル記念"},
                                 {kSaturday, "20090606", "土", "翡翠カップ"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(days[i].key, expected[i].key);
        EXPECT_EQ(days[i].date, expected[i].date);
        EXPECT_EQ(days[i].weekday, expected[i].weekday);
        EXPECT_EQ(days[i].courses, "東京・阪神");
        EXPECT_EQ(days[i].races, 24);
        EXPECT_EQ(days[i].mainRace, expected[i].mainRace);
        EXPECT_EQ(days[i].state, DayState::Ok);
        // The entry holds the day exactly as it was imported: the Sunday is current, so its files
        // are the data folder's.
        if (i == 0) {
            for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"})
                EXPECT_EQ(Bytes(Entry(kSunday) / name), Bytes(data_ / name)) << name;
        }
    }
}

TEST_F(DayLibraryTest, OpenMakesAStoredDayCurrentAndStoredLoadLeavesItAlone) {
    ImportBoth();
    const std::string sundayDen1 = Bytes(data_ / "mol_den1.md2");

    // --day: the Saturday is loaded, the current (Sunday) files stay as they are.
    RaceDay other;
    LoadStoredDay(data_, "20090606", other);
    EXPECT_EQ(other.Races[0].RaceDate, "2009/06/06(土)");
    EXPECT_EQ(Bytes(data_ / "mol_den1.md2"), sundayDen1);

    struct Case {
        const char* wanted;
        const char* date;
    };
    for (const Case& c : {Case{"20090606", "2009/06/06(土)"}, Case{kSunday, "2009/06/07(日)"}}) {
        SCOPED_TRACE(c.wanted);
        OpenDay(data_, c.wanted, day_);
        EXPECT_EQ(day_.RaceCount, 24);
        EXPECT_EQ(day_.Races[0].RaceDate, c.date);
        RaceDay reloaded;
        ASSERT_TRUE(reloaded.LoadRaceDay(data_));
        EXPECT_EQ(reloaded.Den1Line, day_.Den1Line);
    }
    // Opening changed no entry and left no temporary folder behind.
    EXPECT_EQ(ListDays(data_).size(), 2u);
    for (const auto& e : fs::directory_iterator(data_))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(DayLibraryTest, ReimportReplacesTheEntry) {
    ImportBoth();
    // Damage the Sunday's entry, then import the Sunday again: a whole entry takes its place.
    fs::remove(Entry(kSunday) / "mol_uma.md2");
    ASSERT_EQ(ListDays(data_)[0].state, DayState::Damaged);
    ASSERT_TRUE(ImportArchive(kSample / "md3_hb090607.lzh", data_, day_).loaded);
    const std::vector<StoredDay> days = ListDays(data_);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].key, kSunday);
    EXPECT_EQ(days[0].state, DayState::Ok);
    EXPECT_EQ(Bytes(Entry(kSunday) / "mol_uma.md2"), Bytes(data_ / "mol_uma.md2"));
}

// The private folders of prepared entries beside the library's entries.
int PreparedFolders(const fs::path& data) {
    int count = 0;
    for (const auto& e : fs::directory_iterator(LibraryFolder(data)))
        count += e.path().filename().string().starts_with(".new-") ? 1 : 0;
    return count;
}

TEST_F(DayLibraryTest, MovingPreparedEntriesKeepsExactlyTheMovedOne) {
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", data_, day_).loaded);
    ForgetDay(data_, kSunday);
    const ChangeHold hold(data_);  // prepared entries live under the hold they were made in
    const RaceDayFiles files = RaceDayFiles::In(data_);
    PreparedDay kept = PrepareDay(data_, files, day_);
    PreparedDay dropped = PrepareDay(data_, files, day_);
    ASSERT_EQ(PreparedFolders(data_), 2);

    // Onto a live entry: the old one's folder goes, the moved one's stays and the source is empty.
    dropped = std::move(kept);
    EXPECT_EQ(PreparedFolders(data_), 1);
    EXPECT_EQ(dropped.Key(), kSunday);
    // Onto itself: nothing changes.
    PreparedDay& alias = dropped;
    dropped = std::move(alias);
    EXPECT_EQ(PreparedFolders(data_), 1);
    EXPECT_EQ(dropped.Key(), kSunday);
    // Onto an empty one, as an import keeps its entry.
    PreparedDay stored;
    stored = std::move(dropped);
    EXPECT_EQ(PreparedFolders(data_), 1);

    kept.Install();  // moved from: nothing to put in place
    dropped.Install();
    EXPECT_TRUE(ListDays(data_).empty());
    stored.Install();
    EXPECT_EQ(PreparedFolders(data_), 0);
    const std::vector<StoredDay> days = ListDays(data_);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].key, kSunday);
    EXPECT_EQ(days[0].state, DayState::Ok);
}

TEST_F(DayLibraryTest, ImportTellsWhenTheCurrentDayCouldNotBeStored) {
    ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", data_, day_).loaded);
    ImportResult result;
    {
        // The entry is put in place last, after the day became current: that rename fails.
        const test::FailingRenames full([&](const fs::path& to) { return to == Entry(kSunday); });
        result = ImportArchive(kSample / "hb090607.lzh", data_, day_);
    }
    EXPECT_TRUE(result.loaded);
    EXPECT_TRUE(result.message.starts_with("データを読み込みましたが、開催日を保存できませんでした。\r\n"))
        << result.message;
    EXPECT_NE(result.message.find(Entry(kSunday).string()), std::string::npos) << result.message;

    // The Sunday is current, in memory and in the data folder.
    EXPECT_EQ(day_.Races[0].RaceDate, "2009/06/07(日)");
    RaceDay reloaded;
    ASSERT_TRUE(reloaded.LoadRaceDay(data_));
    EXPECT_EQ(reloaded.Den1Line, day_.Den1Line);
    // Only the Saturday is stored, and the entry that could not be put in place left nothing.
    const std::vector<StoredDay> days = ListDays(data_);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].key, kSaturday);
    EXPECT_EQ(PreparedFolders(data_), 0);
}

TEST_F(DayLibraryTest, DamagedEntryIsListedAndRefused) {
    struct Case {
        const char* what;
        void (*damage)(const fs::path& entry);
        bool listedDamaged;  // a change of the same size and time is seen only when opening
    };
    const Case cases[] = {
        {"horse file deleted", [](const fs::path& e) { fs::remove(e / "mol_uma.md2"); }, true},
        {"summary deleted", [](const fs::path& e) { fs::remove(e / "day.txt"); }, true},
        {"header file cut short",
         [](const fs::path& e) {
             fs::resize_file(e / "mol_den1.md2", fs::file_size(e / "mol_den1.md2") - 10);
         },
         true},
        {"byte changed in place, time put back",
         [](const fs::path& e) {
             const fs::path file = e / "mol_den2.md2";
             const auto time = fs::last_write_time(file);
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(100);
             f.put('#');
             f.close();
             fs::last_write_time(file, time);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const fs::path data = tmp.path();
        RaceDay day;
        ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", data, day).loaded);
        ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", data, day).loaded);
        // Opening copies; the Saturday's entry no longer shares the current files.
        c.damage(LibraryFolder(data) / kSaturday);

        const std::vector<StoredDay> days = ListDays(data);
        ASSERT_EQ(days.size(), 2u);  // the damage never stops the list
        EXPECT_EQ(days[0].state, DayState::Ok);
        EXPECT_EQ(days[1].date, "20090606");
        EXPECT_EQ(days[1].state == DayState::Damaged, c.listedDamaged);
        EXPECT_EQ(days[1].problem.empty(), !c.listedDamaged);

        const std::string den1Before = Bytes(data / "mol_den1.md2");
        const RaceDay dayBefore = day;
        try {
            OpenDay(data, "20090606", day);
            ADD_FAILURE() << "a damaged day opened";
        } catch (const InputError& e) {
            EXPECT_TRUE(
                std::string(e.what()).starts_with("保存された開催日 20090606 のファイルが壊れているか"))
                << e.what();
        }
        RaceDay other;
        EXPECT_THROW(LoadStoredDay(data, "20090606", other), InputError);
        EXPECT_EQ(Bytes(data / "mol_den1.md2"), den1Before);
        EXPECT_EQ(day.Den1Line, dayBefore.Den1Line);
        // Removing works on a damaged entry too.
        ForgetDay(data, "20090606");
        EXPECT_EQ(ListDays(data).size(), 1u);
    }
}

TEST_F(DayLibraryTest, ForgetAndUnknownDays) {
    ImportBoth();
    ForgetDay(data_, kSunday);
    const std::vector<StoredDay> days = ListDays(data_);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].key, kSaturday);
    // The current day's files are not the library's: forgetting its entry leaves them.
    RaceDay current;
    EXPECT_TRUE(current.LoadRaceDay(data_));
    for (const char* wanted : {"20090607", "20090608", "../20090606-01-04", "x"}) {
        SCOPED_TRACE(wanted);
        EXPECT_THROW(OpenDay(data_, wanted, day_), InputError);
        EXPECT_THROW(ForgetDay(data_, wanted), InputError);
    }
    EXPECT_EQ(ListDays(data_).size(), 1u);
}

TEST_F(DayLibraryTest, FailedImportKeepsNothing) {
    const fs::path bad = tmp_.path() / "hb090614.lzh";
    std::string archive = Bytes(kSample / "hb090607.lzh");
    archive.resize(archive.size() / 2);  // a truncated download
    test::WriteBytes(bad, archive);
    const ImportResult result = ImportArchive(bad, data_, day_);
    EXPECT_FALSE(result.loaded);
    EXPECT_FALSE(result.message.empty());
    EXPECT_FALSE(fs::exists(LibraryFolder(data_)));
    EXPECT_TRUE(ListDays(data_).empty());
}

// A library folder that is a link to a folder elsewhere: an import that fails after its entry was
// prepared removes that entry only, never the link.
TEST_F(DayLibraryTest, FailedImportLeavesALinkedLibraryInPlace) {
    ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", data_, day_).loaded);
    const fs::path elsewhere = tmp_.path() / "elsewhere";
    fs::rename(LibraryFolder(data_), elsewhere);
    fs::create_directory_symlink(elsewhere, LibraryFolder(data_));
    {
        const test::FailingRenames full([&](const fs::path& to) { return to == data_ / "mol_uma.md2"; });
        EXPECT_THROW(ImportArchive(kSample / "hb090607.lzh", data_, day_), IoError);
    }
    EXPECT_TRUE(fs::is_symlink(LibraryFolder(data_)));
    const std::vector<StoredDay> days = ListDays(data_);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].key, kSaturday);
    EXPECT_EQ(day_.Races[0].RaceDate, "2009/06/06(土)");
}

// FNV-1a of the bytes, as the summary records it.
std::string Fnv(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Writes the summary of an entry for the files it now holds, as a hand-made entry would have it.
void Restamp(const fs::path& entry, const std::string& date, int races) {
    std::string text = "date=" + date +
                       "\r\nweekday=土\r\ncourses=東京・阪神\r\nraces=" + std::to_string(races) +
                       "\r\nmain=x\r\n";
    for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((entry / name).c_str(), &st), 0);
        const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        // A file beyond what is ever read needs no hash: its size refuses it first.
        const std::string hash =
            st.st_size > 64 * 1024 * 1024 ? std::string(16, '0') : Fnv(Bytes(entry / name));
        text += "file=" + std::string(name) + " " + std::to_string(st.st_size) + " " + std::to_string(mtime) +
                " " + hash + "\r\n";
    }
    test::WriteBytes(entry / "day.txt", text);
}

TEST_F(DayLibraryTest, StoredDayIsRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* what;
        const char* wanted;
        void (*change)(const fs::path& library);  // changes the Saturday's entry
        const char* message;                      // a part of the refusal
        bool listedDamaged;
    };
    const Case cases[] = {
        {"no races", "20090606",
         [](const fs::path& library) {
             test::WriteBytes(library / kSaturday / "mol_den1.md2", "");
             Restamp(library / kSaturday, "20090606", 0);
         },
         "保存された開催日 20090606 にはレースがありません。", false},
        {"summary of another date", "20090614",
         [](const fs::path& library) { Restamp(library / kSaturday, "20090614", 24); },
         "保存された開催日 20090614 はありません。", true},
        {"summary of another date, opened by its key", "20090606",
         [](const fs::path& library) { Restamp(library / kSaturday, "20090614", 24); },
         "day.txt の日付がフォルダ名と合いません", true},
        {"races of another date than the key", "20090614",
         [](const fs::path& library) {
             fs::rename(library / kSaturday, library / "20090614-01-04");
             Restamp(library / "20090614-01-04", "20090614", 24);
         },
         "レースの開催日がフォルダ名と合いません", false},
        {"another day's odds, as an earlier version stored them", "20090606",
         [](const fs::path& library) {
             fs::remove(library / kSaturday / "mol_ods.md2");
             fs::copy_file(library / kSunday / "mol_ods.md2", library / kSaturday / "mol_ods.md2");
             Restamp(library / kSaturday, "20090606", 24);
         },
         "mol_ods.md2 に別の開催日の予想オッズが入っています", true},
        {"summary too large", "20090606",
         [](const fs::path& library) {
             test::WriteBytes(library / kSaturday / "day.txt", std::string(65 * 1024, 'x'));
         },
         "day.txt が大きすぎます", true},
        {"record file too large", "20090606",
         [](const fs::path& library) {
             fs::resize_file(library / kSaturday / "mol_uma.md2", 200u * 1024 * 1024);  // sparse
             Restamp(library / kSaturday, "20090606", 24);
         },
         "mol_uma.md2 が大きすぎます", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const fs::path data = tmp.path();
        RaceDay day;
        ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", data, day).loaded);
        ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", data, day).loaded);
        // The Saturday's own files, no longer shared with anything current.
        for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"}) {
            const fs::path file = LibraryFolder(data) / kSaturday / name;
            const std::string bytes = Bytes(file);
            fs::remove(file);
            test::WriteBytes(file, bytes);
        }
        c.change(LibraryFolder(data));

        bool damaged = false;
        for (const StoredDay& listed : ListDays(data)) {
            EXPECT_EQ(listed.key.substr(0, 8), listed.date);  // the key names the day
            damaged = damaged || listed.state == DayState::Damaged;
        }
        EXPECT_EQ(damaged, c.listedDamaged);

        const std::string den1Before = Bytes(data / "mol_den1.md2");
        const RaceDay dayBefore = day;
        for (const bool open : {true, false}) {
            try {
                RaceDay other = day;
                open ? OpenDay(data, c.wanted, day) : LoadStoredDay(data, c.wanted, other);
                ADD_FAILURE() << "the day was taken";
            } catch (const InputError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(Bytes(data / "mol_den1.md2"), den1Before);
        EXPECT_EQ(day.Den1Line, dayBefore.Den1Line);
    }
}

// A day imported without its odds archive finds the previous day's odds file in the data folder:
// neither its library entry nor the current day (after the import, or after opening the entry
// later) may keep those odds.
TEST_F(DayLibraryTest, AnotherDaysOddsNeverStayWithADay) {
    const fs::path in = tmp_.path() / "in";
    fs::create_directories(in);
    fs::copy_file(kSample / "hb090606.lzh", in / "HB090606.LZH");  // no odds archive beside it
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", data_, day_).loaded);
    const std::string sundayOdds = Bytes(data_ / "mol_ods.md2");
    ASSERT_FALSE(sundayOdds.empty());

    const ImportResult result = ImportArchive(in / "HB090606.LZH", data_, day_);
    ASSERT_TRUE(result.loaded);
    EXPECT_EQ(result.message, kNoOddsMessage + (in / "J090606.LZH").string());
    EXPECT_EQ(Bytes(data_ / "mol_ods.md2"), "");
    EXPECT_FALSE(fs::exists(Entry(kSaturday) / "mol_ods.md2"));
    for (int r = 0; r < day_.RaceCount; ++r)
        EXPECT_FALSE(day_.OddsMatch(r)) << r;
    for (const StoredDay& listed : ListDays(data_))
        EXPECT_EQ(listed.state, DayState::Ok) << listed.key;

    // The Sunday current again, then the Saturday opened from the library.
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", data_, day_).loaded);
    ASSERT_EQ(Bytes(data_ / "mol_ods.md2"), sundayOdds);
    OpenDay(data_, "20090606", day_);
    EXPECT_EQ(Bytes(data_ / "mol_ods.md2"), "");
    EXPECT_EQ(Bytes(Entry(kSunday) / "mol_ods.md2"), sundayOdds);

    // With its odds archive the Saturday gets odds of its own, and its entry keeps them.
    ASSERT_TRUE(ImportArchive(kSample / "hb090606.lzh", data_, day_).loaded);
    EXPECT_NE(Bytes(data_ / "mol_ods.md2"), "");
    EXPECT_EQ(Bytes(Entry(kSaturday) / "mol_ods.md2"), Bytes(data_ / "mol_ods.md2"));
    EXPECT_TRUE(day_.OddsMatch(0));
}

TEST_F(DayLibraryTest, ManyEntriesOfOneDateAreListedWithACountOfTheRest) {
    for (int i = 10; i < 40; ++i)
        fs::create_directories(LibraryFolder(data_) / ("20090606-" + std::to_string(i)));
    try {
        FindDay(data_, "20090606");
        ADD_FAILURE() << "one of many was chosen";
    } catch (const InputError& e) {
        const std::vector<std::string> lines = SplitLines(e.what());
        ASSERT_EQ(lines.size(), kMaxListedKeys + 2) << e.what();
        EXPECT_EQ(lines[1], "20090606-10");
        EXPECT_EQ(lines.back(), "ほか 10 件");
    }
}

// What a killed install (in this version and as an older one named it) or removal left: the entry
// set aside returns, the rest goes, at the next look at the library.
TEST_F(DayLibraryTest, LeftoversOfKilledInstallsAndRemovalsAreSetRight) {
    ImportBoth();
    const fs::path library = LibraryFolder(data_);
    fs::rename(library / kSaturday, library / ".20090606-01-04.old-4242");
    fs::create_directories(library / ".20090607-01-04.old" / "x");
    fs::create_directories(library / ".20090601-01-04.forget" / "x");
    fs::create_directories(library / ".new-abc123" / "x");
    const std::vector<StoredDay> days = ListDays(data_);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[1].key, kSaturday);
    EXPECT_EQ(days[1].state, DayState::Ok);
    for (const auto& e : fs::directory_iterator(library))
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

// What a killed results rebuild or statistics-set build left goes at the next change of the folder;
// nothing else of the same look does.
TEST_F(DayLibraryTest, LeftoversOfKilledBuildsGoAtTheNextChange) {
    ImportBoth();
    const fs::path sets = data_ / "Stats";
    fs::create_directories(sets / ".S1.new-abc123");
    test::WriteBytes(sets / ".S1.new-abc123" / "summary.txt", "x");
    fs::create_directories(sets / "S1");
    fs::create_directories(sets / ".new-abc123");  // no set's name before it
    const char* leftovers[] = {".results.sqlite.new-abc123", ".results.sqlite.new-abc123-journal",
                               ".results.sqlite.old-XYZ789", ".results.sqlite.old-XYZ789-wal"};
    const char* kept[] = {"results.sqlite", ".results.sqlite.new-abc", ".results.sqlite.new-abc123.txt"};
    for (const char* name : leftovers)
        test::WriteBytes(data_ / name, "x");
    for (const char* name : kept)
        test::WriteBytes(data_ / name, "x");

    { const ChangeHold hold(data_); }

    for (const char* name : leftovers)
        EXPECT_FALSE(EntryExists(data_ / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(EntryExists(data_ / name)) << name;
    EXPECT_FALSE(EntryExists(sets / ".S1.new-abc123"));
    EXPECT_TRUE(EntryExists(sets / "S1"));
    EXPECT_TRUE(EntryExists(sets / ".new-abc123"));
}

// Every path under `root` but those under `skip`, with what stands there: a file's bytes, a link's
// target, or a folder.
std::map<std::string, std::string> Tree(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            tree[name] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[name] = "folder";
        else if (it->is_regular_file())
            tree[name] = Bytes(it->path());
        else
            tree[name] = "other";
    }
    return tree;
}

// A journal is obeyed only as this program writes it, for its own staging folder, day files and
// library entry: whatever else it says, nothing outside the data folder changes, the current day
// and the library stay whole, and the journal is set aside (told, never blocking a later import).
TEST_F(DayLibraryTest, HostileJournalsAreSetAsideAndTouchNothing) {
    ImportBoth();
    const fs::path outside = tmp_.path() / "outside";
    fs::create_directories(outside);
    test::WriteBytes(outside / "mol_den1.md2", "not a day\r\n");
    test::WriteBytes(outside / "mol_den1.md2.old", "not a day\r\n");
    test::WriteBytes(tmp_.path() / "sibling.txt", "keep\r\n");
    const std::string big(64 * 1024, 'x');
    struct Case {
        const char* what;
        std::string journal;                  // the journal's text, when it is a file
        void (*plant)(const fs::path& data);  // what else stands in the data folder
    };
    const auto none = [](const fs::path&) {};
    const auto staging = [](const fs::path& data) { fs::create_directory(data / ".import-abc123"); };
    const Case cases[] = {
        {"the parent folder", "staging=..\r\nnew=mol_den1.md2\r\n", none},
        {"an absolute path", "staging=" + outside.string() + "\r\nold=mol_den1.md2\r\n", none},
        {"a name with a separator", "staging=.import-abc123/..\r\nnew=mol_den1.md2\r\n", staging},
        {"another program's name", "staging=.other-abc123\r\nnew=mol_den1.md2\r\n",
         [](const fs::path& data) { fs::create_directory(data / ".other-abc123"); }},
        {"a staging folder that is not there",
         "staging=.import-abc123\r\nnew=mol_den1.md2\r\nnew=mol_den2.md2\r\nnew=mol_uma.md2\r\n"
         "new=mol_ods.md2\r\n",
         none},
        {"a staging folder that is a link", "staging=.import-abc123\r\nold=mol_den1.md2\r\n",
         [](const fs::path& data) { fs::create_directory_symlink("../outside", data / ".import-abc123"); }},
        {"an old file that is a link", "staging=.import-abc123\r\nold=mol_den1.md2\r\n",
         [](const fs::path& data) {
             fs::create_directory(data / ".import-abc123");
             fs::create_symlink("../../outside/mol_den1.md2", data / ".import-abc123" / "mol_den1.md2.old");
         }},
        {"a file not of the day", "staging=.import-abc123\r\nnew=../sibling.txt\r\n", staging},
        {"an entry that is not ours",
         "staging=.import-abc123\r\nnew=mol_den1.md2\r\nentry=..\r\nkey=20090607-01-04\r\n", staging},
        {"a key with a separator",
         "staging=.import-abc123\r\nnew=mol_den1.md2\r\nentry=.new-abc123\r\nkey=../../x\r\n", staging},
        {"binary bytes", std::string("staging=.import-abc123\0\xff\x81\r\nnew=mol_den1.md2\r\n", 45),
         staging},
        {"a huge journal", "staging=.import-abc123\r\nnew=mol_den1.md2\r\n" + big, staging},
        {"a folder", "",
         [](const fs::path& data) { fs::create_directories(data / ".commit-journal" / "x"); }},
        {"a FIFO", "",
         [](const fs::path& data) { ASSERT_EQ(::mkfifo((data / ".commit-journal").c_str(), 0600), 0); }},
        {"a link", "",
         [](const fs::path& data) {
             test::WriteBytes(data / "../outside/journal", "staging=..\r\nnew=mol_den1.md2\r\n");
             fs::create_symlink("../outside/journal", data / ".commit-journal");
         }},
    };
    std::vector<std::string> notices;
    SetDataFolderRepairNotice([&](const std::string& notice) { notices.push_back(notice); });
    const std::vector<StoredDay> library = ListDays(data_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        c.plant(data_);
        if (!c.journal.empty()) test::WriteBytes(data_ / ".commit-journal", c.journal);
        const auto before = Tree(tmp_.path(), data_);
        const auto beforeDays = Tree(data_ / "Days", {});
        std::map<std::string, std::string> day;
        for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"})
            day[name] = Bytes(data_ / name);

        { const ChangeHold hold(data_); }

        EXPECT_EQ(Tree(tmp_.path(), data_), before);
        EXPECT_EQ(Tree(data_ / "Days", {}), beforeDays);
        for (const auto& [name, bytes] : day)
            EXPECT_EQ(Bytes(data_ / name), bytes) << name;
        EXPECT_FALSE(EntryExists(data_ / ".commit-journal"));
        int asides = 0;
        for (const auto& e : fs::directory_iterator(data_)) {
            if (!e.path().filename().string().starts_with(".commit-journal.damaged-")) continue;
            ++asides;
            std::error_code ec;
            fs::remove_all(e.path(), ec);
        }
        EXPECT_EQ(asides, 1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("従いませんでした"), std::string::npos) << notices[0];
        // Nothing is blocked: the next import commits.
        ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", data_, day_).loaded);
        EXPECT_EQ(ListDays(data_).size(), library.size());
        for (const auto& e : fs::directory_iterator(data_)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".import-") || name.starts_with(".other-")) fs::remove_all(e.path());
        }
    }
    SetDataFolderRepairNotice({});
}

TEST(DataFolderLockTest, ALinkInPlaceOfTheLockFileIsCalledALink) {
    test::TempDir dir;
    test::WriteBytes(dir.path() / "elsewhere", "");
    fs::create_symlink("elsewhere", dir.path() / kDataFolderLockName);
    try {
        const DataFolderLock lock(dir.path());
        ADD_FAILURE() << "locked through a link";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("シンボリックリンクのため"), std::string::npos) << e.what();
    }
}

// Another thread holding the folder: a wait of no time fails at once, and a wait that is given up
// says so; each wait is begun and ended once.
TEST(DataFolderLockTest, AWaitRunsOutOrIsGivenUp) {
    test::TempDir dir;
    std::promise<void> taken, release;
    std::thread holder([&] {
        const DataFolderLock lock(dir.path());
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    struct Case {
        const char* name;
        DataFolderWait wait;
        const char* says;
    };
    int started = 0, ended = 0;
    const auto count = [&](DataFolderWait wait) {
        wait.started = [&](const std::string& notice) {
            ++started;
            EXPECT_NE(notice.find("別の処理"), std::string::npos) << notice;
        };
        wait.ended = [&] { ++ended; };
        return wait;
    };
    DataFolderWait noTime;
    noTime.limit = std::chrono::milliseconds(0);
    DataFolderWait givenUp;
    givenUp.limit = std::nullopt;
    givenUp.cancelled = [] { return true; };
    const Case cases[] = {
        {"no time", count(noTime), "別の処理が使用中です"},
        {"given up", count(givenUp), "待つのをやめました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started = ended = 0;
        SetDataFolderWait(c.wait);
        try {
            const DataFolderLock lock(dir.path());
            ADD_FAILURE() << "taken while another thread holds it";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(ended, started);
        EXPECT_LE(started, 1);
    }
    EXPECT_EQ(started, 1);  // the given-up wait began before it was given up
    SetDataFolderWait({});
    release.set_value();
    holder.join();
    const DataFolderLock lock(dir.path());
}

TEST(HtmlToPlainTextTest, Cells) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<BR><P ALIGN=\"center\">4位</P>", "\n4位"},
        {"牡4歳<BR><font color=\"#0000FF\"><A HREF=\"1\">名</A></font><BR>58.0", "牡4歳\n名\n58.0"},
        {"<font color=\"#0033CC\">10.9</font>&nbsp;", "10.9 "},
        {"a &amp; b &lt;c&gt; &quot;d&quot; &unknown;", "a & b <c> \"d\" &unknown;"},
        {"1 < 2", "1 < 2"},
        {"1 < 2 &amp; 3", "1 < 2 & 3"},
        {"a<br/>b< BR >c<BRX>d", "a\nb\ncd"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlToPlainText(c.html), c.text) << c.html;
}

TEST(HtmlToPlainTextTest, TagsAndAttributes) {
    std::vector<CellHtmlTag> tags;
    std::vector<std::string> texts;
    ReadCellHtml(
        "x&NBSP;<P ALIGN=\"center\">y</P>", "_", [&](const std::string& t) { texts.push_back(t); },
        [&](const CellHtmlTag& tag) { tags.push_back(tag); });
    EXPECT_EQ(texts, (std::vector<std::string>{"x_", "y"}));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, "p");
    EXPECT_EQ(tags[0].attributes, "ALIGN=\"center\"");
    EXPECT_EQ(tags[1].name, "/p");

    struct Case {
        const char* attributes;
        const char* value;
    };
    const Case cases[] = {
        {"ALIGN=\"center\"", "center"},  {"align='right' x=1", "right"},
        {"Align = left size=2", "left"}, {"size=2", ""},
        {"ALIGN=\"open", "open"},        {"ALIGN", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellHtmlAttribute(c.attributes, "align"), c.value) << c.attributes;
}

// The period a window offers: the days that can be opened, whatever their order in the list.
TEST(PeriodOfDaysTest, OnlyDaysThatCanBeOpened) {
    const auto day = [](const char* date, DayState state) {
        StoredDay d;
        d.date = date;
        d.state = state;
        return d;
    };
    const StoredPeriod period = PeriodOfDays(
        {day("20100116", DayState::Ok), day("20100102", DayState::Damaged), day("20100109", DayState::Ok),
         day("20100130", DayState::Damaged), day("20100123", DayState::Ok)});
    EXPECT_EQ(period.days, 3);
    EXPECT_EQ(period.first, "20100109");
    EXPECT_EQ(period.last, "20100123");
    const StoredPeriod none = PeriodOfDays({day("20100102", DayState::Damaged)});
    EXPECT_EQ(none.days, 0);
    EXPECT_TRUE(none.first.empty() && none.last.empty());
}

}  // namespace
}  // namespace lunavel
