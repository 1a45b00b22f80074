#include "core/import/import_archive.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include "core/data/layout.h"
#include "core/error.h"
#include "core/failing_renames.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/lzh_writer.h"
#include "core/staging/staging.h"
#include "core/test_support.h"
#include "core/text/strings.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;
using test::LzhEntry;
using test::MakeLzh;
using test::WriteLzh;

// A record line of `length` blanks with raw texts placed at 1-based positions (md3 positions have
// no named fields).
std::string Place(std::size_t length, const std::vector<std::pair<int, std::string>>& fields) {
    test::RecordLine line(length);
    for (const auto& [pos, text] : fields)
        line.SetRaw(Field{pos, static_cast<int>(text.size())}, text);
    return line.str();
}

// Bytes that differ from their neighbours, so a range cut one byte off shows.
std::string Varied(std::size_t length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i)
        line += static_cast<char>('!' + (i * 7) % 90);
    return line;
}

const std::string kRaceKey = "0502200903040120090607";  // 22 bytes

std::string Den1Md2() {
    return test::RecordLine(777)
        .SetRaw(layout::Den1::RaceKey, kRaceKey)
        .SetRaw(layout::Den1::Distance, "1600")
        .SetRaw(layout::Den1::RunnerCount, "01")
        .str();
}
std::string Den2Md2() {
    return test::RecordLine(741).Set(layout::Den2::FrameNo, "1").Set(layout::Den2::HorseName, "ｳﾏｲﾁ").str();
}
std::string UmaMd2() {
    return test::RecordLine(100).Set(layout::Uma::HorseName, "ｳﾏｲﾁ").str();
}
std::string OdsMd2(const std::string& odds) {
    return test::RecordLine(1502)
        .SetRaw(layout::Ods::RaceKey, kRaceKey)
        .SetRaw(layout::Ods::WinOdds(1), odds)
        .str();
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) {
        // The day library and the lock beside the day's files have tests of their own.
        if (e.path().filename() != "Days" && e.path().filename() != kDataFolderLockName)
            names.insert(e.path().filename().string());
    }
    return names;
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(in_); }

    test::TempDir tmp_;
    const fs::path root_ = tmp_.path();
    const fs::path in_ = root_ / "in";
    const fs::path data_ = root_ / "data";
    RaceDay day_;
};

// A staging folder left by a program that ended mid-import goes at the next import; one in use by
// a running import, one just made, and anything that is not such a folder stay.
TEST(StagingFolderTest, RemovesOnlyAbandonedStagingFolders) {
    test::TempDir data;
    const auto make = [&](const std::string& name, bool old) {
        fs::create_directory(data.path() / name);
        test::WriteBytes(data.path() / name / "mol_den1.md2", "x");
        if (old)
            fs::last_write_time(data.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(2));
    };
    make(".import-crashd", true);
    make(".import-recent", false);
    make(".open-crashd", true);  // another prefix: left to its own kind
    make("keep", true);
    test::TempDir outside;
    test::WriteBytes(outside.path() / "precious", "y");
    fs::create_directory_symlink(outside.path(), data.path() / ".import-link");
    auto running = std::make_unique<StagingFolder>(data.path());
    fs::last_write_time(running->path(), fs::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_FALSE(fs::exists(data.path() / ".import-crashd"));  // removed by the first one already

    make(".import-crashd", true);
    {
        const StagingFolder second(data.path());
        EXPECT_FALSE(fs::exists(data.path() / ".import-crashd"));
        EXPECT_TRUE(fs::is_directory(running->path()));
        EXPECT_TRUE(fs::exists(data.path() / ".import-recent"));
        EXPECT_TRUE(fs::exists(data.path() / ".open-crashd"));
        EXPECT_TRUE(fs::exists(data.path() / "keep" / "mol_den1.md2"));
        EXPECT_TRUE(fs::exists(outside.path() / "precious"));
        EXPECT_TRUE(fs::is_symlink(data.path() / ".import-link"));
    }
    const fs::path was = running->path();
    running.reset();
    EXPECT_FALSE(fs::exists(was));
}

// The new files, those flushed alongside them and the journal are on disk before the first rename
// can show one: when one of them cannot be put there (a link, which the flush does not follow, or a
// file that is gone), nothing is renamed or linked and no journal, not even its temporary file, is
// left.
TEST(CommitDayTest, FilesThatCannotBeFlushedAreNeverShown) {
    struct Case {
        const char* what;
        bool linkStaged;  // else a file to flush alongside is missing
    };
    const Case cases[] = {{"staged file is a link", true}, {"file alongside is gone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir data;
        test::WriteBytes(data.path() / "mol_den1.md2", "old header\r\n");
        const StagingFolder staging(data.path());
        WriteStagedFile(staging.path() / "mol_den1.md2", "new header\r\n");
        const fs::path summary = staging.path() / "day.txt";
        WriteStagedFile(summary, "summary\r\n");
        if (c.linkStaged)
            fs::create_symlink(data.path() / "mol_den1.md2", staging.path() / "mol_uma.md2");
        else
            fs::remove(summary);
        EXPECT_THROW(CommitDay(staging.path(), data.path(), {summary}), IoError);
        EXPECT_EQ(ReadFileBytes(data.path() / "mol_den1.md2"), "old header\r\n");
        EXPECT_FALSE(EntryExists(data.path() / "mol_uma.md2"));
        EXPECT_FALSE(DayCommitPending(data.path()));
        EXPECT_FALSE(EntryExists(staging.path() / "mol_den1.md2.old"));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(data.path()))
            ++entries;
        EXPECT_EQ(entries, 2u);  // the old header file and the staging folder

        fs::remove(staging.path() / "mol_uma.md2");
        WriteStagedFile(summary, "summary\r\n");
        CommitDay(staging.path(), data.path(), {summary});
        EXPECT_EQ(ReadFileBytes(data.path() / "mol_den1.md2"), "new header\r\n");
        EXPECT_FALSE(DayCommitPending(data.path()));
    }
}

TEST(Md3LineToMd2Test, ConcatenatesTheRanges) {
    struct Case {
        std::string fileName;
        std::size_t md3Length;
        std::vector<std::pair<int, int>> ranges;  // md3 positions; {0, 0} is the inserted blank
        std::size_t md2Length;
    };
    const Case cases[] = {
        {"mol_den1.md3", 846, {{1, 73}, {75, 350}, {419, 426}, {74, 74}, {428, 846}}, 777},
        {"mol_den2.md3", 876, {{1, 255}, {257, 694}, {728, 742}, {844, 855}, {856, 876}}, 741},
        {"mol_ods.md3", 1502, {{1, 73}, {75, 161}, {0, 0}, {162, 1502}}, 1502},
    };
    for (const auto& c : cases) {
        const std::string md3 = Varied(c.md3Length + 20);  // bytes past the last range are dropped
        std::string expected;
        for (const auto& [first, last] : c.ranges) {
            expected += first == 0 ? std::string(" ")
                                   : md3.substr(static_cast<std::size_t>(first - 1),
                                                static_cast<std::size_t>(last - first + 1));
        }
        const std::string md2 = Md3LineToMd2(c.fileName, md3);
        EXPECT_EQ(md2.size(), c.md2Length) << c.fileName;
        EXPECT_EQ(md2, expected) << c.fileName;
    }

    // JpnFlag moves from md3 position 74 to md2 position 358; the odds keep their positions.
    const std::string header = Md3LineToMd2("mol_den1.md3", Place(846, {{74, "1"}}));
    EXPECT_EQ(CutField(header, layout::Den1::JpnFlag), "1");
    EXPECT_EQ(header.find('1'), 357u);
    const std::string odds = Place(1502, {{74, "X"}, {162, "00123"}});
    EXPECT_EQ(CutField(Md3LineToMd2("mol_ods.md3", odds), layout::Ods::WinOdds(1)), "00123");
    EXPECT_EQ(Md3LineToMd2("mol_ods.md3", odds).find('X'), std::string::npos);
}

TEST(Md3LineToMd2Test, ShortLinesAndOtherNames) {
    const std::string shortHeader = Varied(100);
    // 1-73, 75-100 and the byte at 74; the ranges past the end give nothing.
    EXPECT_EQ(Md3LineToMd2("mol_den1.md3", shortHeader),
              shortHeader.substr(0, 73) + shortHeader.substr(74) + shortHeader.substr(73, 1));
    EXPECT_EQ(Md3LineToMd2("mol_den2.md3", ""), "");
    EXPECT_EQ(Md3LineToMd2("mol_ods.md3", "ab"), "ab ");  // the blank is always inserted
    EXPECT_EQ(Md3LineToMd2("mol_ods.md3", ""), " ");
    const std::string line = Varied(900);
    for (const char* name : {"mol_uma.md3", "MOL_DEN1.MD3", "mol_den1.md2", "mol_ods2.md3"}) {
        EXPECT_EQ(Md3LineToMd2(name, line), line) << name;
    }
}

TEST_F(ImportTest, ConvertMd3WritesCrLfMd2AndDeletesMd3) {
    fs::create_directories(data_);
    const std::string den1 = Place(846, {{1, kRaceKey}, {74, "1"}});
    WriteFileAtomic(data_ / "mol_den1.md3", den1 + "\n" + den1 + "\n");  // LF only on purpose
    WriteFileAtomic(data_ / "mol_den1.md2", "old\r\n");
    WriteFileAtomic(data_ / "mol_uma.md3", "u1\nu2");
    ConvertMd3(data_ / "mol_den1.md3");
    ConvertMd3(data_ / "mol_uma.md3");

    const std::string md2 = Md3LineToMd2("mol_den1.md3", den1);
    EXPECT_EQ(ReadFileBytes(data_ / "mol_den1.md2"), md2 + "\r\n" + md2 + "\r\n");
    EXPECT_EQ(ReadFileBytes(data_ / "mol_uma.md2"), "u1\r\nu2\r\n");
    EXPECT_EQ(FilesIn(data_), (std::set<std::string>{"mol_den1.md2", "mol_uma.md2"}));
    EXPECT_THROW(ConvertMd3(data_ / "mol_den2.md3"), IoError);
}

TEST_F(ImportTest, RefusesArchivesWithoutMarkerEntries) {
    struct Case {
        const char* what;
        std::string bytes;  // the file's contents; empty = no file at all
    };
    const Case cases[] = {
        {"only header and entry files", MakeLzh({{"mol_den1.md2", Den1Md2()}, {"mol_den2.md2", Den2Md2()}})},
        {"horse file in upper case", MakeLzh({{"MOL_UMA.MD2", UmaMd2()}})},
        {"marker name inside a folder", MakeLzh({{"sub/mol_uma.md2", UmaMd2()}}, 0)},
        {"not an archive", "mol_uma.md2 is named here, but this is plain text\r\n"},
        {"end mark only", std::string(1, '\0')},
        {"empty file", ""},
        // liblhasa would look past the bytes for a header, and read a level-2 header without a CRC.
        {"horse file after bytes of another kind",
         std::string(100, 'x') + MakeLzh({{"mol_uma.md2", UmaMd2()}})},
        {"horse file in a level-2 header without its CRC",
         MakeLzh({{"mol_uma.md2", UmaMd2(), false, 0, 0, true}})},
    };
    for (const auto& c : cases) {
        fs::create_directories(data_);
        WriteFileAtomic(data_ / "mol_uma.md2", "old\r\n");
        const fs::path archive = in_ / "hb090607.lzh";
        fs::remove(archive);
        WriteFileAtomic(archive, c.bytes);
        int calls = 0;
        const ImportResult result = ImportArchive(archive, data_, day_, [&](int) { ++calls; });
        EXPECT_EQ(result.message, kNoDataMessage) << c.what;
        EXPECT_FALSE(result.loaded) << c.what;
        EXPECT_EQ(calls, 0) << c.what;
        EXPECT_EQ(FilesIn(data_), std::set<std::string>{"mol_uma.md2"}) << c.what;
        EXPECT_EQ(ReadFileBytes(data_ / "mol_uma.md2"), "old\r\n") << c.what;
        EXPECT_EQ(day_.RaceCount, 0) << c.what;
    }
}

TEST_F(ImportTest, PathsThatAreNoArchiveFile) {
    fs::create_directories(data_);
    WriteFileAtomic(data_ / "mol_uma.md2", "old\r\n");
    // A path that names nothing says so rather than blaming the archive's contents.
    const fs::path missing = in_ / "hb090607.lzh";
    ImportResult result = ImportArchive(missing, data_, day_);
    EXPECT_EQ(result.message, kNoFileMessage + missing.string());
    // A folder is named as one, not as an archive without data.
    result = ImportArchive(in_, data_, day_);
    EXPECT_EQ(result.message, kFolderNotArchiveMessage + in_.string());

    // A pipe never reaches the archive reader (which would wait for a writer for ever).
    ASSERT_EQ(::mkfifo(missing.c_str(), 0600), 0);
    result = ImportArchive(missing, data_, day_);
    EXPECT_EQ(result.message, kNoDataMessage);

    // A pipe as the companion odds archive: the import stops with the extraction message.
    fs::remove(missing);
    WriteLzh(missing, {{"mol_den1.md2", Den1Md2() + "\r\n"},
                       {"mol_den2.md2", Den2Md2() + "\r\n"},
                       {"mol_uma.md2", UmaMd2() + "\r\n"}});
    ASSERT_EQ(::mkfifo((in_ / "j090607.lzh").c_str(), 0600), 0);
    result = ImportArchive(missing, data_, day_);
    EXPECT_TRUE(result.message.starts_with("データの展開でエラーが発生しました。")) << result.message;
    EXPECT_NE(result.message.find("j090607.lzh"), std::string::npos) << result.message;
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(FilesIn(data_), std::set<std::string>{"mol_uma.md2"});
    EXPECT_EQ(ReadFileBytes(data_ / "mol_uma.md2"), "old\r\n");
}

TEST_F(ImportTest, NeverWritesUnsafeOrOversizedEntries) {
    struct Case {
        std::string name;
        int level;
        std::uint32_t declaredSize;
        const char* code;
        std::string shown;  // the name as the message gives it
    };
    const Case cases[] = {
        {"../x", 0, 0, "9001", "../x"},
        {"..\\x", 0, 0, "9001", "../x"},  // the reader turns DOS separators into "/"
        {(root_ / "abs").string(), 0, 0, "9001", (root_ / "abs").string()},  // stays in our own folder
        {"sub/mol_den1.md2", 0, 0, "9001", "sub/mol_den1.md2"},
        {"C:x", 2, 0, "9001", "C:x"},
        {"..", 2, 0, "9001", ".."},
        {"mol_den2.md2", 2, 1000u * 8192 + 1, "9002", "mol_den2.md2"},  // one line per runner at most
        {"mol_ods.md2", 2, 39u * 8192 + 1, "9002", "mol_ods.md2"},      // one line per race
    };
    for (const auto& c : cases) {
        fs::remove_all(root_ / "data");
        fs::remove(root_ / "x");
        const fs::path archive = in_ / "hb090607.lzh";
        WriteLzh(archive,
                 {{"mol_den1.md2", Den1Md2()},
                  {"mol_uma.md2", UmaMd2()},
                  {"mol_tok1.md2", Den1Md2()},
                  {"mol_den2.md3", Varied(876)},
                  {c.name, "evil", false, c.declaredSize}},
                 c.level);
        const ImportResult result = ImportArchive(archive, data_, day_);
        const std::string head = "データの展開でエラーが発生しました。\r\n\r\n" + std::string(c.code) + " : ";
        EXPECT_EQ(result.message.substr(0, head.size()), head) << c.name;
        EXPECT_NE(result.message.find("（" + c.shown + "）"), std::string::npos) << result.message;
        EXPECT_TRUE(result.message.ends_with("\r\n\r\n開発元にお問い合わせください。")) << c.name;
        EXPECT_FALSE(result.loaded) << c.name;
        EXPECT_EQ(day_.RaceCount, 0) << c.name;
        // The import failed as a whole: not even the safe entries reach the data folder.
        EXPECT_EQ(FilesIn(data_), std::set<std::string>{}) << c.name;
        EXPECT_FALSE(fs::exists(root_ / "x")) << c.name;
        EXPECT_FALSE(fs::exists(in_ / "x")) << c.name;
        EXPECT_FALSE(fs::exists(root_ / "abs")) << c.name;
    }
}

TEST_F(ImportTest, DamagedArchiveLeavesNoPartialOrTemporaryFile) {
    const std::string goodUma = UmaMd2();
    const std::string newDen1 = Den1Md2();
    std::string archive = MakeLzh({{"mol_uma.md2", goodUma}, {"mol_den1.md2", newDen1}}, 2);
    const std::size_t den1At = archive.rfind(newDen1);
    ASSERT_NE(den1At, std::string::npos);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badCrc = archive;
    badCrc[den1At + 100] = 'Z';  // data no longer matches the CRC in its header
    // The decoder believes the original size of the header: data beyond it is not handed out (and
    // fails the CRC), data short of it ends the entry early.
    const auto sizeLie = [&](std::size_t declared) {
        return MakeLzh({{"mol_uma.md2", goodUma},
                        {"mol_den1.md2", newDen1, false, 0, static_cast<std::uint32_t>(declared)}},
                       2);
    };
    const Case cases[] = {
        {"data CRC mismatch", badCrc},
        {"archive cut inside an entry", archive.substr(0, den1At + 300)},
        {"header claims less data than the entry holds", sizeLie(100)},
        {"header claims more data than the entry holds", sizeLie(newDen1.size() + 100)},
    };
    for (const auto& c : cases) {
        fs::remove_all(data_);
        fs::create_directories(data_);
        WriteFileAtomic(data_ / "mol_den1.md2", "previous day\r\n");
        WriteFileAtomic(in_ / "hb090607.lzh", c.bytes);
        const ImportResult result = ImportArchive(in_ / "hb090607.lzh", data_, day_);
        EXPECT_TRUE(result.message.starts_with("データの展開でエラーが発生しました。\r\n\r\n")) << c.what;
        EXPECT_NE(result.message.find("mol_den1.md2"), std::string::npos) << c.what;
        EXPECT_FALSE(result.loaded) << c.what;
        // The horse file read before the damage does not join the previous day's files.
        EXPECT_EQ(FilesIn(data_), std::set<std::string>{"mol_den1.md2"}) << c.what;
        EXPECT_EQ(ReadFileBytes(data_ / "mol_den1.md2"), "previous day\r\n") << c.what;
    }
}

// An ordinary -lh5- archive that every LHA tool reads (libarchive 3.6.2 stopped in its second entry
// with "Bad lzh data"): each file comes out with the SHA-256 listed beside the archive.
TEST_F(ImportTest, ExtractsAnLh5ArchiveByteForByte) {
    const fs::path fixtures = fs::path(LUNAVEL_FIXTURES_DIR) / "archive";
    fs::copy_file(fixtures / "lh5-day.lzh", in_ / "hb090607.lzh");
    std::map<std::string, std::string> expected;  // name → SHA-256
    for (const std::string& line : ReadFileLines(fixtures / "lh5-day.sha256")) {
        const std::size_t gap = line.find("  ");
        ASSERT_NE(gap, std::string::npos) << line;
        expected[line.substr(gap + 2)] = line.substr(0, gap);
    }
    ASSERT_EQ(expected.size(), 3u);

    EXPECT_EQ(ArchiveRefusal(in_ / "hb090607.lzh"), "");
    fs::create_directories(data_);
    EXPECT_EQ(ExtractDayArchive(in_ / "hb090607.lzh", data_), "");
    std::set<std::string> names;
    for (const auto& [name, sha256] : expected)
        names.insert(name);
    EXPECT_EQ(FilesIn(data_), names);
    for (const auto& [name, sha256] : expected) {
        const std::string bytes = ReadFileBytes(data_ / name);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
        std::string hex;
        for (unsigned int i = 0; i < length; ++i) {
            static constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[digest[i] >> 4];
            hex += kDigits[digest[i] & 0x0F];
        }
        EXPECT_EQ(hex, sha256) << name;
    }
}

// The day files of the data folder, name → bytes.
std::map<std::string, std::string> DayBytes(const fs::path& folder) {
    std::map<std::string, std::string> bytes;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename() == kDataFolderLockName) continue;
        bytes[e.path().filename().string()] = e.is_regular_file() ? ReadFileBytes(e.path()) : "<folder>";
    }
    return bytes;
}

TEST_F(ImportTest, FailedImportLeavesFolderAndLoadedDayAsTheyWere) {
    // The loaded day: two archives of the 7th (race card, then its odds).
    WriteLzh(in_ / "hb090607.lzh", {{"mol_den1.md2", Den1Md2() + "\r\n"},
                                    {"mol_den2.md2", Den2Md2() + "\r\n"},
                                    {"mol_uma.md2", UmaMd2() + "\r\n"},
                                    {"mol_ods.md2", OdsMd2("00250") + "\r\n"}});
    ASSERT_TRUE(ImportArchive(in_ / "hb090607.lzh", data_, day_).loaded);

    const std::string newDen1 = Den1Md2() + "\r\n" + Den1Md2() + "\r\n";
    std::string negative = test::RecordLine(777).SetRaw(layout::Den1::RunnerCount, "-9").str() + "\r\n";
    negative += Den1Md2() + "\r\n";
    struct Case {
        const char* what;
        std::vector<LzhEntry> entries;
        void (*prepare)(const fs::path& data);  // may put something in the way
        bool throws;                            // else a message
    };
    const Case cases[] = {
        // Extracts cleanly but the load refuses it: more header lines than races.
        {"40 header lines",
         {{"mol_den1.md2",
           [] {
               std::string many;
               for (int i = 0; i < 40; ++i)
                   many += Den1Md2() + "\r\n";
               return many;
           }()},
          {"mol_uma.md2", "new horse\r\n"}},
         nullptr,
         true},
        {"negative runner count",
         {{"mol_den1.md2", negative}, {"mol_uma.md2", "new horse\r\n"}},
         nullptr,
         true},
        // The header and entry files are put in place before the odds file meets the folder.
        {"folder in the way of the odds file",
         {{"mol_den1.md2", newDen1},
          {"mol_den2.md2", Den2Md2() + "\r\n" + Den2Md2() + "\r\n"},
          {"mol_uma.md2", "a\r\nb\r\n"},
          {"mol_ods.md3", OdsMd2("00100") + "\r\n"}},
         [](const fs::path& data) {
             fs::remove(data / "mol_ods.md2");
             fs::create_directory(data / "mol_ods.md2");
         },
         true},
        // A truncated download: the horse file is read, the header file cut off.
        {"truncated archive",
         {{"mol_uma.md2", "new horse\r\n"}, {"mol_den1.md2", newDen1 + std::string(5000, 'x')}},
         nullptr,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare) c.prepare(data_);
        const std::map<std::string, std::string> before = DayBytes(data_);
        const RaceDay dayBefore = day_;
        std::string archive = MakeLzh(c.entries);
        if (!c.throws) archive.resize(archive.size() - 3000);
        WriteFileAtomic(in_ / "hb090614.lzh", archive);
        if (c.throws) {
            EXPECT_ANY_THROW(ImportArchive(in_ / "hb090614.lzh", data_, day_));
        } else {
            const ImportResult result = ImportArchive(in_ / "hb090614.lzh", data_, day_);
            EXPECT_TRUE(result.message.starts_with("データの展開でエラーが発生しました。")) << result.message;
            EXPECT_FALSE(result.loaded);
        }
        EXPECT_EQ(DayBytes(data_), before);
        EXPECT_EQ(day_.RaceCount, dayBefore.RaceCount);
        EXPECT_EQ(day_.Den1Line, dayBefore.Den1Line);
        EXPECT_EQ(day_.UmaLine, dayBefore.UmaLine);
        EXPECT_EQ(day_.OdsLine, dayBefore.OdsLine);
        if (c.prepare) {
            fs::remove(data_ / "mol_ods.md2");
            WriteFileAtomic(data_ / "mol_ods.md2", OdsMd2("00250") + "\r\n");
        }
    }
}

TEST_F(ImportTest, WritesOnlyTheFilesOfARaceDayWithinTheLimits) {
    // Entries the import does not know stay in the archive; "mol_ods2.md3" is read but not used.
    WriteLzh(in_ / "hb090607.lzh", {{"mol_den1.md2", Den1Md2() + "\r\n"},
                                    {"mol_den2.md2", Den2Md2() + "\r\n"},
                                    {"mol_uma.md2", UmaMd2() + "\r\n"},
                                    {"mol_ods2.md3", "unused\r\n"},
                                    {"junk.bin", std::string(4096, 'j')},
                                    {"mol_uma.md2.bak", "x"},
                                    {"evil\n\x1b[31mname", "x"}});
    ImportResult result = ImportArchive(in_ / "hb090607.lzh", data_, day_);
    // Without an odds archive beside it the day loads, and the user is told what was looked for.
    EXPECT_EQ(result.message, kNoOddsMessage + (in_ / "j090607.lzh").string());
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(FilesIn(data_), (std::set<std::string>{"mol_den1.md2", "mol_den2.md2", "mol_uma.md2"}));

    // Each entry within its own limit, but 24 MiB together: refused before the day changes.
    const std::string sixMiB(6u * 1024 * 1024, 'x');
    WriteLzh(in_ / "hb090614.lzh", {{"mol_den2.md2", sixMiB},
                                    {"mol_uma.md2", sixMiB},
                                    {"mol_den2.md3", sixMiB},
                                    {"mol_uma.md3", sixMiB}});
    result = ImportArchive(in_ / "hb090614.lzh", data_, day_);
    EXPECT_NE(result.message.find("\r\n9004 : "), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("16MiB"), std::string::npos) << result.message;
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(FilesIn(data_), (std::set<std::string>{"mol_den1.md2", "mol_den2.md2", "mol_uma.md2"}));
    EXPECT_EQ(ReadFileBytes(data_ / "mol_uma.md2"), UmaMd2() + "\r\n");
}

TEST_F(ImportTest, ExtractionErrorTextIsCappedAndPrintable) {
    std::vector<LzhEntry> entries{{"mol_uma.md2", UmaMd2()}};
    for (int i = 0; i < 25; ++i)
        entries.push_back({"../\x1b]0;x\x07\n" + std::to_string(i), "x"});
    WriteLzh(in_ / "hb090607.lzh", entries, 0);
    const ImportResult result = ImportArchive(in_ / "hb090607.lzh", data_, day_);

    std::string body = result.message;
    std::size_t lines = 0;
    for (std::size_t at = body.find("\r\n9001 : "); at != std::string::npos;
         at = body.find("\r\n9001 : ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 20u) << result.message;
    EXPECT_NE(result.message.find("\r\nほか 5 件のエラー\r\n\r\n開発元にお問い合わせください。"),
              std::string::npos)
        << result.message;
    EXPECT_NE(result.message.find("（../\\x1B]0;x\\x07\\x0A0）"), std::string::npos) << result.message;
    // No control character but the message's own CR LF pairs.
    ReplaceAll(body, "\r\n", "");
    EXPECT_EQ(std::count_if(body.begin(), body.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }),
              0);
}

// A write that fails for want of space: the reason keeps its own line break and the user is told to
// make room, not to call the developer.
TEST_F(ImportTest, FullDiskDuringExtractionSaysTheDiskIsFull) {
    WriteLzh(in_ / "hb090607.lzh",
             {{"mol_den1.md2", Den1Md2() + "\r\n"}, {"mol_uma.md2", UmaMd2() + "\r\n"}});
    ImportResult result;
    {
        const test::FailingRenames full(
            [](const fs::path& to) { return to.parent_path().filename().string().starts_with(".import-"); });
        result = ImportArchive(in_ / "hb090607.lzh", data_, day_);
    }
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.message.find("\\x0D"), std::string::npos) << result.message;
    EXPECT_NE(
        result.message.find("\r\n9003 : ディスクの空き容量が足りません。\r\n" + data_.string() + "/.import-"),
        std::string::npos)
        << result.message;
    EXPECT_TRUE(
        result.message.ends_with("\r\n\r\nディスクの空きを増やしてから、もう一度読み込んでください。"))
        << result.message;
    EXPECT_TRUE(FilesIn(data_).empty());
}

TEST_F(ImportTest, ExtractsCompanionOddsArchiveAndConvertsMd3) {
    const std::string den1Md3 = Place(846, {{1, kRaceKey}, {74, "1"}, {110, "1600"}, {338, "01"}});
    const std::string den2Md3 = Place(876, {{23, "1"}, {33, "\xB3\xCF\xB2\xC1"}, {256, "X"}});
    const std::string odsMd3 = Place(1502, {{1, kRaceKey}, {162, "00123"}});
    const std::string umaMd3 = UmaMd2() + "\r\n";

    fs::create_directories(data_);
    WriteFileAtomic(data_ / "mol_uma.md2", "old\r\n");
    WriteLzh(
        in_ / "md3_hb090607.lzh",
        {{"mol_den1.md3", den1Md3 + "\r\n"}, {"mol_den2.md3", den2Md3 + "\r\n"}, {"mol_uma.md3", umaMd3}});
    WriteLzh(in_ / "md3_jb090607.lzh", {{"mol_ods.md3", odsMd3 + "\r\n"}, {"mol_ods2.md3", "unused\r\n"}});

    const ImportResult result = ImportArchive(in_ / "md3_hb090607.lzh", data_, day_);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(FilesIn(data_),
              (std::set<std::string>{"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"}));
    const std::string den1 = ReadFileBytes(data_ / "mol_den1.md2");
    ASSERT_EQ(den1.size(), 777u + 2);
    EXPECT_EQ(CutField(den1, layout::Den1::JpnFlag), "1");
    EXPECT_EQ(CutField(den1, layout::Den1::RunnerCount), "01");
    const std::string den2 = ReadFileBytes(data_ / "mol_den2.md2");
    ASSERT_EQ(den2.size(), 741u + 2);
    EXPECT_EQ(den2.find('X'), std::string::npos);
    EXPECT_EQ(ReadFileBytes(data_ / "mol_uma.md2"), umaMd3);
    const std::string ods = ReadFileBytes(data_ / "mol_ods.md2");
    ASSERT_EQ(ods.size(), 1502u + 2);
    EXPECT_EQ(CutField(ods, layout::Ods::WinOdds(1)), "00123");
    EXPECT_EQ(day_.RaceCount, 1);
    EXPECT_EQ(day_.OdsLine[0], ods.substr(0, 1502));
}

TEST_F(ImportTest, ExtractsCompanionOfMd2ArchiveWithLevel0Headers) {
    WriteLzh(in_ / "hb090607.lzh",
             {{"sub", "", true},
              {"mol_den1.md2", Den1Md2() + "\r\n"},
              {"mol_den2.md2", Den2Md2() + "\r\n"},
              {"mol_uma.md2", UmaMd2() + "\r\n"},
              {"\x83\x5C.txt", "CP932 name whose trail byte is a backslash"}},
             0);
    WriteLzh(in_ / "j090607.lzh", {{"mol_ods.md2", OdsMd2("00250") + "\r\n"}}, 0);
    WriteLzh(in_ / "md3_jb07.lzh", {{"mol_ods.md2", "second candidate\r\n"}});  // the first one wins

    const fs::path nested = data_ / "new" / "folder";  // created on the way
    const ImportResult result = ImportArchive(in_ / "hb090607.lzh", nested, day_);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(FilesIn(nested),
              (std::set<std::string>{"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"}));
    EXPECT_EQ(ReadFileBytes(nested / "mol_ods.md2"), OdsMd2("00250") + "\r\n");
    EXPECT_EQ(ReadFileBytes(nested / "mol_den1.md2"), Den1Md2() + "\r\n");
    EXPECT_EQ(day_.Den1Line[0], Den1Md2());
}

// Archives copied from Windows keep whatever case their names had: the odds archive is found beside
// its race card in any spelling, and when none is there the warning names the one looked for.
TEST_F(ImportTest, CompanionIsFoundWhateverTheCaseOfEitherName) {
    struct Case {
        const char* archive;
        const char* companion;  // "" for none
        const char* lookedFor;  // the name the warning gives when there is none
    };
    const Case cases[] = {
        {"hb090607.lzh", "j090607.lzh", ""},          {"HB090607.LZH", "J090607.LZH", ""},
        {"HB090607.LZH", "j090607.lzh", ""},          {"hb090607.lzh", "J090607.LZH", ""},
        {"hb090607.LZH", "j090607.lzh", ""},          {"Hb090607.Lzh", "J090607.lZh", ""},
        {"md3_hb090607.lzh", "md3_jb090607.lzh", ""}, {"MD3_HB090607.LZH", "MD3_JB090607.LZH", ""},
        {"md3_hb090607.lzh", "MD3_JB090607.LZH", ""}, {"MD3_HB090607.LZH", "md3_jb090607.lzh", ""},
        {"HB090607.LZH", "", "J090607.LZH"},          {"hb090607.lzh", "", "j090607.lzh"},
        {"MD3_HB090607.LZH", "", "MD3_JB090607.LZH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " / " + c.companion);
        test::TempDir tmp;
        const fs::path in = tmp.path() / "in";
        const fs::path data = tmp.path() / "data";
        fs::create_directories(in);
        WriteLzh(in / c.archive, {{"mol_den1.md2", Den1Md2() + "\r\n"},
                                  {"mol_den2.md2", Den2Md2() + "\r\n"},
                                  {"mol_uma.md2", UmaMd2() + "\r\n"}});
        if (*c.companion != '\0') WriteLzh(in / c.companion, {{"mol_ods.md2", OdsMd2("00250") + "\r\n"}});
        RaceDay day;
        const ImportResult result = ImportArchive(in / c.archive, data, day);
        EXPECT_TRUE(result.loaded);
        if (*c.companion != '\0') {
            EXPECT_EQ(result.message, "");
            EXPECT_EQ(ReadFileBytes(data / "mol_ods.md2"), OdsMd2("00250") + "\r\n");
            EXPECT_TRUE(day.OddsMatch(0));
        } else {
            EXPECT_EQ(result.message, kNoOddsMessage + (in / c.lookedFor).string());
            EXPECT_FALSE(fs::exists(data / "mol_ods.md2"));
            EXPECT_FALSE(day.OddsMatch(0));
        }
    }
}

// Odds of other races than the day's (an odds archive of another date beside it) are not kept; a
// line of the day's own race stays in its place.
TEST_F(ImportTest, OddsLinesOfOtherRacesAreNotKept) {
    std::string otherRace = OdsMd2("00990");
    otherRace.replace(14, 8, "20090606");
    WriteLzh(in_ / "hb090607.lzh", {{"mol_den1.md2", Den1Md2() + "\r\n" + Den1Md2() + "\r\n"},
                                    {"mol_den2.md2", Den2Md2() + "\r\n" + Den2Md2() + "\r\n"},
                                    {"mol_uma.md2", UmaMd2() + "\r\n" + UmaMd2() + "\r\n"}});
    struct Case {
        const char* what;
        std::string odds;      // the odds file in the odds archive
        std::string expected;  // what the data folder and the library entry keep
    };
    const Case cases[] = {
        {"all of another day", otherRace + "\r\n" + otherRace + "\r\n", ""},
        {"second of another day", OdsMd2("00250") + "\r\n" + otherRace + "\r\n", OdsMd2("00250") + "\r\n"},
        {"first of another day", otherRace + "\r\n" + OdsMd2("00250") + "\r\n",
         "\r\n" + OdsMd2("00250") + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLzh(in_ / "j090607.lzh", {{"mol_ods.md2", c.odds}});
        const ImportResult result = ImportArchive(in_ / "hb090607.lzh", data_, day_);
        EXPECT_TRUE(result.loaded);
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(ReadFileBytes(data_ / "mol_ods.md2"), c.expected);
        const std::vector<StoredDay> stored = ListDays(data_);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].state, DayState::Ok);
        const fs::path entryOdds = LibraryFolder(data_) / stored[0].key / "mol_ods.md2";
        if (c.expected.empty())
            EXPECT_FALSE(fs::exists(entryOdds));
        else
            EXPECT_EQ(ReadFileBytes(entryOdds), c.expected);
    }
}

TEST_F(ImportTest, TokFilesTakeThePlaceOfTheHeaderAndEntryFiles) {
    const std::string tok1 = Place(777, {{1, kRaceKey}, {29, "TOKUBETSU"}, {337, "01"}});
    const std::string tok2 = Place(741, {{23, "2"}});
    WriteLzh(in_ / "hb090607.lzh", {{"mol_den1.md2", Den1Md2() + "\r\n"},
                                    {"mol_den2.md2", Den2Md2() + "\r\n"},
                                    {"mol_uma.md2", UmaMd2() + "\r\n"},
                                    {"mol_tok1.md2", tok1 + "\r\n"},
                                    {"mol_tok2.md2", tok2 + "\r\n"}});
    const ImportResult result = ImportArchive(in_ / "hb090607.lzh", data_, day_);
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(FilesIn(data_), (std::set<std::string>{"mol_den1.md2", "mol_den2.md2", "mol_uma.md2"}));
    EXPECT_EQ(ReadFileBytes(data_ / "mol_den1.md2"), tok1 + "\r\n");
    EXPECT_EQ(ReadFileBytes(data_ / "mol_den2.md2"), tok2 + "\r\n");
    EXPECT_EQ(day_.Den1Line[0], tok1);
}

TEST_F(ImportTest, OddsOnlyArchiveRefreshesTheOddsOfTheDay) {
    // With no race card ever imported the odds file waits for one: no load, no message.
    WriteLzh(in_ / "j090607.lzh", {{"mol_ods.md2", OdsMd2("00300") + "\r\n"}});
    ImportResult result = ImportArchive(in_ / "j090607.lzh", data_, day_);
    EXPECT_EQ(result.message, "");
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(FilesIn(data_), std::set<std::string>{"mol_ods.md2"});

    WriteLzh(in_ / "hb090607.lzh", {{"mol_den1.md2", Den1Md2() + "\r\n"},
                                    {"mol_den2.md2", Den2Md2() + "\r\n"},
                                    {"mol_uma.md2", UmaMd2() + "\r\n"}});
    result = ImportArchive(in_ / "hb090607.lzh", data_, day_);  // brings j090607.lzh along
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(day_.OdsLine[0], OdsMd2("00300"));

    fs::remove(in_ / "hb090607.lzh");
    WriteLzh(in_ / "j090607.lzh", {{"mol_ods.md2", OdsMd2("00120") + "\r\n"}});
    result = ImportArchive(in_ / "j090607.lzh", data_, day_);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(day_.OdsLine[0], OdsMd2("00120"));
    EXPECT_EQ(day_.Den1Line[0], Den1Md2());
    EXPECT_EQ(ReadFileBytes(data_ / "mol_den1.md2"), Den1Md2() + "\r\n");
}

TEST_F(ImportTest, ProgressRisesAndEndsAtZeroForEachArchive) {
    WriteLzh(in_ / "hb090607.lzh", {{"mol_den1.md2", Varied(40000)}, {"mol_uma.md2", Varied(40000)}});
    WriteLzh(in_ / "j090607.lzh", {{"mol_ods.md2", Varied(30000)}});
    std::vector<int> seen;
    ImportArchive(in_ / "hb090607.lzh", data_, day_, [&](int percent) { seen.push_back(percent); });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 0);
    int ends = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 0);
        EXPECT_LE(seen[i], 100);
        if (seen[i] == 0 && seen[i - 1] > 0) ++ends;  // an extraction ended after making progress
    }
    EXPECT_EQ(ends, 2);
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 50);
}

}  // namespace
}  // namespace lunavel
