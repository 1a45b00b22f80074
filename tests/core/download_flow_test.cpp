#include <regex>

#include <gtest/gtest.h>

#include "core/download/session.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "download_loopback.h"

namespace lunavel {
namespace {

constexpr const char* kProducts =
    "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\n"
    "FILE=hb0601.lzh\nFILE=hb0602.lzh\n"
    "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=od0601.lzh\n";

class DownloadFlow : public ::testing::Test {
protected:
    void SetUp() override {
        service.SetSettei(service.Settei(kProducts));
        env.http = service.http();
        env.programFolder = program.path();
        env.settingsHost = service.host();
        env.pause = [this] { ++pauses; };
    }
    test::LoopbackService service;
    test::TempDir program;
    test::TempDir save;
    DownloadEnvironment env;
    int pauses = 0;
};

TEST_F(DownloadFlow, MembersAndGuestsOfBothProviders) {
    struct Case {
        std::string_view provider, user;
        int member;
        std::string_view label, price, pathPart;
    };
    const Case cases[] = {
        {kBiglobe, "member", 1, "memberはBIGLOBEメンバーとして認証されています", "210", "/data/bm/m/"},
        {kBiglobe, "guest", 0, "guestはBIGLOBEゲストとして認証されています", "315", "/data/bg/g/"},
        {kNifty, "member", 1, "memberは@niftyメンバーとして認証されています", "210", "/data/nm/m/"},
        {kNifty, "guest", 0, "guestは@niftyゲストとして認証されています", "315", "/data/ng/g/"},
    };
    for (const Case& c : cases) {
        const AuthenticateResult result = Authenticate(env, c.provider, c.user, "pw");
        ASSERT_TRUE(result.ok) << c.provider << " " << c.user << ": " << result.message;
        EXPECT_EQ(result.signIn.member, c.member);
        EXPECT_EQ(result.signIn.memberLabel, c.label);
        EXPECT_EQ(result.signIn.FUserID, c.user);
        EXPECT_EQ(result.signIn.FPassword, "pw");
        ASSERT_EQ(result.signIn.FFiles.size(), 3u);
        EXPECT_EQ(result.signIn.FFiles[0].Price, c.price);
        EXPECT_EQ(result.signIn.FFiles[0].BaseUrl, "https://" + service.host() + std::string(c.pathPart));
        EXPECT_EQ(result.signIn.FFiles[2].Price, "105");
        EXPECT_TRUE(std::filesystem::exists(program.path() / "settei.txt"));
    }
    EXPECT_EQ(pauses, 0);
    // The settings file goes without credentials over HTTP/1.1 whatever the provider.
    for (const test::SeenRequest& seen : service.Requests())
        if (seen.path == "/keibaguest/settei/settei.txt") {
            EXPECT_EQ(seen.user, "");
            EXPECT_EQ(seen.version, "HTTP/1.1");
        }
}

TEST_F(DownloadFlow, RefusedSignIns) {
    struct Case {
        std::string_view provider, user;
    };
    const Case cases[] = {{kBiglobe, "nobody"}, {kNifty, "nobody"}};
    for (const Case& c : cases) {
        const AuthenticateResult result = Authenticate(env, c.provider, c.user, "pw");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, kAuthFailedMessage);
    }
    // Wrong password of a known user: BIGLOBE answers 401, @nifty 403; neither is a guest.
    EXPECT_FALSE(Authenticate(env, kBiglobe, "guest", "wrong").ok);
    EXPECT_FALSE(Authenticate(env, kNifty, "guest", "wrong").ok);
}

TEST_F(DownloadFlow, SetteiAttempts) {
    service.SetSetteiFailures(2);
    EXPECT_TRUE(Authenticate(env, kBiglobe, "member", "pw").ok);
    EXPECT_EQ(pauses, 2);

    pauses = 0;
    service.SetSetteiFailures(3);
    const AuthenticateResult failed = Authenticate(env, kBiglobe, "member", "pw");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, kSetteiFailedMessage);
    EXPECT_EQ(pauses, 2);
    EXPECT_FALSE(std::filesystem::exists(program.path() / "settei.txt"));
}

TEST_F(DownloadFlow, OfferListLeavesOutWhatIsSaved) {
    std::filesystem::create_directories(save.path() / "old");
    test::WriteBytes(save.path() / "old" / "hz0601.lzh", "x");
    const AuthenticateResult result = Authenticate(env, kBiglobe, "guest", "pw");
    ASSERT_TRUE(result.ok);
    const std::vector<TMol> offered = BuildOfferList(result.signIn, save.path());
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].FileName, "hb0602.lzh");
    EXPECT_EQ(offered[1].FileName, "od0601.lzh");
}

TEST(DownloadPurchase, TotalAndFolder) {
    EXPECT_EQ(TotalPrice({"315円", "105円"}), 420);
    EXPECT_EQ(TotalQuestion(420),
              "チェックされたファイルの合計金額は420円(税込)"
              "になります。\r\n\r\nダウンロードしてもよろしいですか？");
    test::TempDir dir;
    EnsureSaveFolder(dir.path() / "MOL");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "MOL"));
    EnsureSaveFolder(dir.path() / "MOL");
    EXPECT_THROW(EnsureSaveFolder(dir.path() / "a" / "b"), IoError);
}

// Answers the walk's questions from a script and records what it was told.
class ScriptedWindow : public PurchaseObserver {
public:
    std::vector<bool> retryAnswers;
    std::vector<std::string> events;
    void ProcessEvents() override {}
    void Pause() override { events.push_back("pause"); }
    void FileStarting(std::size_t index, const std::string& name) override {
        events.push_back("start " + std::to_string(index) + " " + name);
    }
    bool AskRetry(const std::string& name) override {
        events.push_back("ask " + name);
        const bool answer = !retryAnswers.empty() && retryAnswers.front();
        if (!retryAnswers.empty()) retryAnswers.erase(retryAnswers.begin());
        return answer;
    }
    void ReportFailure(const std::string& name) override { events.push_back("failed " + name); }
    void RowRemoved(std::size_t index) override { events.push_back("removed " + std::to_string(index)); }
    TransferEvents Events() override { return {}; }
};

class DownloadPurchaseFlow : public DownloadFlow {
protected:
    void SetUp() override {
        DownloadFlow::SetUp();
        for (const char* name : {"hb0601.lzh", "hb0602.lzh", "hb0603.lzh"})
            service.AddArchive(name, std::string("archive ") + name);
        signIn.FProvider = kBiglobe;
        signIn.FUserID = "member";
        signIn.FPassword = "pw";
        const std::string base = "https://" + service.host() + "/data/bm/m/";
        for (const char* name : {"hb0601.lzh", "hb0602.lzh", "hb0603.lzh"})
            rows.push_back({TMol{name, "出馬表+競走馬", "210", base}, true});
    }
    std::vector<std::string> LogLines() const {
        const std::filesystem::path log = program.path() / "kakin.log";
        if (!std::filesystem::exists(log)) return {};
        return SplitLines(DecodeCp932(ReadFileBytes(log)));
    }
    SignIn signIn;
    std::vector<OfferRow> rows;
    ScriptedWindow window;
};

TEST_F(DownloadPurchaseFlow, AllArriveBottomToTop) {
    rows[1].checked = false;
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.lastArchive, save.path() / "hb0601.lzh");
    EXPECT_EQ(window.events, (std::vector<std::string>{"start 2 hb0603.lzh", "removed 2",
                                                       "start 0 hb0601.lzh", "removed 0"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mol.FileName, "hb0602.lzh");
    EXPECT_EQ(ReadFileBytes(save.path() / "hb0603.lzh"), "archive hb0603.lzh");
    EXPECT_FALSE(std::filesystem::exists(save.path() / "hb0602.lzh"));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::regex line(
        R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}    hb060([13])\.lzh    210円    member@BIGLOBE)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, line)) << lines[0];
    EXPECT_EQ(match[1], "3");
    ASSERT_TRUE(std::regex_match(lines[1], match, line)) << lines[1];
    EXPECT_EQ(match[1], "1");
}

TEST_F(DownloadPurchaseFlow, MiddleFailsAndTheUserGivesUp) {
    service.SetFailures("hb0602.lzh", 3);
    window.retryAnswers = {false};
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"start 2 hb0603.lzh", "removed 2", "start 1 hb0602.lzh", "pause",
                                        "pause", "ask hb0602.lzh"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].checked);
    EXPECT_TRUE(rows[1].checked);
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(save.path() / "hb0602.lzh"));
}

TEST_F(DownloadPurchaseFlow, FourthAttemptSucceedsAndTheWalkGoesOn) {
    service.SetFailures("hb0602.lzh", 3);
    window.retryAnswers = {true};
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(LogLines().size(), 3u);
    EXPECT_EQ(result.lastArchive, save.path() / "hb0601.lzh");
}

TEST_F(DownloadPurchaseFlow, FinalFailureEndsTheWalk) {
    rows[1].mol.FileName = "broken0602.lzh";
    window.retryAnswers = {true};
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(window.events.back(), "failed broken0602.lzh");
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(FinalFailureMessage("a.lzh"),
              "a.lzhがダウンロードできませんでした。\r\n\r\n間をあけて再度ダウンロードを試みてください。");
    EXPECT_EQ(RetryQuestion("a.lzh"),
              "a.lzhがダウンロードできませんでした。\r\n\r\n再度ダウンロードを試みますか？");
}

TEST_F(DownloadPurchaseFlow, NiftyPostsForArchives) {
    signIn.FProvider = kNifty;
    rows.resize(1);
    service.ClearRequests();
    ASSERT_TRUE(RunPurchase(env, signIn, rows, save.path(), window).complete);
    const std::vector<test::SeenRequest> seen = service.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].ends_with("    member@nifty"));
}

}  // namespace
}  // namespace lunavel
