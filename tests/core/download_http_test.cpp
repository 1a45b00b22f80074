/*
 * Tests the HTTPS download layer against a local TLS loopback service. The tests cover what
 * GetText returns, the request headers each provider sends, certificate and CA-file checks, and
 * proxy use. They also cover GetFile's replace-only-on-success rule, timeouts, size caps and rate
 * limits, cancellation, and the removal of partial files. Smaller tests check the gauge and
 * time-left arithmetic and the billing-log line format. Each fixture test builds its own
 * LoopbackService and TempDir, so the recorded requests and the folder both start empty.
 */
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/download/billing_log.h"
#include "core/download/http.h"
#include "core/download/products.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "download_loopback.h"

namespace lunavel {
namespace {

// Each test gets a fresh service and folder, so the request log and directory listings only ever
// show what that test did.
class DownloadHttp : public ::testing::Test {
protected:
    test::LoopbackService service;
    test::TempDir dir;
    std::string Url(const std::string& path) const { return "https://" + service.host() + path; }
};

// GetText yields the body on 200, the status code as decimal text otherwise, and "-1" when no
// status line arrived. On /auth/b the service gives member a page, guest 403 and anyone else 401.
// On /auth/n guest gets a 200 page and strangers get 403.
TEST_F(DownloadHttp, GetTextGivesTheBodyOrTheStatusCode) {
    // http() carries the test CA file, which is what lets these requests pass TLS verification.
    const HttpSettings http = service.http();
    struct Case {
        std::string_view provider, user, path, password, expected;
    };
    const Case cases[] = {
        {kBiglobe, "guest", "/auth/b", "pw", "403"},
        {kBiglobe, "nobody", "/auth/b", "pw", "401"},
        {kNifty, "guest", "/auth/n", "pw", "<html><body>HTTP 200 guest page</body></html>"},
        {kNifty, "nobody", "/auth/n", "pw", "403"},
        // No credentials are sent unless both are given.
        {kBiglobe, "guest", "/auth/b", "", "401"},
        {kBiglobe, "guest", "/missing", "pw", "404"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetText(http, c.provider, c.user, Url(std::string(c.path)), c.password), c.expected)
            << c.path;
    // member receives the frame page, which the service encodes as CP932, so it is decoded before
    // the phrase is searched for.
    EXPECT_NE(DecodeCp932(GetText(http, kBiglobe, "member", Url("/auth/b"), "pw"))
                  .find("このページにはフレームが使用されていますが"),
              std::string::npos);
    // Nothing listens there: no status line.
    EXPECT_EQ(GetText(http, kBiglobe, "guest", "https://127.0.0.1:1/auth/b", "pw"), "-1");
}

// The four calls are made in a fixed order so the expected table lines up with the recorded
// requests by index: kNifty uses HTTP/1.0 with GET for the page and POST for the archive, while
// kBiglobe uses GET with HTTP/1.1.
TEST_F(DownloadHttp, RequestSettingsPerProvider) {
    // The archive handler looks only at the last path segment, so this one archive is served under
    // both /data/ng and /data/bg.
    service.AddArchive("a.lzh", "AAAA");
    const HttpSettings http = service.http();
    GetText(http, kNifty, "guest", Url("/auth/n"), "pw");
    ASSERT_TRUE(GetFile(http, kNifty, "guest", "pw", Url("/data/ng/a.lzh"), dir.path() / "n.lzh").ok());
    ASSERT_TRUE(GetFile(http, kBiglobe, "guest", "pw", Url("/data/bg/a.lzh"), dir.path() / "b.lzh").ok());
    GetText(http, kBiglobe, "guest", Url("/auth/b"), "pw");
    const std::vector<test::SeenRequest> seen = service.Requests();
    // Exactly one request per call: none of these answers is retried or redirected.
    ASSERT_EQ(seen.size(), 4u);
    struct Expected {
        std::string_view method, version;
    };
    const Expected expected[] = {
        {"GET", "HTTP/1.0"}, {"POST", "HTTP/1.0"}, {"GET", "HTTP/1.1"}, {"GET", "HTTP/1.1"}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, expected[i].method) << i;
        EXPECT_EQ(seen[i].version, expected[i].version) << i;
        EXPECT_EQ(seen[i].user, "guest") << i;
        // User-Agent and Accept are the same whichever provider made the request.
        EXPECT_EQ(seen[i].userAgent, "Mozilla/3.0 (compatible; Indy Library)");
        EXPECT_EQ(seen[i].accept, "text/html, */*");
    }
}

TEST_F(DownloadHttp, TlsPeersAreVerified) {
    // Without the test CA the loopback certificate is not trusted by the system's store.
    HttpSettings systemOnly;
    // Default settings have no CA file, so the handshake fails before any request is sent: GetText
    // gives "-1" and GetFile ends with Certificate.
    EXPECT_EQ(GetText(systemOnly, kBiglobe, "guest", Url("/auth/b"), "pw"), "-1");
    EXPECT_EQ(GetFile(systemOnly, kBiglobe, "guest", "pw", Url("/data/bg/a.lzh"), dir.path() / "a.lzh").end,
              TransferEnd::Certificate);
    // A failed handshake never reaches a handler, so nothing is recorded.
    EXPECT_TRUE(service.Requests().empty());
    // The certificate names 127.0.0.1 only: another name for the same address is refused.
    HttpSettings trusted = service.http();
    EXPECT_EQ(GetText(trusted, kBiglobe, "guest",
                      "https://localhost:" + std::to_string(service.port()) + "/auth/b", "pw"),
              "-1");
    // Plain HTTP is not spoken at all.
    EXPECT_EQ(GetText(trusted, kBiglobe, "guest", "http://" + service.host() + "/auth/b", "pw"), "-1");
}

// A proxy address made only of spaces counts as unset. Port 1 would fail if it were used, so
// getting "403" proves the direct route was taken.
TEST_F(DownloadHttp, ProxyOnlyWhenNotBlank) {
    HttpSettings http = service.http();
    http.ProxyAddress = "   ";
    http.ProxyPort = 1;
    EXPECT_EQ(GetText(http, kBiglobe, "guest", Url("/auth/b"), "pw"), "403");
    // A proxy that is set is used: nothing listens on its port.
    http.ProxyAddress = "127.0.0.1";
    EXPECT_EQ(GetText(http, kBiglobe, "guest", Url("/auth/b"), "pw"), "-1");
}

// GetFile must leave the target untouched unless the whole body arrives, and must leave no
// temporary file on any outcome; the events must report the final total, progress and remaining
// time.
TEST_F(DownloadHttp, GetFileReplacesOnlyOnSuccess) {
    const std::string body(200000, 'z');
    service.AddArchive("hb0601.lzh", body);
    service.AddArchive("cut0601.lzh", std::string(50000, 'c'));
    const HttpSettings http = service.http();
    const std::filesystem::path target = dir.path() / "hb0601.lzh";
    // An existing target proves a successful download overwrites it.
    test::WriteBytes(target, "old");

    std::int64_t total = -1;
    std::int64_t last = -1;
    int ends = 0;
    int left = -1;
    // Callbacks in order: announced total, bytes done so far, end of transfer, and estimated
    // seconds left; each keeps the last value it saw.
    TransferEvents events{[&](std::int64_t t) { total = t; }, [&](std::int64_t done) { last = done; },
                          [&] { ++ends; }, [&](int seconds) { left = seconds; }};
    ASSERT_TRUE(GetFile(http, kBiglobe, "member", "pw", Url("/data/bm/hb0601.lzh"), target, events).ok());
    EXPECT_EQ(ReadFileBytes(target), body);
    EXPECT_EQ(total, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(last, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(left, 0);  // nothing left once the whole has arrived
    // done equals total here, so the gauge is at 100.
    EXPECT_EQ(GaugePosition(last, total), 100);

    // A redirect is followed (with the credentials, to the same host).
    ASSERT_TRUE(
        GetFile(http, kBiglobe, "member", "pw", Url("/data/bm/movedhb0601.lzh"), dir.path() / "m.lzh").ok());
    // movedhb0601.lzh is answered with a 302 to hb0601.lzh in the same folder, so the same
    // 200000-byte body must arrive.
    EXPECT_EQ(ReadFileBytes(dir.path() / "m.lzh"), body);

    struct Case {
        std::string path, user;
    };
    // Each failure takes a different route. cut announces 100000 bytes, sends 50000 and stops.
    // broken answers 500. nobody has no valid password and gets 401. none is not registered and
    // gets 404.
    const Case failures[] = {
        {"/data/bm/cut0601.lzh", "member"},  // the connection drops mid-body
        {"/data/bm/broken.lzh", "member"},   // 500
        {"/data/bm/hb0601.lzh", "nobody"},   // 401
        {"/data/bm/none.lzh", "member"},     // 404
    };
    for (const Case& c : failures) {
        const std::filesystem::path local = dir.path() / "failed.lzh";
        // A stale file at the target shows that a failed download removes it rather than keeping
        // old content.
        test::WriteBytes(local, "stale");
        EXPECT_FALSE(GetFile(http, kBiglobe, c.user, "pw", Url(c.path), local).ok()) << c.path;
        EXPECT_FALSE(std::filesystem::exists(local)) << c.path;
    }
    // No temporary file is left behind either.
    std::vector<std::string> names;
    // Only the two successful targets may remain: no temporary or failed file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"hb0601.lzh", "m.lzh"}));
}

// Limits small enough for a test; each case would hang or fill memory without its limit.
HttpSettings ShortLimits(HttpSettings http) {
    // A 1 s low-speed window and a 2 s page limit bound the stalling cases; the 64 KiB caps make
    // the 100 KiB archive and the endless bodies too large.
    http.lowSpeedSeconds = 1;
    http.pageSeconds = 2;
    http.pageMaxBytes = 64 * 1024;
    http.archiveMaxBytes = 64 * 1024;
    return http;
}

// Sorted so comparisons do not depend on directory iteration order.
std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each misbehaving route must end with its own TransferEnd. The message must name the place that
// failed and contain the expected phrase. hang sends no headers. stall announces a body and then
// sends nothing. trickle sends one byte every 200 ms, outliving the 2 s page limit. endless
// streams 16 KiB chunks past the cap.
TEST_F(DownloadHttp, EveryTransferEndsWithItsOwnMessage) {
    const HttpSettings http = ShortLimits(service.http());
    // 100 KiB is over the 64 KiB archiveMaxBytes set by ShortLimits.
    service.AddArchive("big.lzh", std::string(100 * 1024, 'b'));
    const std::string here = service.host();
    struct Case {
        std::string what, url;
        bool file;  // GetFile of an archive rather than GetPage
        TransferEnd end;
        std::string host, words;
    };
    const Case cases[] = {
        {"no answer", Url("/hang/p"), false, TransferEnd::TimedOut, here, "応答が途絶えた"},
        {"headers, then nothing", Url("/stall/p"), false, TransferEnd::TimedOut, here, "応答が途絶えた"},
        {"a page that trickles", Url("/trickle/p"), false, TransferEnd::TimedOut, here, "応答が途絶えた"},
        {"an endless page", Url("/endless/p"), false, TransferEnd::TooLarge, here, "大きすぎる"},
        {"an archive that never answers", Url("/data/bm/hang.lzh"), true, TransferEnd::TimedOut, here,
         "応答が途絶えた"},
        {"an archive that stalls", Url("/data/bm/stall.lzh"), true, TransferEnd::TimedOut, here,
         "応答が途絶えた"},
        {"an endless archive", Url("/data/bm/endless.lzh"), true, TransferEnd::TooLarge, here, "大きすぎる"},
        {"an archive over its cap", Url("/data/bm/big.lzh"), true, TransferEnd::TooLarge, here, "大きすぎる"},
        {"an archive that is not there", Url("/data/bm/none.lzh"), true, TransferEnd::Status, here,
         "要求を受け付けませんでした（HTTP 404）"},
        {"an archive refused", Url("/data/bm/broken.lzh"), true, TransferEnd::Status, here, "（HTTP 500）"},
        {"a redirect to a local file", Url("/tofile/p"), false, TransferEnd::NotHttps, here,
         "HTTPSではない転送先（file://）"},
        {"a redirect to plain HTTP", Url("/toplain/p"), false, TransferEnd::NotHttps, here,
         "HTTPSではない転送先（http://" + here + "）"},
        {"plain HTTP asked for", "http://" + here + "/auth/b", false, TransferEnd::NotHttps, "http://" + here,
         "はHTTPSではないため"},
        {"nothing listens", "https://127.0.0.1:1/p", false, TransferEnd::Unreachable, "127.0.0.1:1",
         "接続できませんでした"},
        {"a redirect to where nothing listens", Url("/elsewhere/p"), false, TransferEnd::Unreachable,
         "127.0.0.1:1", "接続できませんでした"},
    };
    for (const Case& c : cases) {
        TransferResult result;
        if (c.file) {
            // got.lzh is the only file ever written in this otherwise empty folder, so the folder
            // must stay empty after each failure.
            result = GetFile(http, kBiglobe, "member", "pw", c.url, dir.path() / "got.lzh");
            // Nothing is kept, no partial file either.
            EXPECT_TRUE(FileNames(dir.path()).empty()) << c.what;
        } else {
            std::string body = "stale";
            // body starts as "stale" so the check below shows GetPage clears it on failure.
            result = GetPage(http, kBiglobe, "member", c.url, "pw", body);
            EXPECT_EQ(body, "") << c.what;
        }
        EXPECT_EQ(result.end, c.end) << c.what;
        const std::string message = TransferMessage(result, http);
        EXPECT_NE(message.find(c.host), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << c.what << ": " << message;
    }
    // The authentication's reading of a page that never ended: no status, so never "200" or "403".
    EXPECT_EQ(GetText(http, kNifty, "guest", Url("/stall/p"), "pw"), "-1");
    // A small page within the limits still arrives.
    std::string body;
    // /auth/n gives guest a short 200 page, well inside the short limits.
    EXPECT_TRUE(GetPage(http, kBiglobe, "guest", Url("/auth/n"), "pw", body).ok());
}

// Answers never silent for long, so the low-speed limit lets them be: only the least average rate
// ends them. A long low-speed limit keeps a busy machine's pauses from ending them first; the short
// grace lets the rate count within a second.
TEST_F(DownloadHttp, ArchivesThatDripEndAtTheirLeastRate) {
    // With a 30 s low-speed limit, only the least-average-rate rule can end these transfers; the
    // one-second grace lets that rule apply almost at once.
    HttpSettings http = ShortLimits(service.http());
    http.lowSpeedSeconds = 30;
    http.archiveGraceSeconds = 1;
    // drip.lzh announces 60000 bytes and sends one about every 10 ms; trickle.lzh is chunked with
    // no length and sends one byte every 200 ms.
    const std::string names[] = {"drip.lzh", "trickle.lzh"};  // with a length, and without
    for (const std::string& name : names) {
        std::int64_t total = -1;
        // Only the total callback is given; the other three are left empty.
        TransferEvents events{[&](std::int64_t t) { total = t; }, {}, {}, {}};
        const TransferResult result =
            GetFile(http, kBiglobe, "member", "pw", Url("/data/bm/" + name), dir.path() / name, events);
        EXPECT_EQ(result.end, TransferEnd::TooSlow) << name;
        EXPECT_EQ(TransferMessage(result, http),
                  service.host() +
                      "からの受信が遅すぎるため、通信を打ち切りました。\r\n時間をおいて再度お試しください。")
            << name;
        // The total callback must have fired, showing the headers arrived and the body phase began
        // before the rate ended the transfer.
        EXPECT_NE(total, -1) << name << ": ended before its body began";
        EXPECT_TRUE(FileNames(dir.path()).empty()) << name;
    }
    // Pages are not held to a rate: their overall limit ends them.
    std::string body;
    // /drip/p drips the same 60000 bytes at about 100 bytes a second, so the 2 s page limit ends
    // it long before it completes.
    EXPECT_EQ(GetPage(ShortLimits(service.http()), kBiglobe, "member", Url("/drip/p"), "pw", body).end,
              TransferEnd::TimedOut);
}

TEST_F(DownloadHttp, CertificatesAndCaFilesAreChecked) {
    HttpSettings systemOnly;
    // With only the system store, GetFile fails at the handshake, so the path being an auth page
    // rather than an archive does not matter.
    TransferResult refused = GetFile(systemOnly, kBiglobe, "guest", "pw", Url("/auth/b"), dir.path() / "a");
    EXPECT_EQ(refused.end, TransferEnd::Certificate);
    EXPECT_EQ(TransferMessage(refused, systemOnly),
              service.host() + "のサーバー証明書を確認できなかったため、接続を中止しました。");

    // A CA file that is not a regular file is refused at once: a FIFO would block the TLS library for
    // ever, waiting for a writer.
    test::TempDir odd;
    const std::filesystem::path fifo = odd.path() / "ca.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a directory and a missing path: none is a regular file, so each must give CaFile and
    // a message naming that path.
    for (const std::filesystem::path& ca : {fifo, odd.path(), odd.path() / "missing.pem"}) {
        HttpSettings http = ShortLimits(service.http());
        http.CaFile = ca.string();
        std::string body;
        const TransferResult result = GetPage(http, kBiglobe, "guest", Url("/auth/b"), "pw", body);
        EXPECT_EQ(result.end, TransferEnd::CaFile) << ca;
        EXPECT_NE(TransferMessage(result, http).find(ca.string()), std::string::npos) << ca;
        // The CA file is checked before connecting even for GetFile with empty credentials, on a
        // route that needs none.
        EXPECT_EQ(GetFile(http, kBiglobe, "", "", Url("/keibaguest/settei/settei.txt"), dir.path() / "s").end,
                  TransferEnd::CaFile);
    }
    // Every attempt stopped at the CA check or the handshake, so no request reached a handler.
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(DownloadHttp, CancelStopsATransfer) {
    // The default low-speed limit of 30 seconds: only the cancellation can end these in time.
    const HttpSettings http = service.http();
    Cancellation cancel;
    bool begun = false;
    // The total callback cancels as soon as headers arrive; stall.lzh announces 1000 bytes and
    // sends none, so nothing but the cancellation can end it within the test.
    TransferEvents events{[&](std::int64_t) {
                              begun = true;
                              cancel.Cancel();
                          },
                          {},
                          {},
                          {}};
    const TransferResult stalled = GetFile(http, kBiglobe, "member", "pw", Url("/data/bm/stall.lzh"),
                                           dir.path() / "s.lzh", events, &cancel);
    EXPECT_TRUE(begun);
    EXPECT_EQ(stalled.end, TransferEnd::Cancelled);
    EXPECT_EQ(TransferMessage(stalled, http), "ダウンロードを中止しました。");
    EXPECT_TRUE(FileNames(dir.path()).empty());

    // Cancelled before it starts: nothing is asked for.
    service.ClearRequests();
    std::string body;
    // cancel is still raised from the first transfer, so GetPage ends as Cancelled without sending
    // anything.
    EXPECT_EQ(GetPage(http, kBiglobe, "guest", Url("/auth/b"), "pw", body, &cancel).end,
              TransferEnd::Cancelled);
    EXPECT_TRUE(service.Requests().empty());

    // Raised from another thread while nothing arrives.
    Cancellation later;
    // Raises the cancellation 300 ms in, while /hang/p keeps its handler silent for up to 10 s.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        later.Cancel();
    });
    EXPECT_EQ(GetPage(http, kBiglobe, "guest", Url("/hang/p"), "pw", body, &later).end,
              TransferEnd::Cancelled);
    // Joined before later and body go out of scope, since the thread refers to later.
    canceller.join();
    // A wait ends at once when it is raised.
    EXPECT_FALSE(later.Wait(std::chrono::hours(1)));
}

TEST(DownloadLeftovers, OnlyPartialFilesOfTheNamesGo) {
    test::TempDir dir;
    test::TempDir outside;
    const std::filesystem::path& d = dir.path();
    test::WriteBytes(outside.path() / "victim", "keep");
    test::WriteBytes(d / "hb0601.lzh.Ab12Cd", "partial");
    test::WriteBytes(d / "hb0601.lzh", "whole");
    test::WriteBytes(d / "other.lzh.Ab12Cd", "not one of the names");
    test::WriteBytes(d / "hb0601.lzh.short", "not a temporary name");
    test::WriteBytes(d / "hb0601.lzh.Ab-2Cd", "not a temporary name");
    // The symlink has a matching temporary name but must be neither removed nor followed, so the
    // file it points to keeps its content.
    std::filesystem::create_symlink(outside.path() / "victim", d / "hb0602.lzh.Xy34Zw");
    // A directory with a temporary-looking name is left in place along with its contents.
    std::filesystem::create_directory(d / "od0601.lzh.Qw12Er");
    test::WriteBytes(d / "od0601.lzh.Qw12Er" / "inside", "x");
    RemovePartialFiles(d, {"hb0601.lzh", "hb0602.lzh", "od0601.lzh"});
    EXPECT_EQ(FileNames(d),
              (std::vector<std::string>{"hb0601.lzh", "hb0601.lzh.Ab-2Cd", "hb0601.lzh.short",
                                        "hb0602.lzh.Xy34Zw", "od0601.lzh.Qw12Er", "other.lzh.Ab12Cd"}));
    EXPECT_EQ(ReadFileBytes(outside.path() / "victim"), "keep");
    EXPECT_EQ(ReadFileBytes(d / "od0601.lzh.Qw12Er" / "inside"), "x");
}

// GaugePosition is done/max as a rounded percentage: 1/3 gives 33 and 2/3 (66.7) gives 67; a zero
// max gives 0 rather than dividing.
TEST(DownloadGauge, Position) {
    struct Case {
        std::int64_t done, max;
        int position;
    };
    const Case cases[] = {{0, 100, 0}, {1, 3, 33}, {2, 3, 67}, {5, 10, 50}, {10, 10, 100}, {7, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GaugePosition(c.done, c.max), c.position) << c.done << "/" << c.max;
}

// SecondsLeft divides the bytes still due by the average rate so far and rounds up; it gives -1
// when no estimate exists. For example, 250 of 1000 in 10 s is 25 bytes/s, and 750 left gives 30
// s. RemainingText shows seconds below 100 and minutes rounded up from there: 100 s gives 2, and
// 999 s gives 17. It gives empty text for 0 and -1.
TEST(DownloadGauge, TimeLeft) {
    struct Case {
        std::int64_t done, total;
        double elapsed;
        int seconds;
        std::string text;
    };
    // In the overflow row, 2^40-1 bytes at a millionth of a byte per second would take about
    // 1.1e18 s. That is held at INT_MAX, and INT_MAX/60 is 35791394.1, so the minutes round up to
    // 35791395.
    const Case cases[] = {
        {500, 1000, 10.0, 10, "残り約10秒"},  // as long again
        {250, 1000, 10.0, 30, "残り約30秒"},
        {999, 1000, 10.0, 1, "残り約1秒"},  // a hundredth of a second, shown as one
        {1, 1000, 1.0, 999, "残り約17分"},  // 16 minutes 39 seconds, rounded up
        {100, 199, 100.0, 99, "残り約99秒"},
        {100, 200, 100.0, 100, "残り約2分"},
        {1000, 1000, 10.0, 0, ""},
        {1, std::int64_t{1} << 40, 1e6, INT_MAX, "残り約35791395分"},  // held at int's end
        {0, 1000, 10.0, -1, ""},                                       // nothing has arrived
        {500, 0, 10.0, -1, ""},                                        // no total announced
        {500, 1000, 0.0, -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecondsLeft(c.done, c.total, c.elapsed), c.seconds) << c.done << "/" << c.total;
        EXPECT_EQ(RemainingText(c.seconds), c.text) << c.seconds;
    }
}

TEST(DownloadBillingLog, LineAndAppendRules) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from zero, so 5 is shown as month 06.
    when.tm_year = 2009 - 1900;
    when.tm_mon = 5;
    when.tm_mday = 1;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    // Fields are separated by four spaces, and the user is tagged with the provider: kBiglobe
    // gives @BIGLOBE and kNifty gives @nifty.
    const std::string line = BillingLogLine(when, "hb0601.lzh", "315円", "abc", kBiglobe);
    EXPECT_EQ(line, "2009/06/01 09:05:07    hb0601.lzh    315円    abc@BIGLOBE");
    EXPECT_EQ(BillingLogLine(when, "od.lzh", "105円", "x", kNifty),
              "2009/06/01 09:05:07    od.lzh    105円    x@nifty");

    test::TempDir dir;
    // kakin.log is created in the folder, and each line is appended CP932-encoded with CRLF.
    ASSERT_TRUE(AppendBillingLog(dir.path(), line));
    ASSERT_TRUE(AppendBillingLog(dir.path(), "second"));
    const std::string expected = EncodeCp932(line) + "\r\nsecond\r\n";
    EXPECT_EQ(ReadFileBytes(dir.path() / "kakin.log"), expected);

    // Read-only: nothing is written, whoever runs the test.
    std::filesystem::permissions(dir.path() / "kakin.log", std::filesystem::perms::owner_read);
    // Appending to the owner-read-only file fails and leaves its bytes unchanged.
    EXPECT_FALSE(AppendBillingLog(dir.path(), "third"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "kakin.log"), expected);
    // A folder that does not exist: no log, no error.
    EXPECT_FALSE(AppendBillingLog(dir.path() / "missing", line));
}

}  // namespace
}  // namespace lunavel
