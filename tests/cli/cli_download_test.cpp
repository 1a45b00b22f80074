// lunavel-cli download against the tests' loopback data service: listing, buying (billing log, the
// newest archive imported), refusals, a stalled transfer, and the desktop program's stored sign-in.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "core/download/password.h"
#include "core/download/session.h"
#include "core/fileio.h"
#include "core/settings/settings.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"
#include "download_loopback.h"

namespace {

namespace fs = std::filesystem;
using lunavel::test::LoopbackService;
using lunavel::test::TempDir;

// Both locations come from the LUNAVEL_CLI and LUNAVEL_SAMPLE_DIR macros, which the build must
// define; every archive offered below is read by name from the sample folder.
const fs::path kCli = LUNAVEL_CLI;
const fs::path kSample = LUNAVEL_SAMPLE_DIR;

using lunavel::test::CliRun;
using lunavel::test::ShellQuoted;

// Each test gets its own TempDir and LoopbackService, so the home folder, the billing log and the
// service's request list start empty; home() and config() are subfolders of that temporary folder.
class CliDownload : public ::testing::Test {
protected:
    // Offers two archives in the service's settings text and stores matching bytes. Tests that
    // need other files call SetSettei again, which replaces this offer.
    void SetUp() override {
        lunavel::EnsureUtf8Locale();
        service_.SetSettei(service_.Settei(
            "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\nFILE=hb090607.lzh\n"
            "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=j090607.lzh\n"));
        // Each FILE named in the settings is also stored in the service under the same name, with
        // the sample's real bytes, so a bought archive imports real race data.
        for (const char* name : {"hb090607.lzh", "j090607.lzh"})
            service_.AddArchive(name, lunavel::ReadFileBytes(kSample / name));
    }

    // Runs the program with `args` after the service options, `input` on stdin and the desktop
    // program's settings looked for under the test's own config folder.
    CliRun Run(const std::vector<std::string>& args, const std::string& input, bool serviceOptions = true) {
        // The input goes to a file and is redirected, so the program sees exactly these bytes and
        // then end of input; an empty string gives an empty stdin. Each call overwrites the file
        // from the previous run.
        lunavel::test::WriteBytes(dir_.path() / "stdin", input);
        return RunFrom(args, dir_.path() / "stdin", serviceOptions);
    }
    // As Run, stdin read from `input` (a device such as /dev/zero too).
    CliRun RunFrom(const std::vector<std::string>& args, const fs::path& input, bool serviceOptions = true) {
        // XDG_CONFIG_HOME points at the test's config folder, where the tests write
        // Lunavel/Lunavel.ini when they need the desktop program's settings.
        std::string command = "XDG_CONFIG_HOME=" + ShellQuoted(config().string()) + " " +
                              ShellQuoted(kCli.string()) + " --home " + ShellQuoted(home().string()) +
                              " download";
        // Each argument is quoted for the shell, so it reaches the program as one word even with
        // spaces or shell characters in it.
        for (const std::string& arg : args)
            command += " " + ShellQuoted(arg);
        // With serviceOptions false, no host or CA file is given on the command line, and they
        // must come from the settings file instead, as SignsInAsTheDesktopProgramStoredIt writes
        // them.
        if (serviceOptions)
            command += " --settings-host " + ShellQuoted(service_.host()) + " --ca-file " +
                       ShellQuoted(service_.caFile().string());
        // stderr goes to a file in the temporary folder and is copied into run.err once the shell
        // returns, so tests search it apart from run.out.
        command +=
            " <" + ShellQuoted(input.string()) + " 2>" + ShellQuoted((dir_.path() / "stderr").string());
        CliRun run = lunavel::test::RunShell(command);
        run.err = lunavel::ReadFileBytes(dir_.path() / "stderr");
        return run;
    }

    // The password is read from stdin, so every Run using these arguments needs the password as
    // the first input line (such as "pw\n"), before any other answer such as "n\n".
    static std::vector<std::string> SignIn() {
        return {"--provider", "biglobe", "--user", "member", "--password-stdin"};
    }
    // args is taken by value and extended; With(SignIn(), {"--list"}) gives the five sign-in words
    // followed by --list.
    static std::vector<std::string> With(std::vector<std::string> args,
                                         const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Counts the service's requests whose path ends in .lzh, which are archive fetches. Listing
    // makes no such request, so a count of zero shows that nothing was downloaded.
    int ArchiveRequests() const {
        int count = 0;
        for (const auto& request : service_.Requests())
            count += request.path.ends_with(".lzh") ? 1 : 0;
        return count;
    }
    // The billing log is read from CP932 and split into lines. A missing log gives no lines, so
    // the refusal tests can expect an empty result.
    std::vector<std::string> BillingLines() const {
        const fs::path log = home() / "kakin.log";
        if (!fs::exists(log)) return {};
        return lunavel::SplitLines(lunavel::DecodeCp932(lunavel::ReadFileBytes(log)));
    }

    fs::path home() const { return dir_.path() / "home"; }
    fs::path config() const { return dir_.path() / "config"; }

    TempDir dir_;
    LoopbackService service_;
};

TEST_F(CliDownload, ListsBuysBottomToTopAndImportsTheNewest) {
    // A listing with the stored password. Each line gives name, title, price and state; state is
    // "new" until the archive is stored under MOL.
    const CliRun before = Run(With(SignIn(), {"--list"}), "pw\n");
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.out, "hb090607.lzh\t出馬表+競走馬\t210\tnew\nj090607.lzh\t予想オッズ\t105\tnew\n");
    // Listing must fetch no archive.
    EXPECT_EQ(ArchiveRequests(), 0);

    // --yes skips the question about the total, so the input holds only the password line.
    const CliRun bought = Run(With(SignIn(), {"hb090607.lzh", "j090607.lzh", "--yes"}), "pw\n");
    ASSERT_EQ(bought.status, 0) << bought.err;
    EXPECT_NE(bought.out.find("読み込みました: 24 レース"), std::string::npos) << bought.out;
    for (const char* name : {"hb090607.lzh", "j090607.lzh"})
        EXPECT_EQ(lunavel::ReadFileBytes(home() / "MOL" / name), lunavel::ReadFileBytes(kSample / name));
    // The window's order: the bottom of the list first, one billing line per arrival.
    const std::vector<std::string> billing = BillingLines();
    ASSERT_EQ(billing.size(), 2u);
    EXPECT_NE(billing[0].find("j090607.lzh"), std::string::npos);
    EXPECT_NE(billing[1].find("hb090607.lzh"), std::string::npos);
    EXPECT_NE(billing[1].find("210円"), std::string::npos);
    EXPECT_TRUE(fs::exists(home() / "mol_den1.md2"));
    EXPECT_FALSE(fs::exists(home() / "settei.txt"));  // the service's settings are not left behind

    const CliRun after = Run(With(SignIn(), {"--list"}), "pw\n");
    EXPECT_EQ(after.out,
              "hb090607.lzh\t出馬表+競走馬\t210\tpresent\nj090607.lzh\t予想オッズ\t105\tpresent\n");
    // A second purchase of a stored archive ends with status 1 before any billing, so the log
    // still has two lines.
    const CliRun again = Run(With(SignIn(), {"hb090607.lzh", "--yes"}), "pw\n");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("既に保存されています: hb090607.lzh"), std::string::npos) << again.err;
    EXPECT_EQ(BillingLines().size(), 2u);
}

// Each refusal must end with status 1 and its own message on stderr. The checks after the loop
// cover all five runs together: no archive was fetched, no billing line was written and no day was
// imported.
TEST_F(CliDownload, BuysNothingUnlessEverythingIsAgreed) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string said;
    };
    const std::vector<Case> cases{
        // The total is asked; anything but yes (or the end of the input) buys nothing.
        {With(SignIn(), {"j090607.lzh"}), "pw\nn\n", "購入しませんでした。"},
        {With(SignIn(), {"j090607.lzh"}), "pw\n", "購入しませんでした。"},
        {With(SignIn(), {"nosuch.lzh", "--yes"}), "pw\n", "提供されていないファイルです: nosuch.lzh"},
        {With(SignIn(), {"j090607.lzh", "--yes"}), "wrong\n", lunavel::kAuthFailedMessage},
        {With(SignIn(), {"j090607.lzh", "--yes"}), "", "パスワードが標準入力にありません。"},
    };
    // Without --yes, the answer to the total question is the line after the password. An input of
    // "pw\n" alone reaches end of input there, and "" has no password line at all.
    for (const Case& c : cases) {
        const CliRun run = Run(c.args, c.input);
        EXPECT_EQ(run.status, 1) << c.said;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_EQ(ArchiveRequests(), 0);
    EXPECT_TRUE(BillingLines().empty());
    EXPECT_FALSE(fs::exists(home() / "mol_den1.md2"));
}

TEST_F(CliDownload, AStalledOrDrippingTransferEndsAndSaysSo) {
    struct Case {
        std::string name, said;
    };
    // The two names are the only things that differ between the cases; the expected message tells
    // which way each transfer ended.
    const Case cases[] = {
        {"stall090607.lzh", "応答が途絶えた"},
        // Ten bytes a second: never silent for the time-out, so the least average rate ends it.
        {"drip090607.lzh", "受信が遅すぎる"},
    };
    for (const Case& c : cases) {
        // Replaces the fixture's offer with a single archive for this case, holding j090607's
        // bytes.
        service_.SetSettei(service_.Settei("[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=" + c.name + "\n"));
        service_.AddArchive(c.name, lunavel::ReadFileBytes(kSample / "j090607.lzh"));
        // --timeout 1 keeps each case short. A failed transfer must leave neither a billing line
        // nor a file under MOL.
        const CliRun run = Run(With(SignIn(), {c.name, "--yes", "--timeout", "1"}), "pw\n");
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_TRUE(BillingLines().empty()) << c.name;
        EXPECT_FALSE(fs::exists(home() / "MOL" / c.name)) << c.name;
    }
}

TEST_F(CliDownload, APasswordLineIsCapped) {
    const std::string tooLong = "パスワードが長すぎます。標準入力から読めるパスワードは1024バイトまでです。";
    // 2000 bytes is over the 1024-byte cap given in the message, so the run fails before signing
    // in.
    const CliRun longLine = Run(With(SignIn(), {"--list"}), std::string(2000, 'p') + "\n");
    EXPECT_EQ(longLine.status, 1);
    EXPECT_NE(longLine.err.find(tooLong), std::string::npos) << longLine.err;
    // An input without end or line end: read only as far as the cap.
    const CliRun endless = RunFrom(With(SignIn(), {"--list"}), "/dev/zero");
    EXPECT_EQ(endless.status, 1);
    EXPECT_NE(endless.err.find(tooLong), std::string::npos) << endless.err;
    EXPECT_TRUE(service_.Requests().empty());
    // The longest line still signs in (and is refused by the service as a wrong password).
    const CliRun longest = Run(With(SignIn(), {"--list"}), std::string(1024, 'p') + "\r\n");
    EXPECT_EQ(longest.status, 1);
    EXPECT_NE(longest.err.find(lunavel::kAuthFailedMessage), std::string::npos) << longest.err;
}

TEST_F(CliDownload, NamesOfTheDataFolderAreRefusedAtSignIn) {
    // The download folder is the data folder itself.
    fs::create_directories(config() / "Lunavel");
    // Dir= names the home folder, so archive names that the data folder itself uses collide with
    // its own files.
    lunavel::test::WriteBytes(config() / "Lunavel" / "Lunavel.ini", "[Data]\nDir=" + home().string() + "\n");
    for (const std::string name : {".commit-journal", "results.sqlite"}) {
        service_.SetSettei(service_.Settei("[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=" + name + "\n"));
        // The archive's text content is never checked. It matters only in that no file with the
        // refused name may appear in home.
        service_.AddArchive(name, "staging=..\r\nnew=mol_den1.md2\r\n");
        // Cleared for each name, so the /data/ check below covers only this name's run.
        service_.ClearRequests();
        const CliRun run = Run(With(SignIn(), {name, "--yes"}), "pw\n");
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.err.find("データフォルダで使う名前"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("FILE=" + name), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(home() / name)) << name;
        for (const auto& request : service_.Requests())
            EXPECT_FALSE(request.path.starts_with("/data/")) << request.path;
    }
    EXPECT_TRUE(BillingLines().empty());
}

TEST_F(CliDownload, AnUnreadableSettingsFileStopsOnlyWhatItWouldGive) {
    // Two kinds of damage: the ini path is a folder, or the file is 2 << 20 = 2,097,152 semicolons
    // plus a newline.
    const fs::path ini = config() / "Lunavel" / "Lunavel.ini";
    const std::vector<std::function<void()>> damage{
        [&] { fs::create_directories(ini); },                                       // a folder
        [&] { lunavel::test::WriteBytes(ini, std::string(2 << 20, ';') + "\n"); },  // over its cap
    };
    for (std::size_t i = 0; i < damage.size(); ++i) {
        // The config folder is rebuilt each time, so the folder made by the first damage does not
        // carry over into the second case.
        fs::remove_all(config());
        fs::create_directories(config() / "Lunavel");
        damage[i]();
        // The command line gives the whole sign-in: a warning, and the download goes on.
        const CliRun given = Run(With(SignIn(), {"--list"}), "pw\n");
        EXPECT_EQ(given.status, 0) << i << ": " << given.err;
        EXPECT_NE(given.err.find("警告: 設定ファイルを読み込めない"), std::string::npos) << given.err;
        EXPECT_EQ(lunavel::SplitLines(given.out).size(), 2u) << i;
        // Without the user ID the settings are needed: the problem stops it.
        const CliRun missing = Run({"--list", "--provider", "biglobe", "--password-stdin"}, "pw\n");
        EXPECT_EQ(missing.status, 1) << i;
        EXPECT_EQ(missing.err.find("警告"), std::string::npos) << missing.err;
    }
}

TEST_F(CliDownload, SignsInAsTheDesktopProgramStoredIt) {
    // The desktop program's settings as it writes them: provider, ID, and the password encrypted
    // under the installation's key in the data folder.
    lunavel::MemorySettingsStore stored;
    fs::create_directories(home());
    // The password is saved into a MemorySettingsStore with home as the data folder, which is why
    // home is created first. The stored text is then copied into the ini unchanged.
    lunavel::SaveSignInPassword(stored, nullptr, home(), "pw");
    const std::string password = *stored.Read("Data", "Password");
    fs::create_directories(config() / "Lunavel");
    lunavel::test::WriteBytes(config() / "Lunavel" / "Lunavel.ini",
                              "[Data]\nProvider=0\nUserID=member\nPassword=" + password + "\nSettingsHost=" +
                                  service_.host() + "\nCAFile=" + service_.caFile().string() + "\n");
    // No service options and an empty stdin: provider, user, password, host and CA file all have
    // to come from the settings file.
    const CliRun run = Run({"--list"}, "", false);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lunavel::SplitLines(run.out).size(), 2u);
}

TEST_F(CliDownload, RefusesUnsoundArguments) {
    // Each argument set must exit with status 2, and none of them may send any request to the
    // service.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--list", "j090607.lzh"},
        {"--list", "--yes"},
        {"j090607.lzh", "--password", "pw"},
        {"--list", "--timeout", "0"},
        {"--list", "--provider", "other"},
        {"--list", "--bogus"},
    };
    for (const auto& args : cases) {
        const CliRun run = Run(args, "pw\n");
        // The first argument labels a failing case; the empty set is shown as an empty string.
        EXPECT_EQ(run.status, 2) << (args.empty() ? std::string() : args.front());
    }
    EXPECT_TRUE(service_.Requests().empty());
}

}  // namespace
