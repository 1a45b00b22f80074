#include "core/download/http.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <system_error>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/download/products.h"
#include "core/dynamic_library.h"

namespace lunavel {

namespace {

// The functions of libcurl the transfers use, bound at the first transfer (see DynamicLibrary).
struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// libcurl opened and initialised once, by the first caller; null when it cannot be opened (the
// transfer then fails as one that could not connect).
const CurlApi* Curl() {
    return OpenOnce<CurlApi>("libcurl.so.4", [](const DynamicLibrary& library, CurlApi& a) {
        return library.Bind(a.global_init, "curl_global_init") &&
               library.Bind(a.easy_init, "curl_easy_init") &&
               library.Bind(a.easy_setopt, "curl_easy_setopt") &&
               library.Bind(a.easy_perform, "curl_easy_perform") &&
               library.Bind(a.easy_getinfo, "curl_easy_getinfo") &&
               library.Bind(a.easy_cleanup, "curl_easy_cleanup") &&
               library.Bind(a.slist_append, "curl_slist_append") &&
               library.Bind(a.slist_free_all, "curl_slist_free_all") &&
               a.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
}

struct CurlFree {
    void operator()(CURL* curl) const { Curl()->easy_cleanup(curl); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

bool IsBlank(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x20) return false;
    return true;
}

// Where a body goes, how far it is and what stopped it.
struct Sink {
    std::string* memory = nullptr;
    int fd = -1;
    std::int64_t maxBytes = 0;  // 0: no cap
    std::int64_t received = 0;
    // The least average rate after the grace period; 0: none.
    std::int64_t minBytesPerSecond = 0;
    std::chrono::steady_clock::duration grace{};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool writeFailed = false;
    bool tooLarge = false;
    bool tooSlow = false;
    const TransferEvents* events = nullptr;
    const Cancellation* cancel = nullptr;
    bool begun = false;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    // An answer without a length (or lying about it) is stopped here, not when memory or disk runs out.
    if (sink->maxBytes > 0 && sink->received + static_cast<std::int64_t>(bytes) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->received += static_cast<std::int64_t>(bytes);
    if (sink->memory != nullptr) {
        sink->memory->append(data, bytes);
        return bytes;
    }
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(sink->fd, data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            sink->writeFailed = true;
            return 0;  // makes curl stop with a write error
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Whether the transfer has fallen under its least average rate: a silence resets the low-speed
// limit with every byte, so only the average bounds the whole transfer.
bool FellBehind(const Sink& sink, std::int64_t received) {
    // Before the first byte only the low-speed limit speaks: silence has a message of its own.
    if (sink.minBytesPerSecond <= 0 || received <= 0) return false;
    const auto elapsed = std::chrono::steady_clock::now() - sink.start;
    if (elapsed < sink.grace) return false;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return static_cast<double>(received) < static_cast<double>(sink.minBytesPerSecond) * seconds;
}

// Called by libcurl at least once a second, also while nothing arrives: the place to stop a
// cancelled transfer or one that fell behind.
int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (IsCancelled(sink->cancel)) return 1;
    if (FellBehind(*sink, static_cast<std::int64_t>(now))) {
        sink->tooSlow = true;
        return 1;
    }
    if (sink->events == nullptr) return 0;
    if (!sink->begun && (total > 0 || now > 0)) {
        sink->begun = true;
        if (sink->events->workBegin) sink->events->workBegin(static_cast<std::int64_t>(total));
    }
    if (sink->begun && sink->events->work) sink->events->work(static_cast<std::int64_t>(now));
    if (sink->begun && sink->events->remaining && total > 0) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sink->start).count();
        const int seconds =
            SecondsLeft(static_cast<std::int64_t>(now), static_cast<std::int64_t>(total), elapsed);
        if (seconds >= 0) sink->events->remaining(seconds);
    }
    return 0;
}

// "host" or "host:port" of a URL, without user information.
std::string HostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = rest.rfind('@');
    if (at != std::string_view::npos) rest = rest.substr(at + 1);
    return std::string(rest);
}

// "scheme://host" of a URL, without user information, path or query: what a refusal of the URL
// may show.
std::string SchemeAndHost(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url.substr(0, url.find(':') + 1));
    return std::string(url.substr(0, scheme + 3)) + HostOf(url);
}

bool IsHttps(std::string_view url) {
    constexpr std::string_view kHttps = "https://";
    if (url.size() < kHttps.size()) return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != kHttps[i]) return false;
    return true;
}

std::string ProxyHost(const HttpSettings& settings) {
    std::string host(settings.ProxyAddress);
    if (settings.ProxyPort > 0) host += ":" + std::to_string(settings.ProxyPort);
    return host;
}

// A CA file that is a FIFO or a device would make the TLS library wait on it for ever.
bool IsReadableRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

TransferEnd EndOf(CURLcode code, const Sink& sink, long status, bool connected) {
    switch (code) {
        case CURLE_OK:
            if (sink.writeFailed) return TransferEnd::LocalFile;
            return status >= 200 && status < 300 ? TransferEnd::Complete : TransferEnd::Status;
        case CURLE_ABORTED_BY_CALLBACK:
            return sink.tooSlow ? TransferEnd::TooSlow : TransferEnd::Cancelled;
        case CURLE_WRITE_ERROR:
            if (sink.tooLarge) return TransferEnd::TooLarge;
            return sink.writeFailed ? TransferEnd::LocalFile : TransferEnd::Failed;
        case CURLE_FILESIZE_EXCEEDED:
            return TransferEnd::TooLarge;
        case CURLE_OPERATION_TIMEDOUT:
            // A time-out before any connection stood is a host that cannot be reached.
            return connected ? TransferEnd::TimedOut : TransferEnd::Unreachable;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransferEnd::Unreachable;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return TransferEnd::Certificate;
        default:
            return TransferEnd::Failed;
    }
}

// The settings every request shares, on a fresh handle, then the transfer.
TransferResult Perform(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                       std::string_view password, std::string_view url, bool post, bool withCredentials,
                       TransferLimits limits, Sink& sink) {
    TransferResult result;
    result.host = HostOf(url);
    if (!settings.CaFile.empty() && !IsReadableRegularFile(settings.CaFile)) {
        result.end = TransferEnd::CaFile;
        return result;
    }
    if (IsCancelled(sink.cancel)) {
        result.end = TransferEnd::Cancelled;
        return result;
    }
    const CurlApi* api = Curl();
    if (api == nullptr) return result;
    CurlHandle curl(api->easy_init());
    if (!curl) return result;
    CURL* h = curl.get();
    const std::string urlText(url);
    api->easy_setopt(h, CURLOPT_URL, urlText.c_str());
    // HTTPS only, also after a redirect: the requests carry the user's credentials.
    api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    api->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile = settings.CaFile;
    if (!caFile.empty()) api->easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    HeaderList headers(api->slist_append(nullptr, "Accept: text/html, */*"));
    api->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    api->easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    api->easy_setopt(h, CURLOPT_COOKIEFILE, "");
    api->easy_setopt(h, CURLOPT_HTTP_VERSION,
                     provider == kNifty ? static_cast<long>(CURL_HTTP_VERSION_1_0)
                                        : static_cast<long>(CURL_HTTP_VERSION_1_1));
    const std::string proxy = settings.ProxyAddress;
    const std::string proxyUser = settings.ProxyUserID;
    const std::string proxyPassword = settings.ProxyPassword;
    const bool viaProxy = !IsBlank(proxy);
    if (viaProxy) {
        api->easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        api->easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(settings.ProxyPort));
        if (!IsBlank(proxyUser) && !IsBlank(proxyPassword)) {
            api->easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
            api->easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
        }
    } else {
        // No proxy unless the user set one: not one from the environment either.
        api->easy_setopt(h, CURLOPT_PROXY, "");
    }
    api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(h, CURLOPT_MAXREDIRS, 15L);
    const std::string user(userID);
    const std::string pass(password);
    if (withCredentials) {
        api->easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        api->easy_setopt(h, CURLOPT_USERNAME, user.c_str());
        api->easy_setopt(h, CURLOPT_PASSWORD, pass.c_str());
    }
    if (post) {
        api->easy_setopt(h, CURLOPT_POST, 1L);
        api->easy_setopt(h, CURLOPT_POSTFIELDS, "");
        api->easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
    }
    api->easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    api->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    api->easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A stalled transfer ends: the connection, the wait for the answer and the body alike.
    const long stall = std::max(1L, static_cast<long>(settings.lowSpeedSeconds));
    api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, stall);
    api->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
    sink.maxBytes = limits == TransferLimits::Page ? settings.pageMaxBytes : settings.archiveMaxBytes;
    sink.start = std::chrono::steady_clock::now();
    if (limits == TransferLimits::Archive) {
        // By default twice the time-out setting is the grace before the average rate counts: the
        // connection and the first answer may take the time-out each.
        sink.minBytesPerSecond = settings.archiveMinBytesPerSecond;
        sink.grace =
            std::chrono::seconds(settings.archiveGraceSeconds > 0 ? settings.archiveGraceSeconds : 2 * stall);
    }
    // An announced length over the cap ends the transfer before the body; WriteBody catches the rest.
    if (sink.maxBytes > 0)
        api->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.maxBytes));
    if (limits == TransferLimits::Page && settings.pageSeconds > 0)
        api->easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(settings.pageSeconds));

    const CURLcode code = api->easy_perform(h);
    api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t connectTime = 0;
    api->easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
    char* effective = nullptr;
    std::string lastUrl = urlText;
    if (api->easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
        lastUrl = effective;
    result.end = EndOf(code, sink, result.status, connectTime > 0);
    if (code == CURLE_UNSUPPORTED_PROTOCOL && !IsHttps(lastUrl)) {
        // The host stays the one asked first (an empty one for "file://" would say nothing); the
        // refused URL is named by its scheme and host only.
        result.end = TransferEnd::NotHttps;
        result.target = SchemeAndHost(lastUrl);
        long redirects = 0;
        api->easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
        if (redirects == 0) result.host.clear();
    } else {
        result.host = HostOf(lastUrl);
    }
    if (result.end == TransferEnd::Unreachable && viaProxy &&
        (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT || connectTime == 0))
        result.host = ProxyHost(settings);
    if (sink.events != nullptr && sink.begun && sink.events->workEnd) sink.events->workEnd();
    return result;
}

// A new file next to the target that no one else can have opened: an unpredictable name, created
// exclusively (so never through a link that was planted there).
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& created) {
    std::string pattern = target.string() + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
        created = pattern;
        ::fchmod(fd, 0644);
    }
    return fd;
}

bool IsTemporarySuffix(std::string_view suffix) {
    if (suffix.size() != 6) return false;
    for (const char c : suffix)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::string TransferMessage(const TransferResult& result, const HttpSettings& settings) {
    switch (result.end) {
        case TransferEnd::Complete:
            return {};
        case TransferEnd::Status:
            return result.host + "が要求を受け付けませんでした（HTTP " + std::to_string(result.status) +
                   "）。";
        case TransferEnd::Unreachable:
            return result.host +
                   "に接続できませんでした。\r\nインターネットへの接続とプロキシの設定をお確かめください。";
        case TransferEnd::TimedOut:
            return result.host +
                   "からの応答が途絶えたため、通信を打ち切りました。\r\n時間をおいて再度お試しください。";
        case TransferEnd::TooSlow:
            return result.host +
                   "からの受信が遅すぎるため、通信を打ち切りました。\r\n時間をおいて再度お試しください。";
        case TransferEnd::NotHttps:
            if (result.host.empty()) return result.target + "はHTTPSではないため、接続を中止しました。";
            return result.host + "からHTTPSではない転送先（" + result.target +
                   "）を指定されたため、接続を中止しました。";
        case TransferEnd::TooLarge:
            return result.host + "からの応答が大きすぎるため、受信を打ち切りました。";
        case TransferEnd::Certificate:
            return result.host + "のサーバー証明書を確認できなかったため、接続を中止しました。";
        case TransferEnd::CaFile:
            return "証明書ファイルが読み込める通常のファイルではないため、接続を中止しました。\r\n" +
                   settings.CaFile;
        case TransferEnd::LocalFile:
            return "受信したファイルを保存できませんでした。保存先のフォルダをお確かめください。";
        case TransferEnd::Cancelled:
            return "ダウンロードを中止しました。";
        case TransferEnd::Failed:
            break;
    }
    return result.host + "との通信に失敗しました。";
}

TransferResult GetPage(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                       std::string_view url, std::string_view password, std::string& body,
                       const Cancellation* cancel) {
    body.clear();
    Sink sink;
    sink.memory = &body;
    sink.cancel = cancel;
    const bool credentials = !userID.empty() && !password.empty();
    const TransferResult result =
        Perform(settings, provider, userID, password, url, false, credentials, TransferLimits::Page, sink);
    if (!result.ok()) body.clear();
    return result;
}

std::string GetText(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                    std::string_view url, std::string_view password) {
    std::string body;
    const TransferResult result = GetPage(settings, provider, userID, url, password, body);
    if (result.ok()) return body;
    if (result.end == TransferEnd::Status && result.status > 0) return std::to_string(result.status);
    return "-1";
}

TransferResult GetFile(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                       std::string_view password, std::string_view url,
                       const std::filesystem::path& localFile, const TransferEvents& events,
                       const Cancellation* cancel, TransferLimits limits) {
    std::filesystem::path temporary;
    Sink sink;
    sink.fd = CreateTemporary(localFile, temporary);
    if (sink.fd < 0) {
        std::error_code ec;
        std::filesystem::remove(localFile, ec);
        TransferResult failed;
        failed.end = TransferEnd::LocalFile;
        failed.host = HostOf(url);
        return failed;
    }
    sink.events = &events;
    sink.cancel = cancel;
    const bool credentials = !userID.empty() || !password.empty();
    TransferResult result =
        Perform(settings, provider, userID, password, url, provider == kNifty, credentials, limits, sink);
    bool ok = result.ok();
    if (ok && ::fsync(sink.fd) != 0) ok = false;
    if (::close(sink.fd) != 0) ok = false;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temporary, localFile, ec);
        ok = !ec;
    }
    if (!ok) {
        if (result.ok()) result.end = TransferEnd::LocalFile;
        std::filesystem::remove(temporary, ec);
        // A failed transfer leaves no file of that name behind, as a caller expects.
        std::filesystem::remove(localFile, ec);
    }
    return result;
}

void RemovePartialFiles(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    const std::set<std::string, std::less<>> wanted(names.begin(), names.end());
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 8 || name[name.size() - 7] != '.') continue;
        if (!IsTemporarySuffix(std::string_view(name).substr(name.size() - 6))) continue;
        if (!wanted.contains(std::string_view(name).substr(0, name.size() - 7))) continue;
        // symlink_status: a link of that name is the link, and it is left alone like a folder.
        std::error_code typeError;
        if (!fs::is_regular_file(it->symlink_status(typeError)) || typeError) continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
}

int SecondsLeft(std::int64_t done, std::int64_t total, double elapsedSeconds) {
    if (total <= 0 || done <= 0 || elapsedSeconds <= 0) return -1;
    if (done >= total) return 0;
    const double left = static_cast<double>(total - done) * elapsedSeconds / static_cast<double>(done);
    return static_cast<int>(std::min(std::ceil(left), static_cast<double>(INT_MAX)));
}

std::string RemainingText(int seconds) {
    if (seconds <= 0) return {};
    if (seconds <= 99) return "残り約" + std::to_string(seconds) + "秒";
    return "残り約" + std::to_string(seconds / 60 + (seconds % 60 != 0 ? 1 : 0)) + "分";
}

int GaugePosition(std::int64_t done, std::int64_t workMax) {
    if (workMax <= 0) return 0;
    return static_cast<int>(std::lround(static_cast<double>(done) / static_cast<double>(workMax) * 100.0));
}

}  // namespace lunavel
