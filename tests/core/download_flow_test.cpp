/*
 * Tests sign-in and purchase against a loopback service. The DownloadFlow fixture points a
 * DownloadEnvironment at the service, with a pause hook that counts the waits between attempts.
 * Authenticate fetches settei.txt, authenticates for the chosen provider and returns a SignIn with
 * its file offers. BuildOfferList filters those offers against a save folder, and RunPurchase
 * walks offer rows through a PurchaseObserver. ScriptedWindow plays the observer: it answers retry
 * questions from a script and records events. The tests then compare exact event order, saved
 * files, kakin.log lines and the requests the service saw, including timeouts, oversized answers,
 * cancellation, leftover partial files and refused names or prices.
 */
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "core/download/session.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "download_loopback.h"

namespace lunavel {
namespace {

// There are two product sections. Guests are charged from the first PRICE entry and members from
// the second, which the tests expect as 315 and 210, and the single OZZ price 100 is expected as
// 105. Likewise, member base URLs end in the second PATH entry /m/ and guest ones in /g/. Sign-in
// yields one offer per FILE line, three here.
constexpr const char* kProducts =
    "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\n"
    "FILE=hb0601.lzh\nFILE=hb0602.lzh\n"
    "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=od0601.lzh\n";

class DownloadFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are installed before env copies the service's HTTP settings and host.
        service.SetSettei(service.Settei(kProducts));
        env.http = service.http();
        env.programFolder = program.path();
        env.settingsHost = service.host();
        // Counts each wait between settings attempts, so tests can check how many retries
        // happened.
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
    // The provider and member flag choose both the price column and the path: members get 210
    // under /m/, guests 315 under /g/.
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
        // Two files come from the first section and one from OZZ.
        ASSERT_EQ(result.signIn.FFiles.size(), 3u);
        EXPECT_EQ(result.signIn.FFiles[0].Price, c.price);
        EXPECT_EQ(result.signIn.FFiles[0].BaseUrl, "https://" + service.host() + std::string(c.pathPart));
        // OZZ costs 105 for members and guests alike.
        EXPECT_EQ(result.signIn.FFiles[2].Price, "105");
        EXPECT_TRUE(std::filesystem::exists(program.path() / "settei.txt"));
    }
    // Every settings fetch succeeded at once, so no wait happened.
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
    // An unknown user gets the same fixed failure message from either provider.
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
    // Two failed fetches cost two waits, and the third attempt succeeds.
    service.SetSetteiFailures(2);
    EXPECT_TRUE(Authenticate(env, kBiglobe, "member", "pw").ok);
    EXPECT_EQ(pauses, 2);

    pauses = 0;
    // Three failures use up all three attempts with a wait between each pair, so two waits, and no
    // settings file is kept.
    service.SetSetteiFailures(3);
    const AuthenticateResult failed = Authenticate(env, kBiglobe, "member", "pw");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, kSetteiFailedMessage);
    EXPECT_EQ(pauses, 2);
    EXPECT_FALSE(std::filesystem::exists(program.path() / "settei.txt"));
}

TEST_F(DownloadFlow, OfferListLeavesOutWhatIsSaved) {
    // With old/hz0601.lzh inside the save folder, hb0601.lzh drops out of the guest offer while
    // the other two keep their order.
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
    // Each price text ends in 円, which is dropped before the sum.
    EXPECT_EQ(TotalPrice({"315円", "105円"}), 420);
    // Added in 64 bits: a total past 2^31 is a total, not an error.
    EXPECT_EQ(TotalPrice({"2254857829円", "105円"}), 2254857934);
    EXPECT_EQ(TotalQuestion(2254857934),
              "チェックされたファイルの合計金額は2254857934円(税込)"
              "になります。\r\n\r\nダウンロードしてもよろしいですか？");
    EXPECT_EQ(TotalQuestion(420),
              "チェックされたファイルの合計金額は420円(税込)"
              "になります。\r\n\r\nダウンロードしてもよろしいですか？");
    test::TempDir dir;
    // Creating the folder twice is fine. A missing parent is not created and raises IoError
    // instead.
    EnsureSaveFolder(dir.path() / "MOL");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "MOL"));
    EnsureSaveFolder(dir.path() / "MOL");
    EXPECT_THROW(EnsureSaveFolder(dir.path() / "a" / "b"), IoError);
}

// The file name a message of the walk starts with.
std::string NameIn(const std::string& message) {
    // Cuts at the fixed failure wording. A message without that wording comes back whole, since
    // find then returns npos and substr takes everything.
    return message.substr(0, message.find("がダウンロードできませんでした"));
}

// Answers the walk's questions from a script and records what it was told.
class ScriptedWindow : public PurchaseObserver {
public:
    // Answers for successive retry questions, taken from the front; once the list is empty, every
    // answer is no.
    std::vector<bool> retryAnswers;
    std::vector<std::string> events;
    std::vector<bool>* ticks = nullptr;  // the live ticks, when a test changes them during the walk
    // Called on each FileStarting with the row index, so a test can act while that file transfers.
    std::function<void(std::size_t)> onStart;
    TransferEvents transfer;
    bool IsChecked(std::size_t index, const OfferRow& row) override {
        // Uses the live ticks when given, so a change made during the walk is seen when that row's
        // turn comes.
        return ticks != nullptr ? bool((*ticks)[index]) : row.checked;
    }
    void FileStarting(std::size_t index, const std::string& name) override {
        events.push_back("start " + std::to_string(index) + " " + name);
        if (onStart) onStart(index);
    }
    bool AskRetry(const std::string& question) override {
        events.push_back("ask " + NameIn(question));
        const bool answer = !retryAnswers.empty() && retryAnswers.front();
        if (!retryAnswers.empty()) retryAnswers.erase(retryAnswers.begin());
        return answer;
    }
    void ReportFailure(const std::string& message) override { events.push_back("failed " + NameIn(message)); }
    void RowRemoved(std::size_t index) override { events.push_back("removed " + std::to_string(index)); }
    // Hands the walk the test's transfer callbacks, such as the workBegin hook of the cancel test.
    TransferEvents Events() override { return transfer; }
};

class DownloadPurchaseFlow : public DownloadFlow {
protected:
    void SetUp() override {
        DownloadFlow::SetUp();
        // Replaces the counting pause so that each wait shows up in the event list between a
        // file's start and its retry question.
        env.pause = [this] { window.events.push_back("pause"); };
        for (const char* name : {"hb0601.lzh", "hb0602.lzh", "hb0603.lzh"})
            service.AddArchive(name, std::string("archive ") + name);
        signIn.FProvider = kBiglobe;
        signIn.FUserID = "member";
        signIn.FPassword = "pw";
        const std::string base = "https://" + service.host() + "/data/bm/m/";
        // Three rows, all ticked, each priced 210 under the kBiglobe member path.
        for (const char* name : {"hb0601.lzh", "hb0602.lzh", "hb0603.lzh"})
            rows.push_back({TMol{name, "出馬表+競走馬", "210", base}, true});
    }
    std::vector<std::string> LogLines() const {
        const std::filesystem::path log = program.path() / "kakin.log";
        // No log file means nothing was logged, which tests count as zero lines.
        if (!std::filesystem::exists(log)) return {};
        // The log is CP932 text; decoding it first lets the tests match Japanese lines.
        return SplitLines(DecodeCp932(ReadFileBytes(log)));
    }
    SignIn signIn;
    std::vector<OfferRow> rows;
    ScriptedWindow window;
};

TEST_F(DownloadPurchaseFlow, AllArriveBottomToTop) {
    rows[1].checked = false;
    // Rows are walked from the bottom up; the unticked middle row is skipped and kept.
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_TRUE(result.complete);
    // The last archive saved is the top one, since it comes last in the walk.
    EXPECT_EQ(result.lastArchive, save.path() / "hb0601.lzh");
    EXPECT_EQ(window.events, (std::vector<std::string>{"start 2 hb0603.lzh", "removed 2",
                                                       "start 0 hb0601.lzh", "removed 0"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mol.FileName, "hb0602.lzh");
    EXPECT_EQ(ReadFileBytes(save.path() / "hb0603.lzh"), "archive hb0603.lzh");
    EXPECT_FALSE(std::filesystem::exists(save.path() / "hb0602.lzh"));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // Each log line holds the date and time, the file name, the price in 円 and user@provider,
    // separated by four spaces. Lines follow the order of purchase.
    const std::regex line(
        R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}    hb060([13])\.lzh    210円    member@BIGLOBE)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, line)) << lines[0];
    EXPECT_EQ(match[1], "3");
    ASSERT_TRUE(std::regex_match(lines[1], match, line)) << lines[1];
    EXPECT_EQ(match[1], "1");
}

TEST_F(DownloadPurchaseFlow, MiddleFailsAndTheUserGivesUp) {
    // Three failures mean the first attempt plus two retries, each retry after a wait, and then
    // the question.
    service.SetFailures("hb0602.lzh", 3);
    window.retryAnswers = {false};
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    // Declining ends the walk. Row 0 never starts, rows 0 and 1 stay ticked, and only hb0603.lzh
    // is logged.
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
    // The same three failures, but a yes to the question buys a fourth attempt that succeeds, and
    // the walk goes on to row 0.
    service.SetFailures("hb0602.lzh", 3);
    window.retryAnswers = {true};
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(LogLines().size(), 3u);
    EXPECT_EQ(result.lastArchive, save.path() / "hb0601.lzh");
}

TEST_F(DownloadPurchaseFlow, FinalFailureEndsTheWalk) {
    // The service has no archive of that name, so even the attempt after a yes fails. The walk
    // reports the failure and stops before row 0.
    rows[1].mol.FileName = "broken0602.lzh";
    window.retryAnswers = {true};
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(window.events.back(), "failed broken0602.lzh");
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(LogLines().size(), 1u);
    // When a detail is given, it sits on its own line between the headline and the advice.
    EXPECT_EQ(FinalFailureMessage("a.lzh", "x.example:443からの応答が途絶えた…"),
              "a.lzhがダウンロードできませんでした。\r\nx.example:443からの応答が途絶えた…\r\n\r\n"
              "間をあけて再度ダウンロードを試みてください。");
    EXPECT_EQ(FinalFailureMessage("a.lzh"),
              "a.lzhがダウンロードできませんでした。\r\n\r\n間をあけて再度ダウンロードを試みてください。");
    EXPECT_EQ(RetryQuestion("a.lzh"),
              "a.lzhがダウンロードできませんでした。\r\n\r\n再度ダウンロードを試みますか？");
}

TEST_F(DownloadPurchaseFlow, NiftyPostsForArchives) {
    // With kNifty, the one archive is fetched by POST over HTTP/1.0 in a single request, and the
    // log names the provider as nifty.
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

// Cuts the low-speed and page timeouts to a second or two and caps page and archive sizes at 64
// KiB, so hanging and endless answers fail quickly.
HttpSettings ShortLimits(HttpSettings http) {
    http.lowSpeedSeconds = 1;
    http.pageSeconds = 2;
    http.pageMaxBytes = 64 * 1024;
    http.archiveMaxBytes = 64 * 1024;
    return http;
}

TEST_F(DownloadFlow, SetteiThatNeverArrivesSaysWhy) {
    using Behaviour = test::LoopbackService::Behaviour;
    env.http = ShortLimits(env.http);
    struct Case {
        std::string what;
        Behaviour behaviour;
        std::string host, words;
    };
    const Case cases[] = {
        {"no answer", Behaviour::Hang, service.host(), "応答が途絶えた"},
        {"headers, then nothing", Behaviour::Stall, service.host(), "応答が途絶えた"},
        {"an endless answer", Behaviour::Endless, service.host(), "大きすぎる"},
        {"nothing listens", Behaviour::Normal, "127.0.0.1:1", "接続できませんでした"},
    };
    for (const Case& c : cases) {
        service.SetSetteiBehaviour(c.behaviour);
        // For the Normal case, the settings host is an address where nothing listens, and the
        // message must name it.
        env.settingsHost = c.behaviour == Behaviour::Normal ? "127.0.0.1:1" : service.host();
        pauses = 0;
        const AuthenticateResult result = Authenticate(env, kBiglobe, "member", "pw");
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(result.cancelled) << c.what;
        // Each failure still takes three attempts, two waits apart.
        EXPECT_EQ(pauses, 2) << c.what;
        EXPECT_TRUE(result.message.starts_with("ミルダOnLineの設定ファイルが取得できませんでした。"))
            << c.what;
        // The message must name the host it tried and give the reason in words.
        EXPECT_NE(result.message.find(c.host), std::string::npos) << c.what << ": " << result.message;
        EXPECT_NE(result.message.find(c.words), std::string::npos) << c.what << ": " << result.message;
        // The connection is the problem: signing in again is no advice.
        EXPECT_EQ(result.message.find("認証をやり直"), std::string::npos) << c.what;
        EXPECT_FALSE(std::filesystem::exists(program.path() / "settei.txt")) << c.what;
    }
}

TEST_F(DownloadFlow, AuthenticationPageThatMisbehaves) {
    env.http = ShortLimits(env.http);
    struct Case {
        std::string path, words;
    };
    const Case cases[] = {
        {"/hang/auth", "応答が途絶えた"},
        {"/endless/auth", "大きすぎる"},
        {"/elsewhere/auth", "127.0.0.1:1に接続できませんでした"},
    };
    for (const Case& c : cases) {
        std::string settei = service.Settei(kProducts);
        settei.replace(settei.find("/auth/b"), 7, c.path);
        service.SetSettei(settei);
        const AuthenticateResult result = Authenticate(env, kBiglobe, "member", "pw");
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_NE(result.message.find(c.words), std::string::npos) << c.path << ": " << result.message;
        // A transport fault must not be reported as refused credentials.
        EXPECT_NE(result.message, kAuthFailedMessage) << c.path;
    }
}

TEST_F(DownloadFlow, CancelDuringTheSetteiRetriesStopsTheSignIn) {
    Cancellation cancel;
    // Cancels at the first wait, so the second attempt never starts.
    env.pause = [&] {
        ++pauses;
        cancel.Cancel();
    };
    service.SetSetteiFailures(3);
    const AuthenticateResult result = Authenticate(env, kBiglobe, "member", "pw", &cancel);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    // A cancelled sign-in carries no message to show.
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(pauses, 1);
    // One attempt, then nothing more: no second attempt, no authentication.
    ASSERT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(service.Requests()[0].path, "/keibaguest/settei/settei.txt");

    // Without a pause of its own, the wait of a second ends with the cancellation too.
    Cancellation early;
    early.Cancel();
    DownloadEnvironment plain = env;
    plain.pause = nullptr;
    service.ClearRequests();
    // The token is cancelled before the call, so not even the first settings request is sent.
    EXPECT_TRUE(Authenticate(plain, kBiglobe, "member", "pw", &early).cancelled);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(DownloadFlow, LeftoversOfAnEndedRunGoAtTheNextSignIn) {
    test::TempDir outside;
    // A file outside both folders that the links below point at; its content must stay as written.
    test::WriteBytes(outside.path() / "victim", "keep");
    // A file named after settei.txt or an offered archive plus a six-character suffix is a
    // leftover of an ended run. Regular ones are removed at the next sign-in, while symbolic links
    // stay in place and their targets are not touched.
    test::WriteBytes(program.path() / "settei.txt.Qw12Er", "partial settings");
    std::filesystem::create_symlink(outside.path() / "victim", program.path() / "settei.txt.Zz98Yy");
    test::WriteBytes(save.path() / "hb0601.lzh.Ab12Cd", "partial archive");
    std::filesystem::create_symlink(outside.path() / "victim", save.path() / "hb0602.lzh.Xy34Zw");
    // A suffix on a name that is neither settei.txt nor an offered archive is left alone.
    test::WriteBytes(save.path() / "notes.txt.Ab12Cd", "not ours");

    const AuthenticateResult result = Authenticate(env, kBiglobe, "member", "pw");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(std::filesystem::exists(program.path() / "settei.txt.Qw12Er"));
    EXPECT_TRUE(std::filesystem::is_symlink(program.path() / "settei.txt.Zz98Yy"));
    // The partial archives do not count as saved, so all three files are still offered.
    EXPECT_EQ(BuildOfferList(result.signIn, save.path()).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(save.path() / "hb0601.lzh.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::is_symlink(save.path() / "hb0602.lzh.Xy34Zw"));
    EXPECT_TRUE(std::filesystem::exists(save.path() / "notes.txt.Ab12Cd"));
    EXPECT_EQ(ReadFileBytes(outside.path() / "victim"), "keep");

    // A settings file left by a killed run is gone even when the next fetch fails.
    test::WriteBytes(program.path() / "settei.txt", "stale");
    // Three failures make the fetch fail, yet the stale settings file is removed anyway.
    service.SetSetteiFailures(3);
    EXPECT_FALSE(Authenticate(env, kBiglobe, "member", "pw").ok);
    EXPECT_FALSE(std::filesystem::exists(program.path() / "settei.txt"));
}

TEST_F(DownloadFlow, BadPricesAndNamesAreRefusedAtSignIn) {
    struct Case {
        std::string products, line;
    };
    // Each case must fail the whole sign-in with the offending section and line quoted, and
    // control characters are shown as \x1B.
    const Case cases[] = {
        {"[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=2147483647\nFILE=od.lzh\n", "[OZZ] PRICE=2147483647"},
        {"[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=abc\nFILE=od.lzh\n", "[OZZ] PRICE=abc"},
        {"[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=../od.lzh\n", "[OZZ] FILE=../od.lzh"},
        {"[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=od\x1b[2J.lzh\n", "[OZZ] FILE=od\\x1B[2J.lzh"},
        // Names of the data folder's own, offered after a good one: the whole offer is refused.
        {"[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=od.lzh\nFILE=.commit-journal\n",
         "[OZZ] FILE=.commit-journal"},
        {"[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=results.sqlite\n", "[OZZ] FILE=results.sqlite"},
    };
    // The program folder is the save folder too, as when the download folder is the data folder.
    for (const Case& c : cases) {
        service.SetSettei(service.Settei(c.products));
        service.ClearRequests();
        AuthenticateResult result;
        EXPECT_NO_THROW(result = Authenticate(env, kBiglobe, "member", "pw")) << c.line;
        EXPECT_FALSE(result.ok) << c.line;
        EXPECT_NE(result.message.find(c.line), std::string::npos) << result.message;
        EXPECT_TRUE(result.signIn.FFiles.empty());
        // A refused offer leaves nothing to list, even when the program folder is the save folder.
        EXPECT_TRUE(BuildOfferList(result.signIn, program.path()).empty()) << c.line;
        // No archive is requested once the offer is refused.
        for (const auto& request : service.Requests())
            EXPECT_FALSE(request.path.starts_with("/data/")) << c.line << ": " << request.path;
    }
    // The refused names are never written into the program folder.
    EXPECT_FALSE(std::filesystem::exists(program.path() / ".commit-journal"));
    EXPECT_FALSE(std::filesystem::exists(program.path() / "results.sqlite"));
}

TEST_F(DownloadPurchaseFlow, UntickedBeforeItsTurnIsNotBought) {
    // Ticks shared with the window, so a change made in onStart is seen when row 0's turn comes.
    std::vector<bool> ticks = {true, true, true};
    window.ticks = &ticks;
    // While the bottom file arrives, the user unticks the top one.
    window.onStart = [&](std::size_t index) {
        if (index == 2) ticks[0] = false;
    };
    service.ClearRequests();
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_TRUE(result.complete);
    // Row 0 never starts and is never removed, so it stays as the only row.
    EXPECT_EQ(window.events, (std::vector<std::string>{"start 2 hb0603.lzh", "removed 2",
                                                       "start 1 hb0602.lzh", "removed 1"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mol.FileName, "hb0601.lzh");
    EXPECT_EQ(LogLines().size(), 2u);
    // The unticked top archive was neither saved nor requested.
    EXPECT_FALSE(std::filesystem::exists(save.path() / "hb0601.lzh"));
    for (const test::SeenRequest& seen : service.Requests())
        EXPECT_EQ(seen.path.find("hb0601"), std::string::npos) << seen.path;
    // The last archive is the middle one, as the top row was skipped.
    EXPECT_EQ(result.lastArchive, save.path() / "hb0602.lzh");
}

TEST_F(DownloadPurchaseFlow, CancelEndsTheWalkAtOnce) {
    rows[1].mol.FileName = "stall0602.lzh";
    Cancellation cancel;
    // The user cancels while the middle file hangs after its headers.
    std::size_t current = 0;
    // Records which row is running, so the cancel fires only for the middle file.
    window.onStart = [&](std::size_t index) { current = index; };
    // Cancels as the middle file's transfer begins, which must end that transfer without waiting
    // for its stalled body.
    window.transfer.workBegin = [&](std::int64_t) {
        if (current == 1) cancel.Cancel();
    };
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window, &cancel);
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.cancelled);
    // No retry question, no pause, no further file.
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"start 2 hb0603.lzh", "removed 2", "start 1 stall0602.lzh"}));
    // The middle and top rows remain, only hb0603.lzh is logged, and neither unfinished file is
    // saved.
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(save.path() / "stall0602.lzh"));
    EXPECT_FALSE(std::filesystem::exists(save.path() / "hb0601.lzh"));
}

TEST_F(DownloadPurchaseFlow, NamesThatNeedEscapingAreAskedForWhole) {
    // The names hold a question mark, a hash, a space, non-ASCII text and a percent sign.
    const std::string names[] = {"a?b#c.lzh", "a b.lzh", "日本.lzh", "100%.lzh"};
    rows.clear();
    const std::string base = "https://" + service.host() + "/data/bm/m/";
    for (const std::string& name : names) {
        service.AddArchive(name, "archive " + name);
        rows.push_back({TMol{name, "k", "105", base}, true});
    }
    // Each of these characters is percent-encoded, so the server sees the whole name rather than a
    // cut path or a query.
    EXPECT_EQ(ArchiveUrl(rows[0].mol), base + "a%3Fb%23c.lzh");
    EXPECT_EQ(ArchiveUrl(rows[1].mol), base + "a%20b.lzh");
    EXPECT_EQ(ArchiveUrl(rows[3].mol), base + "100%25.lzh");
    service.ClearRequests();
    const PurchaseResult result = RunPurchase(env, signIn, rows, save.path(), window);
    EXPECT_TRUE(result.complete);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileBytes(save.path() / name), "archive " + name) << name;
    // Each asked for once, under its whole name.
    const std::vector<test::SeenRequest> seen = service.Requests();
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].path, "/data/bm/m/" + names[3 - i]);
}

}  // namespace
}  // namespace lunavel
