#include "core/fileio.h"

#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

// A staged file, whose wait for the disk comes later, is written as carefully as any other.
TEST(WriteFileAtomic, PlantedLinksNeverRedirectTheWrite) {
    struct Case {
        const char* name;
        void (*write)(const fs::path&, std::string_view);
    };
    const Case cases[] = {{"WriteFileAtomic", WriteFileAtomic}, {"WriteStagedFile", WriteStagedFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path victim = dir.path() / "victim.txt";
        test::WriteBytes(victim, "keep me");
        const fs::path target = dir.path() / "export.kmi";
        // Links at every temporary name an earlier version of this writer would have chosen.
        const std::string pid = std::to_string(::getpid());
        for (int n = 0; n < 200; ++n)
            fs::create_symlink(victim, fs::path(target.string() + ".tmp" + pid + "_" + std::to_string(n)));
        const std::size_t planted = EntriesIn(dir.path());

        c.write(target, "new\r\n");
        EXPECT_EQ(ReadFileBytes(victim), "keep me");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(ReadFileBytes(target), "new\r\n");
        EXPECT_EQ(EntriesIn(dir.path()), planted + 1);  // no temporary file left, no link used up

        // A link standing at the target itself is replaced, not followed.
        const fs::path linked = dir.path() / "linked.kmi";
        fs::create_symlink(victim, linked);
        c.write(linked, "second\r\n");
        EXPECT_EQ(ReadFileBytes(victim), "keep me");
        EXPECT_FALSE(fs::is_symlink(linked));
        EXPECT_EQ(ReadFileBytes(linked), "second\r\n");
        EXPECT_NO_THROW(SyncFiles({target, linked}));
        EXPECT_THROW(SyncFiles({target, dir.path() / "missing"}), IoError);
    }
}

TEST(WriteFileAtomic, FailureLeavesTargetAndNoTemporaryFile) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "page.html");  // a folder in the way
    EXPECT_THROW(WriteFileAtomic(dir.path() / "page.html", "x"), IoError);
    EXPECT_TRUE(fs::is_directory(dir.path() / "page.html"));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    // A folder that is not there is named as the folder, not as a missing file.
    try {
        WriteFileAtomic(dir.path() / "missing" / "x.txt", "x");
        ADD_FAILURE() << "written";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "フォルダが見つかりません。\r\n" + (dir.path() / "missing").string());
    }
}

TEST(ReadFileBytes, RefusesBeforeReading) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "pipe.lzh";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path sparse = dir.path() / "sparse.md2";
    test::WriteBytes(sparse, "x");
    fs::resize_file(sparse, kMaxReadBytes + 1);  // no blocks on disk, but far too large to hold
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink("loop", dir.path() / "loop");
    fs::create_symlink("gone", dir.path() / "dangling");

    struct Case {
        const char* name;
        bool input;          // InputError (else IoError)
        const char* reason;  // in the program's language
    };
    const Case cases[] = {
        {"pipe.lzh", false, "通常のファイルではない"},  // opening it must not wait for a writer
        {"sparse.md2", true, "大きすぎる"},
        {"folder", false, "フォルダ"},
        {"loop", false, "シンボリックリンクが循環"},
        {"dangling", false, "見つかりません"},
        {"missing", false, "見つかりません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadFileBytes(dir.path() / c.name);
            ADD_FAILURE() << "read";
        } catch (const InputError& e) {
            EXPECT_TRUE(c.input) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        } catch (const IoError& e) {
            EXPECT_FALSE(c.input) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
    test::WriteBytes(dir.path() / "small", "12345");
    EXPECT_EQ(ReadFileBytes(dir.path() / "small", 5), "12345");
    EXPECT_THROW(ReadFileBytes(dir.path() / "small", 4), InputError);
}

TEST(FileExists, MissingIsFalseAndALoopIsAnError) {
    test::TempDir dir;
    test::WriteBytes(dir.path() / "a", "");
    fs::create_symlink("loop", dir.path() / "loop");
    fs::create_symlink("gone", dir.path() / "dangling");
    EXPECT_TRUE(FileExists(dir.path() / "a"));
    EXPECT_FALSE(FileExists(dir.path() / "missing"));
    EXPECT_FALSE(FileExists(dir.path() / "a" / "below-a-file"));
    EXPECT_FALSE(FileExists(dir.path() / "dangling"));
    EXPECT_TRUE(EntryExists(dir.path() / "dangling"));
    EXPECT_THROW(FileExists(dir.path() / "loop"), IoError);
}

}  // namespace
}  // namespace lunavel
