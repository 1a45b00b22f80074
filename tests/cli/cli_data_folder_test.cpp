// lunavel-cli as several programs on one data folder: a writer killed at each rename of a commit,
// writers at the same time, and a writer that finds the folder held.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/staging/staging.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCli = LUNAVEL_CLI;
const fs::path kSample = LUNAVEL_SAMPLE_DIR;
const std::string kSaturday = (kSample / "hb090606.lzh").string();
const std::string kSunday = (kSample / "hb090607.lzh").string();
constexpr const char* kDayFileNames[] = {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"};

using lunavel::test::CliRun;
using lunavel::test::ShellQuoted;

// A started program; Finish waits for it.
struct Started {
    FILE* pipe = nullptr;
    fs::path errFile;
};

Started Start(const fs::path& home, const std::vector<std::string>& args, const std::string& env = {}) {
    static int count = 0;
    Started started;
    started.errFile =
        home.parent_path() / ("stderr-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    started.pipe =
        lunavel::test::StartShell(env + " " + lunavel::test::CliCommand(kCli.string(), home.string(), args) +
                                  " 2>" + ShellQuoted(started.errFile.string()));
    return started;
}

CliRun Finish(Started& started) {
    CliRun run = lunavel::test::FinishShell(started.pipe);
    if (started.pipe == nullptr) return run;
    run.err = lunavel::ReadFileBytes(started.errFile);
    fs::remove(started.errFile);
    return run;
}

CliRun Cli(const fs::path& home, const std::vector<std::string>& args, const std::string& env = {}) {
    Started started = Start(home, args, env);
    return Finish(started);
}

// The four day files of a data folder, as bytes.
std::vector<std::string> DayFiles(const fs::path& home) {
    std::vector<std::string> bytes;
    for (const char* name : kDayFileNames)
        bytes.push_back(fs::exists(home / name) ? lunavel::ReadFileBytes(home / name) : "<none>");
    return bytes;
}

// The names in a folder that start with '.': what a writer leaves while it works.
std::set<std::string> DotEntries(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(".")) names.insert(e.path().filename().string());
    return names;
}

class DataFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ =
            new fs::path(fs::temp_directory_path() / ("lunavel-folder-test-" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        fs::create_directories(*root_);
        // Each sample day imported alone: the whole day each test compares with.
        for (const auto& [name, archive] : {std::pair{"saturday", kSaturday}, std::pair{"sunday", kSunday}}) {
            ASSERT_EQ(Cli(*root_ / name, {"import", archive}).status, 0);
            (name == std::string("saturday") ? saturday_ : sunday_) = DayFiles(*root_ / name);
        }
    }
    static void TearDownTestSuite() {
        fs::remove_all(*root_);
        delete root_;
    }

    // A fresh data folder with the archives imported in order.
    static fs::path Home(const std::string& name, const std::vector<std::string>& archives) {
        const fs::path home = *root_ / name;
        fs::remove_all(home);
        for (const std::string& archive : archives)
            EXPECT_EQ(Cli(home, {"import", archive}).status, 0);
        return home;
    }

    // The data folder holds one whole day, the Saturday or the Sunday, never files of both.
    static void ExpectOneWholeDay(const fs::path& home) {
        const std::vector<std::string> files = DayFiles(home);
        EXPECT_TRUE(files == saturday_ || files == sunday_) << "the day files mix two days";
    }

    static fs::path* root_;
    static std::vector<std::string> saturday_;
    static std::vector<std::string> sunday_;
};
fs::path* DataFolderTest::root_ = nullptr;
std::vector<std::string> DataFolderTest::saturday_;
std::vector<std::string> DataFolderTest::sunday_;

TEST_F(DataFolderTest, KillAtEveryStepLeavesOneWholeDayAndItsLibrary) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // archives imported first; the last one is current
        std::vector<std::string> command;
        std::string daysBefore;  // `days` when the kill left the day that was current
        std::string daysAfter;   // `days` when it left the new one, which is then stored too
    };
    const std::string both = "20090607\t東京・阪神\t24\tok\n20090606\t東京・阪神\t24\tok\n";
    const Case cases[] = {
        {"import of a new day", {kSaturday}, {"import", kSunday}, "20090606\t東京・阪神\t24\tok\n", both},
        {"import replacing a stored day", {kSunday, kSaturday}, {"import", kSunday}, both, both},
        {"open of a stored day", {kSaturday, kSunday}, {"open", "20090606"}, both, both},
    };
    for (const Case& c : cases) {
        int kills = 0;
        for (int n = 1; n <= 30; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", killed after step " + std::to_string(n));
            const fs::path home = Home("kill", c.before);
            const std::vector<std::string> dayBefore = DayFiles(home);
            const CliRun killed = Cli(home, c.command, "LUNAVEL_TEST_EXIT_AFTER_STEP=" + std::to_string(n));
            ASSERT_TRUE(killed.status == 99 || killed.status == 0) << killed.err;
            // The next command finds one whole day and the library that goes with it.
            const CliRun days = Cli(home, {"days"});
            EXPECT_EQ(days.status, 0);
            EXPECT_EQ(days.out, DayFiles(home) == dayBefore ? c.daysBefore : c.daysAfter);
            ExpectOneWholeDay(home);
            EXPECT_EQ(Cli(home, {"show", "0"}).status, 0);
            EXPECT_TRUE(DotEntries(lunavel::LibraryFolder(home)).empty());
            for (const std::string& name : DotEntries(home))
                EXPECT_FALSE(name.starts_with(".commit-journal")) << name;
            if (killed.status == 0) break;
            ++kills;
        }
        // Every rename and removal of the commit and of the library entry was a place to be killed at.
        EXPECT_GE(kills, 5) << c.what;
    }
}

TEST_F(DataFolderTest, ImportsAndAnOpenAtOnceEndInOneWholeDay) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path home = Home("together", {kSaturday, kSunday});
        const std::vector<std::vector<std::string>> commands = {
            {"import", kSaturday}, {"import", kSunday},  {"import", kSunday}, {"open", "20090606"},
            {"import", kSaturday}, {"open", "20090607"}, {"import", kSunday}, {"import", kSaturday}};
        std::vector<Started> started;
        for (const auto& command : commands)
            started.push_back(Start(home, command));
        // Each one waits for the others and ends well.
        for (Started& s : started) {
            const CliRun run = Finish(s);
            EXPECT_EQ(run.status, 0) << run.err;
        }
        ExpectOneWholeDay(home);
        EXPECT_EQ(Cli(home, {"days"}).out, "20090607\t東京・阪神\t24\tok\n20090606\t東京・阪神\t24\tok\n");
        EXPECT_TRUE(DotEntries(lunavel::LibraryFolder(home)).empty());
    }
}

// The process of a program started with "exec" on `home` (the shell replaced by it); 0 when none.
pid_t ProgramOn(const fs::path& home) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec) != fs::canonical(kCli)) continue;
        std::ifstream cmdline(e.path() / "cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args.find(home.string() + '\0') != std::string::npos) return std::stoi(name);
    }
    return 0;
}

// Waits until the started program's stderr says `text`; false when it ended or took over a minute.
bool Says(const Started& started, const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(started.errFile) &&
            lunavel::ReadFileBytes(started.errFile).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A writer that finds the folder held waits as long as the holder holds it, saying for whom; it
// gives up at once with --no-wait, or on Ctrl+C, and then changes nothing.
TEST_F(DataFolderTest, AWriterWaitsForTheHolderAndCanGiveUp) {
    const fs::path home = Home("held", {kSaturday});
    const std::string holder = "データフォルダを使用中の別のプログラム（" +
                               std::string(program_invocation_short_name) + "、プロセス番号 " +
                               std::to_string(::getpid()) + "）が終わるのを待っています";
    {
        const lunavel::DataFolderLock held(home);
        const CliRun refused = Cli(home, {"--no-wait", "import", kSunday});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("が使用中です。"), std::string::npos) << refused.err;

        Started interrupted = Start(home, {"import", kSunday}, "exec");
        ASSERT_TRUE(Says(interrupted, holder));
        const pid_t pid = ProgramOn(home);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGINT), 0);
        const CliRun gaveUp = Finish(interrupted);
        EXPECT_EQ(gaveUp.status, 1);
        EXPECT_NE(gaveUp.err.find("待つのをやめました。何も変更していません。"), std::string::npos)
            << gaveUp.err;
        EXPECT_EQ(DayFiles(home), saturday_);
    }
    Started waiting;
    {
        const lunavel::DataFolderLock held(home);
        waiting = Start(home, {"import", kSunday}, "exec");
        ASSERT_TRUE(Says(waiting, holder));
        EXPECT_EQ(DayFiles(home), saturday_);
    }
    // Let go, the folder is the waiting writer's.
    const CliRun run = Finish(waiting);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DayFiles(home), sunday_);
}

TEST_F(DataFolderTest, ManualRanksEnteredAtOnceAreAllKept) {
    const fs::path home = Home("ranks", {kSunday});
    std::vector<std::string> ranks;
    for (int race = 0; race < 24; ++race) {
        // The usage message says how many runners the race has.
        const CliRun probe = Cli(home, {"popularity", std::to_string(race), "1"});
        ASSERT_EQ(probe.status, 2);
        const std::size_t at = probe.err.find("RANKS needs ");
        ASSERT_NE(at, std::string::npos) << probe.err;
        const int runners = std::stoi(probe.err.substr(at + 12));
        std::string list;
        for (int r = runners; r >= 1; --r)
            list += std::to_string(r) + (r > 1 ? "," : "");
        ranks.push_back(list);
    }
    // All at once: each reads the file, adds its race and writes it back.
    std::vector<Started> started;
    for (int race = 0; race < 24; ++race)
        started.push_back(
            Start(home, {"popularity", std::to_string(race), ranks[static_cast<std::size_t>(race)]}));
    for (Started& s : started)
        EXPECT_EQ(Finish(s).status, 0);
    int sections = 0;
    for (const std::string& line :
         lunavel::SplitLines(lunavel::ReadFileBytes(home / "UserOdds" / "20090607.ods")))
        sections += line.starts_with("OddsRank=") ? 1 : 0;
    EXPECT_EQ(sections, 24);
}

// Another user who may read the data folder reads its days as they are; an entry kept for its owner
// alone (as earlier versions made them) is said to be unreadable, not damaged.
TEST_F(DataFolderTest, AnotherUserReadsTheStoredDays) {
    if (::geteuid() != 0) GTEST_SKIP() << "running the program as another user needs root";
    const fs::path home = Home("other-user", {kSaturday, kSunday});
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    CliRun run = Cli(home, {"days"}, asNobody);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "20090607\t東京・阪神\t24\tok\n20090606\t東京・阪神\t24\tok\n");
    EXPECT_EQ(Cli(home, {"--day", "20090606", "races"}, asNobody).status, 0);

    fs::permissions(lunavel::LibraryFolder(home) / "20090606-01-04", fs::perms::owner_all);
    run = Cli(home, {"days"}, asNobody);
    EXPECT_EQ(run.out, "20090607\t東京・阪神\t24\tok\n20090606\t\t0\tunreadable\n");
    run = Cli(home, {"--day", "20090606", "races"}, asNobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("を読む権限がないため、開けません。"), std::string::npos) << run.err;
    // Its owner still reads it.
    EXPECT_EQ(Cli(home, {"days"}).out, "20090607\t東京・阪神\t24\tok\n20090606\t東京・阪神\t24\tok\n");
}

TEST_F(DataFolderTest, AnEmptyDayOptionIsBadUsage) {
    const fs::path home = Home("empty-day", {kSunday});
    const CliRun run = Cli(home, {"--day", "", "races"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--day needs a day"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
}

}  // namespace
