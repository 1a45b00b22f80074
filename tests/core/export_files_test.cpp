// The four exports of a small race day, byte for byte against the golden files, and the batch walk
// they share: progress, abort, the race shown before, errors.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/data/layout.h"
#include "core/data/race_day.h"
#include "core/error.h"
#include "core/export/buy_file.h"
#include "core/export/export_file.h"
#include "core/export/newsletter.h"
#include "core/fileio.h"
#include "core/session/race_session.h"
#include "core/text/cp932.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(LUNAVEL_FIXTURES_DIR) / "export";

// Races of the bundled sample day that make the small day: 東京5R (新馬, no marks), 東京9R (3連単),
// 阪神5R (3連複), 阪神11R (no course statistics), 阪神12R (3連単, 8 runners).
constexpr int kSampleRaces[] = {4, 8, 16, 22, 23};
constexpr int kTokyo9 = 1;
constexpr int kHanshin5 = 2;

// Writes the chosen races of the sample day, with their runners and odds, as a day of their own.
void WriteSmallDay(const fs::path& folder) {
    test::TempDir sample;
    RaceDay day;
    ASSERT_TRUE(ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh", sample.path(), day).loaded);
    std::vector<std::string> den1, den2, uma, ods;
    for (const int r : kSampleRaces) {
        den1.push_back(day.Den1Line[static_cast<std::size_t>(r)]);
        ods.push_back(day.OdsLine[static_cast<std::size_t>(r)]);
        const int first = day.FirstRunnerOf(r);
        for (int n = first; n < first + day.RunnerCountOf(r); ++n) {
            den2.push_back(day.Den2Line[static_cast<std::size_t>(n)]);
            uma.push_back(day.UmaLine[static_cast<std::size_t>(n)]);
        }
    }
    WriteFileAtomic(folder / "mol_den1.md2", JoinCrLf(den1));
    WriteFileAtomic(folder / "mol_den2.md2", JoinCrLf(den2));
    WriteFileAtomic(folder / "mol_uma.md2", JoinCrLf(uma));
    WriteFileAtomic(folder / "mol_ods.md2", JoinCrLf(ods));
}

// Records what the walk reports, and cancels it after `cancelAfter` races when told to.
struct RecordingWalk {
    int cancelAfter = -1;
    int asked = 0;
    std::vector<int> gauge;
    std::vector<std::string> messages;

    WalkControl Control() {
        WalkControl control;
        control.progress = [this](int percent) { gauge.push_back(percent); };
        control.cancelled = [this] {
            ++asked;
            return cancelAfter >= 0 && static_cast<int>(gauge.size()) - 1 >= cancelAfter;
        };
        control.message = [this](const std::string& message) { messages.push_back(message); };
        return control;
    }
};

class ExportFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureUtf8Locale();
        WriteSmallDay(home_.path());
        // Past races without a date stand in for today; a fixed day keeps the files the same.
        session_.Clock = [] { return std::chrono::sys_days{std::chrono::year{2009} / 6 / 8}; };
        ASSERT_TRUE(session_.LoadRaceDay());
        ASSERT_EQ(session_.Day.RaceCount, 5);
    }

    // The exported bytes against the golden file; on a difference the bytes are left for a look.
    void ExpectGolden(const std::string& name, const std::string& bytes) {
        const fs::path golden = kGoldenDir / name;
        if (fs::exists(golden) && ReadFileBytes(golden) == bytes) return;
        const fs::path actual = fs::path(::testing::TempDir()) / ("actual_" + name);
        test::WriteBytes(actual, bytes);
        ADD_FAILURE() << name << " differs from the golden file (or it is missing); written to " << actual;
    }

    RaceAnalyser Analyser() const {
        return [this](int r) { return session_.Analyse(r); };
    }

    test::TempDir home_;
    test::TempDir out_;
    RaceSession session_{home_.path()};
    RecordingWalk walk_;
};

TEST_F(ExportFilesTest, BuyFilesOfTheShownRace) {
    struct Case {
        int race;
        const char* golden;
        std::size_t lines;
        char lastKind;
    };
    for (const Case& c : {Case{kTokyo9, "kaime_tokyo9.kmi", 9 + 10 + 40, '7'},
                          Case{kHanshin5, "kaime_hanshin5.kmi", 9 + 10 + 16, '6'}}) {
        session_.ShowRace(c.race);
        const fs::path path = out_.path() / c.golden;
        WriteBuyFile(session_.Day, session_.Shown(), path, false);
        const std::string bytes = ReadFileBytes(path);
        ExpectGolden(c.golden, bytes);
        const std::vector<std::string> lines = SplitLines(bytes);
        ASSERT_EQ(lines.size(), c.lines) << c.golden;
        for (const std::string& line : lines)
            EXPECT_EQ(line.size(), 19u) << line;
        EXPECT_EQ(lines[0][12], '3');
        EXPECT_EQ(lines[9][12], '5');
        EXPECT_EQ(lines[19][12], c.lastKind);
        EXPECT_EQ(lines.back()[12], c.lastKind);
    }

    // Nothing marked (a 新馬 race): the file is written, empty.
    session_.ShowRace(0);
    WriteBuyFile(session_.Day, session_.Shown(), out_.path() / "none.kmi", false);
    EXPECT_EQ(ReadFileBytes(out_.path() / "none.kmi"), "");
}

TEST_F(ExportFilesTest, IndexAndBatchBuyFilesOfTheDay) {
    session_.ShowRace(kHanshin5);
    WriteIndexFile(session_.Day, Analyser(), out_.path() / IndexFileName(session_.Day), false,
                   walk_.Control());
    ExpectGolden("lv090607.idx", ReadFileBytes(out_.path() / "lv090607.idx"));
    EXPECT_EQ(walk_.gauge, (std::vector<int>{0, 20, 40, 60, 80, 100, 100}));
    EXPECT_EQ(walk_.asked, 5);
    // The walk shows no race: the shown one stays.
    EXPECT_EQ(session_.ShownRace(), kHanshin5);

    WriteBatchBuyFile(session_.Day, Analyser(), out_.path() / BatchBuyFileName(session_.Day), false,
                      walk_.Control());
    const std::string bytes = ReadFileBytes(out_.path() / "lv090607.kmi");
    ExpectGolden("lv090607.kmi", bytes);
    // 東京9R and 阪神12R with 40 3連単 each, 阪神5R with 3連複; 新馬 and no statistics give nothing.
    EXPECT_EQ(SplitLines(bytes).size(), 2u * (1 + 9 + 10 + 40) + (1 + 9 + 10 + 16));
}

TEST_F(ExportFilesTest, NewsletterPages) {
    session_.ShowRace(kTokyo9);
    const std::vector<fs::path> written =
        WriteNewsletter(session_.Day, Analyser(), out_.path(), false, walk_.Control());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].filename(), "lvm090607_a.html");
    EXPECT_EQ(written[1].filename(), "lvm090607_b.html");
    for (const fs::path& page : written)
        ExpectGolden(page.filename().string(), ReadFileBytes(page));
    EXPECT_EQ(session_.ShownRace(), kTokyo9);
    // Nothing but the pages is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out_.path()), fs::directory_iterator()), 2);
}

TEST_F(ExportFilesTest, ExistingFilesAreReplacedOnlyWhenConfirmed) {
    const fs::path index = out_.path() / "lv090607.idx";
    test::WriteBytes(index, "old");
    test::WriteBytes(out_.path() / "lvm090607_b.html", "old");
    session_.ShowRace(0);
    try {
        WriteIndexFile(session_.Day, Analyser(), index, false, walk_.Control());
        FAIL() << "an existing file was replaced without asking";
    } catch (const InputError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("同名のファイルが存在します。"));
    }
    EXPECT_THROW(WriteBatchBuyFile(session_.Day, Analyser(), index, false, walk_.Control()), InputError);
    EXPECT_THROW(WriteBuyFile(session_.Day, session_.Shown(), index, false), InputError);
    EXPECT_THROW(WriteNewsletter(session_.Day, Analyser(), out_.path(), false, walk_.Control()), InputError);
    // Any one page of the day is enough for the question before replacing; other days' pages are not.
    EXPECT_TRUE(NewsletterPagesExist(session_.Day, out_.path()));
    fs::rename(out_.path() / "lvm090607_b.html", out_.path() / "lvm090606_b.html");
    EXPECT_FALSE(NewsletterPagesExist(session_.Day, out_.path()));
    fs::rename(out_.path() / "lvm090606_b.html", out_.path() / "lvm090607_b.html");
    // Refused before the walk: no race was analysed, no page was written.
    EXPECT_TRUE(walk_.gauge.empty());
    EXPECT_FALSE(fs::exists(out_.path() / "lvm090607_a.html"));
    EXPECT_EQ(ReadFileBytes(index), "old");

    WriteIndexFile(session_.Day, Analyser(), index, true, walk_.Control());
    EXPECT_TRUE(ReadFileBytes(index).starts_with(EncodeCp932("展開Ｐ\r\n")));
}

// With replacing confirmed, the pages are still one set: when page b cannot be written (a folder
// stands in its place) page a keeps its old text and no temporary file is left behind.
TEST_F(ExportFilesTest, NewsletterPagesAreReplacedAllOrNone) {
    const fs::path pageA = out_.path() / "lvm090607_a.html";
    const fs::path pageB = out_.path() / "lvm090607_b.html";
    test::WriteBytes(pageA, "old");
    fs::create_directory(pageB);
    session_.ShowRace(0);
    EXPECT_THROW(WriteNewsletter(session_.Day, Analyser(), out_.path(), true, walk_.Control()), IoError);
    EXPECT_EQ(ReadFileBytes(pageA), "old");
    EXPECT_TRUE(fs::is_directory(pageB));
    EXPECT_EQ(std::distance(fs::directory_iterator(out_.path()), fs::directory_iterator()), 2);

    fs::remove(pageB);
    const std::vector<fs::path> written =
        WriteNewsletter(session_.Day, Analyser(), out_.path(), true, walk_.Control());
    ASSERT_EQ(written.size(), 2u);
    for (const fs::path& page : written)
        ExpectGolden(page.filename().string(), ReadFileBytes(page));
    EXPECT_EQ(std::distance(fs::directory_iterator(out_.path()), fs::directory_iterator()), 2);
}

// Names from the records reach the pages as text: markup in a horse name or a race name is escaped,
// the page's own markup around it stays.
TEST_F(ExportFilesTest, NewsletterEscapesTextFromTheRecords) {
    const auto put = [](std::string& line, Field field, std::string_view ascii) {
        std::string text(ascii);
        text.resize(static_cast<std::size_t>(field.len), ' ');
        line.replace(static_cast<std::size_t>(field.pos - 1), text.size(), text);
    };
    std::vector<std::string> uma = session_.Day.UmaLine;
    uma.resize(static_cast<std::size_t>(session_.Day.EntryLineCount));
    put(uma[0], layout::Uma::HorseName, "<script>alert(1)</script>");
    std::vector<std::string> den1(session_.Day.Den1Line.begin(), session_.Day.Den1Line.begin() + 5);
    put(den1[kTokyo9], layout::Den1::RaceName, "<b>\"R&D\"</b>");
    WriteFileAtomic(home_.path() / "mol_uma.md2", JoinCrLf(uma));
    WriteFileAtomic(home_.path() / "mol_den1.md2", JoinCrLf(den1));
    ASSERT_TRUE(session_.LoadRaceDay());

    const std::string page = MakeNewsletter(session_.Day, Analyser(), walk_.Control()).at(0).text;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("<td class='c1'>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_EQ(page.find("<b>\""), std::string::npos);
    // In the race index and in the race's title lines.
    const std::string escaped = "&lt;b&gt;&quot;R&amp;D&quot;&lt;/b&gt;";
    const std::size_t first = page.find(escaped);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(page.find(escaped, first + 1), std::string::npos);
    EXPECT_NE(page.find("<a HREF=\"#a2\">"), std::string::npos);
}

// The bundled day of 24 races, aborted after its fifth race.
class ExportAbortTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureUtf8Locale();
        session_.Clock = [] { return std::chrono::sys_days{std::chrono::year{2009} / 6 / 8}; };
        ASSERT_TRUE(session_.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh").loaded);
        session_.ShowRace(13);
        walk_.cancelAfter = 5;
    }

    RaceAnalyser Analyser() const {
        return [this](int r) { return session_.Analyse(r); };
    }

    test::TempDir home_;
    RaceSession session_{home_.path()};
    RecordingWalk walk_;
};

TEST_F(ExportAbortTest, IndexFileKeepsTheRacesDone) {
    bool completed = true;
    const std::vector<std::string> lines =
        IndexFileLines(session_.Day, Analyser(), walk_.Control(), &completed);
    EXPECT_FALSE(completed);
    // Races 1-5 of 東京: 16 + 16 + 18 + 14 + 12 runners.
    ASSERT_EQ(lines.size(), 1u + 16 + 16 + 18 + 14 + 12);
    EXPECT_EQ(lines[1].substr(0, 15), "04,20090607,01,");
    EXPECT_EQ(lines.back().substr(0, 18), "04,20090607,05,12,");
    // No 100 after a cancel; the race shown before is still shown.
    EXPECT_EQ(walk_.gauge, (std::vector<int>{0, 4, 8, 13, 17, 21}));
    EXPECT_EQ(session_.ShownRace(), 13);
}

TEST_F(ExportAbortTest, LaterNewsletterPagesKeepTheirIndex) {
    const std::vector<NewsletterFile> pages = MakeNewsletter(session_.Day, Analyser(), walk_.Control());
    ASSERT_EQ(pages.size(), 2u);
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Page a: the index of 12 races, the blocks of the 5 done; page b: its index of 12, no block.
    EXPECT_EQ(count(pages[0].text, "<a HREF=\"#a"), 12u);
    EXPECT_EQ(count(pages[0].text, "<a name=\"a"), 1u + 5);
    EXPECT_NE(pages[0].text.find("<a name=\"a5\"></a>\r\n<TABLE"), std::string::npos);
    EXPECT_EQ(count(pages[0].text, "トップメニュー"), 5u);
    EXPECT_EQ(count(pages[1].text, "<a HREF=\"#b"), 12u);
    EXPECT_EQ(count(pages[1].text, "<a name=\"b"), 0u);
    EXPECT_TRUE(
        pages[1].text.ends_with("</table>\r\n\r\n<DIV ID=\"result\">\r\n<HR align=\"left\" width=\"600\" "
                                "size=\"1\">\r\n<BR>\r\n</DIV>\r\n</BODY>\r\n</HTML>\r\n\r\n"));
    EXPECT_EQ(session_.ShownRace(), 13);
}

// An error of a race or of the step ends the walk and is thrown on; the gauge stops there.
TEST(WalkRacesTest, AnErrorEndsTheWalk) {
    EnsureUtf8Locale();
    test::TempDir home;
    RaceSession session(home.path());
    ASSERT_TRUE(session.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh").loaded);
    session.ShowRace(2);
    RecordingWalk walk;
    int steps = 0;
    EXPECT_THROW(WalkRaces(
                     session.Day.RaceCount, session.Day.RaceCount, [&](int r) { return session.Analyse(r); },
                     [&](const RaceAnalysis& race) {
                         if (race.raceIndex == 3) throw IoError("disk full");
                         ++steps;
                     },
                     walk.Control()),
                 IoError);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(walk.gauge, (std::vector<int>{0, 4, 8, 13}));
    EXPECT_EQ(session.ShownRace(), 2);
}

TEST(WalkRacesTest, TellsWhatEachRaceHasToSay) {
    RecordingWalk walk;
    const RaceAnalyser analyse = [](int r) {
        RaceAnalysis race;
        race.raceIndex = r;
        if (r == 1) race.statisticsMessage = "bad file";
        if (r == 2) race.rankingMessage = "×";
        return race;
    };
    std::vector<int> walked;
    EXPECT_TRUE(WalkRaces(
        3, 3, analyse, [&](const RaceAnalysis& race) { walked.push_back(race.raceIndex); }, walk.Control()));
    EXPECT_EQ(walked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(walk.messages, (std::vector<std::string>{"bad file", "×"}));
    EXPECT_EQ(walk.gauge, (std::vector<int>{0, 33, 67, 100, 100}));
}

TEST(WalkRacesTest, PercentRoundsHalvesUp) {
    struct Case {
        int done, count, percent;
    };
    for (const Case& c : {Case{0, 24, 0}, Case{1, 8, 13}, Case{3, 24, 13}, Case{1, 3, 33}, Case{2, 3, 67},
                          Case{24, 24, 100}, Case{0, 0, 0}}) {
        EXPECT_EQ(BatchPercent(c.done, c.count), c.percent) << c.done << "/" << c.count;
    }
}

// An output file (a printed PDF) replaces only a regular file the user agreed to replace; a FIFO,
// a device or a folder is refused at once (never opened, so nothing blocks), and a failed write
// leaves no file behind.
TEST(SaveOutputBytes, RefusesWhatIsNoFileAndLeavesNothingOnFailure) {
    const std::string pdf = "%PDF-1.4 whole\n%%EOF\n";
    enum class Kind { None, File, Fifo, Folder, Device, Link };
    enum class Outcome { Written, Exists, NotAFile };
    struct Case {
        const char* name;
        Kind kind;
        bool replace;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a new file", Kind::None, false, Outcome::Written},
        {"an existing file", Kind::File, false, Outcome::Exists},
        {"an existing file, replaced", Kind::File, true, Outcome::Written},
        {"a FIFO", Kind::Fifo, false, Outcome::Exists},
        {"a FIFO, replace asked", Kind::Fifo, true, Outcome::NotAFile},
        {"a folder, replace asked", Kind::Folder, true, Outcome::NotAFile},
        {"a device (/dev/full), replace asked", Kind::Device, true, Outcome::NotAFile},
        {"a link, replaced (not followed)", Kind::Link, true, Outcome::Written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path target = dir.path() / "race.pdf";
        const fs::path linked = dir.path() / "linked";
        switch (c.kind) {
            case Kind::None:
                break;
            case Kind::File:
                test::WriteBytes(target, "old");
                break;
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
                break;
            case Kind::Folder:
                fs::create_directory(target);
                break;
            case Kind::Device:
                // The node of /dev/full (1, 7), made here so that a fault could never replace the real one.
                if (::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
                    std::cout << "no device node may be made here; case skipped\n";
                    continue;
                }
                break;
            case Kind::Link:
                test::WriteBytes(linked, "kept");
                fs::create_symlink(linked, target);
                break;
        }
        const auto entries = [&] {
            return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
        };
        const auto before = entries();
        if (c.outcome == Outcome::Written) {
            SaveOutputBytes(target, pdf, c.replace);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_EQ(ReadFileBytes(target), pdf);
            EXPECT_EQ(entries(), c.kind == Kind::None ? 1 : before);
            if (c.kind == Kind::Link) {
                EXPECT_EQ(ReadFileBytes(linked), "kept");
            }
            continue;
        }
        const fs::file_type type = fs::symlink_status(target).type();
        try {
            SaveOutputBytes(target, pdf, c.replace);
            ADD_FAILURE() << "written";
        } catch (const InputError& e) {
            const std::string expected(c.outcome == Outcome::Exists ? kFileExistsMessage : kNotAFileMessage);
            EXPECT_EQ(e.what(), expected + "\r\n" + target.string());
        }
        EXPECT_EQ(fs::symlink_status(target).type(), type);
        EXPECT_EQ(entries(), before);
        if (c.kind == Kind::File) {
            EXPECT_EQ(ReadFileBytes(target), "old");
        }
    }
}

// A disk that fills while the file is written (here: the file size limit of the process) ends in
// IoError with no file left, the old one untouched.
TEST(SaveOutputBytes, AFullDiskLeavesNoFile) {
    test::TempDir dir;
    const fs::path fresh = dir.path() / "fresh.pdf";
    const fs::path old = dir.path() / "old.pdf";
    test::WriteBytes(old, "old");
    const std::string pdf(256 * 1024, 'x');
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    // Past the limit write() fails with EFBIG instead of the signal ending the process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<bool> threw;
    for (const fs::path& target : {fresh, old}) {
        try {
            SaveOutputBytes(target, pdf, true);
            threw.push_back(false);
        } catch (const IoError&) {
            threw.push_back(true);
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(threw, (std::vector<bool>{true, true}));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadFileBytes(old), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace lunavel
