/*
 * Checks RaceDay loading and the line readers it relies on. MakeDay builds fixed-width record
 * lines with RecordLine: one header line and one odds line per race, and one den2 line and one uma
 * line per runner. WriteDay joins them with CRLF into the four .md2 files of a temporary folder.
 * Most tests load a good day first, then load a second folder and check the tables, the runner
 * addressing through FirstRunnerOf and SelectRace, and that a refused load leaves the earlier day
 * as it was. Other tests check that line splitting, read pieces and size limits agree, and which
 * of IoError, InputError and ConversionError each failure raises.
 */
#include "core/data/race_day.h"

#include <gtest/gtest.h>

#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace L = layout;
using test::RecordLine;

// A header line of race `no` at 東京 with `runners` runners; the key carries the race number.
std::string HeaderLine(int no, int runners, std::string_view day = "07") {
    // The race number is zero-padded to two digits and the runner count is space-padded to two
    // characters, so 8 runners are stored, and read back, as " 8".
    std::string raceNo = std::to_string(no);
    if (raceNo.size() < 2) raceNo.insert(0, "0");
    std::string count = std::to_string(runners);
    if (count.size() < 2) count.insert(0, " ");
    return RecordLine(L::Den1::Md2Length)
        .Set(L::Den1::CourseCode, "04")
        .Set({3, 4}, "2009")
        .Set(L::Den1::Kai, "03")
        .Set(L::Den1::Nichi, "04")
        .Set(L::Den1::RaceNo, raceNo)
        .Set(L::Den1::Year, "2009")
        .Set(L::Den1::Month, "06")
        .Set(L::Den1::Day, day)
        .Set(L::Den1::DayOfWeekCode, "02")
        .Set(L::Den1::TurfFlag, "1")
        .Set(L::Den1::Distance, "1600")
        .Set(L::Den1::RunnerCount, count)
        .str();
}

std::string OddsLine(std::string_view header) {
    // Each odds line carries the first 22 characters of its race's header as its key. A day built
    // with another day string therefore gives odds that OddsMatch rejects.
    return RecordLine(L::Ods::Md2Length).SetRaw(L::Ods::RaceKey, header.substr(0, 22)).str();
}

struct DayFiles {
    std::vector<std::string> den1, den2, uma, ods;
};

// A day of `races` races with `runners` runners each.
DayFiles MakeDay(int races, int runners, std::string_view day = "07") {
    DayFiles files;
    for (int r = 0; r < races; ++r) {
        files.den1.push_back(HeaderLine(r + 1, runners, day));
        files.ods.push_back(OddsLine(files.den1.back()));
        for (int k = 0; k < runners; ++k) {
            files.den2.push_back(
                RecordLine(L::Den2::Md2Length)
                    .Set(L::Den2::HorseName, "ホース" + std::to_string(r) + "-" + std::to_string(k))
                    .str());
            files.uma.push_back(RecordLine(200).Set(L::Uma::HorseName, "馬" + std::to_string(k)).str());
        }
    }
    return files;
}

void WriteDay(const std::filesystem::path& folder, const DayFiles& files, bool withOdds = true) {
    test::WriteBytes(folder / "mol_den1.md2", JoinCrLf(files.den1));
    test::WriteBytes(folder / "mol_den2.md2", JoinCrLf(files.den2));
    test::WriteBytes(folder / "mol_uma.md2", JoinCrLf(files.uma));
    if (withOdds) test::WriteBytes(folder / "mol_ods.md2", JoinCrLf(files.ods));
}

TEST(LoadRaceDay, FillsTablesAndAddressesRunners) {
    test::TempDir dir;
    // 36 races of 14 runners each give 504 runner lines, and Den2Line[503] is the last one.
    WriteDay(dir.path(), MakeDay(36, 14));  // 504 runners
    RaceDay day;
    ASSERT_TRUE(day.LoadRaceDay(dir.path()));
    EXPECT_EQ(day.RaceCount, 36);
    EXPECT_EQ(day.Races[35].RaceNumber, "36");
    EXPECT_EQ(day.Races[0].RaceRunnerCount, "14");
    EXPECT_EQ(day.Races[0].RaceDistance, "1600");
    EXPECT_EQ(day.Races[0].RaceCourse, "東京");
    EXPECT_TRUE(day.Races[2].RaceMenuCaption.starts_with("東京03R ")) << day.Races[2].RaceMenuCaption;
    EXPECT_NE(day.Den2Line[503].find("\x83\x7A"), std::string::npos);  // ホ, still CP932
    // 3 × 14 = 42, and with 14 runners the race ends at 42 + 13 = 55.
    EXPECT_EQ(day.FirstRunnerOf(3), 42);
    day.SelectRace(3);
    EXPECT_EQ(day.CurrentRace, 3);
    EXPECT_EQ(day.FirstRunner, 42);
    EXPECT_EQ(day.LastRunner, 55);
    EXPECT_TRUE(day.OddsMatch(3));
}

TEST(LoadRaceDay, MissingRecordFileLeavesDayButReadsOdds) {
    test::TempDir first;
    WriteDay(first.path(), MakeDay(2, 8));
    RaceDay day;
    ASSERT_TRUE(day.LoadRaceDay(first.path()));

    test::TempDir second;
    const DayFiles other = MakeDay(3, 8, "14");
    test::WriteBytes(second.path() / "mol_ods.md2", JoinCrLf(other.ods));
    // The second folder holds only the odds file. The load reports false and keeps both races, but
    // the odds table already holds the other day's lines.
    EXPECT_FALSE(day.LoadRaceDay(second.path()));
    EXPECT_EQ(day.RaceCount, 2);
    EXPECT_EQ(day.OdsLine[2], other.ods[2]);
    // The odds of the other day are there but do not belong to the loaded races.
    EXPECT_FALSE(day.OddsMatch(0));
}

TEST(LoadRaceDay, SmallerDayAfterLargerKeepsOldSlotsOutOfReach) {
    test::TempDir big, small;
    WriteDay(big.path(), MakeDay(36, 10));
    WriteDay(small.path(), MakeDay(24, 10, "14"), /*withOdds=*/false);
    RaceDay day;
    ASSERT_TRUE(day.LoadRaceDay(big.path()));
    ASSERT_TRUE(day.LoadRaceDay(small.path()));
    EXPECT_EQ(day.RaceCount, 24);
    // Slots past RaceCount are not cleared.
    EXPECT_FALSE(day.Den1Line[30].empty());  // left from the earlier day, never reached
    // SelectRace checks against RaceCount, not against what the tables still hold.
    EXPECT_THROW(day.SelectRace(30), InputError);
    // The earlier day's odds file stays; its race key (another date) keeps it from being used.
    EXPECT_FALSE(day.OddsMatch(0));
}

TEST(LoadRaceDay, RefusesDaysBeyondCapacityAndKeepsTheLoadedDay) {
    struct Case {
        const char* name;
        DayFiles files;
    };
    // 2 + 38 = 40 odds lines, and the other cases have 40 races and 7 × 143 = 1001 runners. Each
    // case is refused with InputError before any table changes.
    DayFiles tooManyOdds = MakeDay(2, 8, "14");
    for (int i = 0; i < 38; ++i)
        tooManyOdds.ods.push_back(tooManyOdds.ods[0]);
    const Case cases[] = {
        {"40 races", MakeDay(40, 1, "14")},
        {"1001 runners", MakeDay(7, 143, "14")},
        {"40 odds lines", tooManyOdds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir good, bad;
        WriteDay(good.path(), MakeDay(3, 8));
        WriteDay(bad.path(), c.files);
        RaceDay day;
        ASSERT_TRUE(day.LoadRaceDay(good.path()));
        const std::string odds0 = day.OdsLine[0];
        EXPECT_THROW(day.LoadRaceDay(bad.path()), InputError);
        EXPECT_EQ(day.RaceCount, 3);
        EXPECT_EQ(day.Races[0].RaceDate, "2009/06/07(日)");
        EXPECT_EQ(day.OdsLine[0], odds0);
        EXPECT_TRUE(day.Den1Line[3].empty());
    }
}

TEST(LoadRaceDay, LineEndsAndEmptyLines) {
    // CRLF, a lone CR and a lone LF each end one line, and a final line end adds no empty line.
    // For example, "a\n\rb" ends a line with LF and then another with CR, which gives the empty
    // line between.
    EXPECT_EQ(SplitLines("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\rb\r\n\r\n"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(SplitLines("a\n\rb\r\r\nc\r"), (std::vector<std::string>{"a", "", "b", "", "c"}));
    EXPECT_EQ(SplitLines("\r\n"), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitLines("\n\n"), (std::vector<std::string>{"", ""}));
    // Empty input gives no lines, while "\r\n" gives one empty line.
    EXPECT_TRUE(SplitLines("").empty());
}

// A whole file cut into views gives the lines SplitLines gives, whatever ends them.
TEST(LoadRaceDay, WholeFileLinesAsSplitLines) {
    test::TempDir dir;
    const std::string cases[] = {"a\r\nb\r\n",
                                 "a\n\nb",
                                 "a\rb\r\n\r\n",
                                 "a\n\rb\r\r\nc\r",
                                 "\r\n",
                                 "\n\n",
                                 "",
                                 "last line without end",
                                 "\r",
                                 "x\r\n\ry\n"};
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        WriteFileAtomic(dir.path() / "lines", content);
        // The views are cut from the whole file, and the strings they give must equal what
        // SplitLines gives for the same bytes.
        const FileLineViews file = ReadFileLineViews(dir.path() / "lines");
        EXPECT_EQ(std::vector<std::string>(file.lines.begin(), file.lines.end()), SplitLines(content));
    }
    // The last file written, "x\r\n\ry\n", is past the limit of 3, so reading it throws
    // InputError. A missing file throws IoError instead.
    EXPECT_THROW(ReadFileLineViews(dir.path() / "lines", 3), InputError);
    EXPECT_THROW(ReadFileLineViews(dir.path() / "missing"), IoError);
}

// A day loaded over another (its lines copied into the strings the day holds) is the day a first
// load gives, whether its lines are longer, shorter, more or fewer.
TEST(LoadRaceDay, LoadOverAnotherDayHoldsWhatAFirstLoadHolds) {
    struct Case {
        const char* name;
        DayFiles before, after;
    };
    DayFiles longer = MakeDay(5, 9, "14");
    // Uma lines grow by 300 characters and den2 lines are halved, so a reload must both grow and
    // shrink the strings it reuses.
    for (std::string& line : longer.uma)
        line += std::string(300, 'z');
    DayFiles shorter = MakeDay(4, 7, "14");
    for (std::string& line : shorter.den2)
        line.resize(line.size() / 2);
    const Case cases[] = {
        {"longer and more lines", MakeDay(3, 8), longer},
        {"shorter and fewer lines", MakeDay(36, 14), shorter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir first, second;
        WriteDay(first.path(), c.before);
        WriteDay(second.path(), c.after);
        RaceDay reloaded, fresh;
        ASSERT_TRUE(reloaded.LoadRaceDay(first.path()));
        ASSERT_TRUE(reloaded.LoadRaceDay(second.path()));
        // A fresh RaceDay loading the same folder is the reference for every count and line.
        ASSERT_TRUE(fresh.LoadRaceDay(second.path()));
        EXPECT_EQ(reloaded.RaceCount, fresh.RaceCount);
        EXPECT_EQ(reloaded.EntryLineCount, fresh.EntryLineCount);
        for (std::size_t r = 0; r < c.after.den1.size(); ++r) {
            EXPECT_EQ(reloaded.Den1Line[r], c.after.den1[r]);
            EXPECT_EQ(reloaded.OdsLine[r], c.after.ods[r]);
            EXPECT_EQ(reloaded.Races[r].RaceMenuCaption, fresh.Races[r].RaceMenuCaption);
            EXPECT_EQ(reloaded.Races[r].RaceRunnerCount, fresh.Races[r].RaceRunnerCount);
        }
        for (std::size_t n = 0; n < c.after.den2.size(); ++n) {
            EXPECT_EQ(reloaded.Den2Line[n], c.after.den2[n]);
            EXPECT_EQ(reloaded.UmaLine[n], c.after.uma[n]);
        }
    }
}

// Files are read in pieces: a line end or a line cut between two pieces is still one line end.
TEST(LoadRaceDay, FileLinesAcrossReadPieces) {
    test::TempDir dir;
    // The piece is one byte short, so the CR is the last byte of the first piece and the LF is the
    // first byte of the next.
    const std::string piece(kReadPieceBytes - 1, 'a');
    const std::string crLfAcross = piece + "\r\nb";  // CR ends a piece, LF starts the next
    const std::string crAlone = piece + "\rb\r";     // a lone CR at the cut
    const std::string longLine =
        std::string(2 * kReadPieceBytes + 100, 'c') + "\n\nd\r\n";  // a line over three pieces
    for (const std::string& content : {crLfAcross, crAlone, longLine}) {
        WriteFileAtomic(dir.path() / "lines", content);
        EXPECT_EQ(ReadFileLines(dir.path() / "lines"), SplitLines(content));
    }
    // The last content written is longLine, which gives the long line, an empty line and "d".
    EXPECT_EQ(ReadFileLines(dir.path() / "lines").size(), 3u);
    EXPECT_EQ(SplitLines(crLfAcross), (std::vector<std::string>{piece, "b"}));
    // A limit of 10 is far below the size of longLine.
    EXPECT_THROW(ReadFileLines(dir.path() / "lines", 10), InputError);
    EXPECT_THROW(ReadFileLines(dir.path() / "missing"), IoError);
}

TEST(LoadRaceDay, ShortHeaderLineAndRunnerCounts) {
    test::TempDir dir;
    DayFiles files = MakeDay(2, 8);
    // The header is cut short so that a field past its end reads as empty and the load still
    // succeeds.
    files.den1[0] = files.den1[0].substr(0, 340);  // JpnFlag is past the end
    // A non-numeric count does not stop the load. It fails only when SelectRace converts it.
    files.den1[1].replace(336, 2, "x8");           // runner count that is not a number
    WriteDay(dir.path(), files);
    RaceDay day;
    ASSERT_TRUE(day.LoadRaceDay(dir.path()));
    EXPECT_EQ(day.Races[0].RaceJpnFlag, "");
    EXPECT_EQ(day.Races[0].RaceRunnerCount, " 8");
    EXPECT_NO_THROW(day.SelectRace(0));
    // The message says where the count stands: file, line, race and field.
    try {
        day.SelectRace(1);
        ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
        // The message names the file, the 1-based line, the race caption and the field.
        EXPECT_TRUE(std::string(e.what()).starts_with("mol_den1.md2 の 2 行目（東京02R）の出走頭数: "))
            << e.what();
        EXPECT_NE(std::string(e.what()).find("x8"), std::string::npos) << e.what();
    }
}

TEST(LoadRaceDay, RefusesNegativeRunnerCounts) {
    // A negative count moved the next race before line 0 (read out of bounds) or onto the runners of
    // an earlier race.
    struct Case {
        const char* folder;
        const char* place;  // named in the message
    };
    const Case cases[] = {
        {"negative-count", "mol_den1.md2 の 1 行目（東京01R）の出走頭数「-9」"},
        {"shifting-count", "mol_den1.md2 の 2 行目（東京02R）の出走頭数「-3」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        test::TempDir good;
        WriteDay(good.path(), MakeDay(2, 8));
        RaceDay day;
        ASSERT_TRUE(day.LoadRaceDay(good.path()));
        try {
            // Fixture folders hold headers with negative counts, and the InputError names the line
            // and the count as written.
            day.LoadRaceDay(std::filesystem::path(LUNAVEL_FIXTURES_DIR) / "hostile" / c.folder);
            ADD_FAILURE() << "no InputError";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.place), std::string::npos) << e.what();
        }
        EXPECT_EQ(day.RaceCount, 2);
        EXPECT_EQ(day.Races[0].RaceDate, "2009/06/07(日)");
    }
}

TEST(LoadRaceDay, RefusesRunnerCountsOutsideTheLines) {
    // Too many runners for one race, or for the lines present.
    struct Case {
        const char* name;
        std::size_t race;
        const char* count;  // stored into the race's RunnerCount; empty keeps it
        std::size_t entryLines;
        const char* place;  // named in the message
    };
    const Case cases[] = {
        {"more than a race can hold", 2, "51", 1000, "mol_den1.md2 の 3 行目（東京03R）"},
        {"more runners than entry lines", 2, "", 20, "mol_den1.md2 の 3 行目（東京03R）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir good, bad;
        WriteDay(good.path(), MakeDay(2, 8));
        DayFiles files = MakeDay(3, 8, "14");
        // Writes the given count into the third race's header. With an empty count, the header
        // keeps its own count.
        if (*c.count != '\0') files.den1[c.race].replace(336, 2, c.count);
        while (files.den2.size() < c.entryLines) {
            files.den2.push_back(files.den2.back());
            files.uma.push_back(files.uma.back());
        }
        files.den2.resize(c.entryLines);
        WriteDay(bad.path(), files);
        RaceDay day;
        ASSERT_TRUE(day.LoadRaceDay(good.path()));
        try {
            day.LoadRaceDay(bad.path());
            ADD_FAILURE() << "no InputError";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.place), std::string::npos) << e.what();
        }
        // Refused as a whole: the loaded day is the earlier one.
        EXPECT_EQ(day.RaceCount, 2);
        EXPECT_EQ(day.Races[0].RaceDate, "2009/06/07(日)");
        EXPECT_NO_THROW(day.SelectRace(1));
        // The earlier day had 8 runners per race, so race 1 starts at 8.
        EXPECT_EQ(day.FirstRunner, 8);
    }
}

TEST(LoadRaceDay, RefusesFilesBeyondTheirSizeAndLinksThatLoop) {
    test::TempDir good;
    WriteDay(good.path(), MakeDay(2, 8));
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& folder);
        bool io;           // IoError (else InputError)
        const char* text;  // in the message
    };
    // resize_file makes the file one byte longer than 39 × 8192 without writing any line ends.
    const Case cases[] = {
        // One odds line per race and no line near 8 KiB: 39 × 8 KiB is the most the table can hold.
        {"sparse odds file of 39 × 8 KiB + 1",
         [](const std::filesystem::path& folder) {
             test::WriteBytes(folder / "mol_ods.md2", "x");
             std::filesystem::resize_file(folder / "mol_ods.md2", 39 * 8192 + 1);
         },
         false, "mol_ods.md2"},
        {"header file as a link to itself",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "mol_den1.md2");
             // The link named mol_den1.md2 points at itself, so opening it loops and the expected
             // IoError says so.
             std::filesystem::create_symlink("mol_den1.md2", folder / "mol_den1.md2");
         },
         true, "シンボリックリンクが循環"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir bad;
        WriteDay(bad.path(), MakeDay(3, 8, "14"));
        c.spoil(bad.path());
        RaceDay day;
        ASSERT_TRUE(day.LoadRaceDay(good.path()));
        try {
            day.LoadRaceDay(bad.path());
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_TRUE(c.io) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        } catch (const InputError& e) {
            EXPECT_FALSE(c.io) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not the program's own error: " << e.what();
        }
        EXPECT_EQ(day.RaceCount, 2);
    }
}

TEST(LoadRaceDay, UnreadableFileIsAnIoErrorAndChangesNothing) {
    test::TempDir good, bad;
    WriteDay(good.path(), MakeDay(3, 8));
    WriteDay(bad.path(), MakeDay(2, 8, "14"));
    // A folder where the horse file should be cannot be read, even by root.
    std::filesystem::remove(bad.path() / "mol_uma.md2");
    std::filesystem::create_directory(bad.path() / "mol_uma.md2");
    RaceDay day;
    ASSERT_TRUE(day.LoadRaceDay(good.path()));
    EXPECT_THROW(day.LoadRaceDay(bad.path()), IoError);
    // The good day's three races remain after the failed load.
    EXPECT_EQ(day.RaceCount, 3);
}

}  // namespace
}  // namespace lunavel
