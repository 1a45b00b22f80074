#include "core/download/http.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/download/dynamic_library.h"
#include "core/download/products.h"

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

// Where a body goes and how far it is.
struct Sink {
    std::string* memory = nullptr;
    int fd = -1;
    bool writeFailed = false;
    const TransferEvents* events = nullptr;
    bool begun = false;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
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

int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->events == nullptr) return 0;
    if (!sink->begun && (total > 0 || now > 0)) {
        sink->begun = true;
        if (sink->events->workBegin) sink->events->workBegin(static_cast<std::int64_t>(total));
    }
    if (sink->begun && sink->events->work) sink->events->work(static_cast<std::int64_t>(now));
    return 0;
}

struct Outcome {
    bool ok = false;
    long status = 0;
};

// The settings every request shares, on a fresh handle, then the transfer.
Outcome Perform(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                std::string_view password, std::string_view url, bool post, bool withCredentials,
                Sink& sink) {
    const CurlApi* api = Curl();
    if (api == nullptr) return {};
    CurlHandle curl(api->easy_init());
    if (!curl) return {};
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
    if (!IsBlank(proxy)) {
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
    api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);

    const CURLcode code = api->easy_perform(h);
    Outcome outcome;
    api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.ok = code == CURLE_OK && !sink.writeFailed && outcome.status >= 200 && outcome.status < 300;
    if (sink.events != nullptr && sink.begun && sink.events->workEnd) sink.events->workEnd();
    return outcome;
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

}  // namespace

std::string GetText(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                    std::string_view url, std::string_view password) {
    std::string body;
    Sink sink;
    sink.memory = &body;
    const bool credentials = !userID.empty() && !password.empty();
    const Outcome outcome = Perform(settings, provider, userID, password, url, false, credentials, sink);
    if (outcome.ok) return body;
    return std::to_string(outcome.status > 0 ? outcome.status : -1);
}

bool GetFile(const HttpSettings& settings, std::string_view provider, std::string_view userID,
             std::string_view password, std::string_view url, const std::filesystem::path& localFile,
             const TransferEvents& events) {
    std::filesystem::path temporary;
    Sink sink;
    sink.fd = CreateTemporary(localFile, temporary);
    if (sink.fd < 0) {
        std::error_code ec;
        std::filesystem::remove(localFile, ec);
        return false;
    }
    sink.events = &events;
    const bool credentials = !userID.empty() || !password.empty();
    const Outcome outcome =
        Perform(settings, provider, userID, password, url, provider == kNifty, credentials, sink);
    bool ok = outcome.ok && ::fsync(sink.fd) == 0;
    ok = ::close(sink.fd) == 0 && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temporary, localFile, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(temporary, ec);
        // A failed transfer leaves no file of that name behind, as a caller expects.
        std::filesystem::remove(localFile, ec);
    }
    return ok;
}

int GaugePosition(std::int64_t done, std::int64_t workMax) {
    if (workMax <= 0) return 0;
    return static_cast<int>(std::lround(static_cast<double>(done) / static_cast<double>(workMax) * 100.0));
}

}  // namespace lunavel
