#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The requests of the download over libcurl: a fresh handle for every request, HTTPS only, peers and
// host names verified against the system's certificates (and a CA file when one is set), redirects
// followed without handing credentials to another host. Nothing here logs a URL or a credential.
namespace lunavel {

struct HttpSettings {
    std::string ProxyAddress;  // blank after trimming: no proxy
    int ProxyPort = 0;
    std::string ProxyUserID;  // sent only when both are non-blank after trimming
    std::string ProxyPassword;
    std::string CaFile;  // extra trusted certificates (PEM); empty: the system's store only
};

// Progress of one transfer: the announced total at the start, the bytes so far, and the end.
struct TransferEvents {
    std::function<void(std::int64_t total)> workBegin;
    std::function<void(std::int64_t done)> work;
    std::function<void()> workEnd;
};

// One GET with basic authentication when both user ID and password are non-empty. Returns the body,
// or for a failed request the status code as decimal text ("403"), "-1" when no status line came.
std::string GetText(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                    std::string_view url, std::string_view password);

// Transfers the URL into `localFile` (GET; POST of an empty body for "@nifty"), with basic
// authentication when a user ID or password is given. The body goes to a new temporary file in the
// same folder that replaces `localFile` only when the whole transfer succeeded; on any failure no
// file is left and the result is false.
bool GetFile(const HttpSettings& settings, std::string_view provider, std::string_view userID,
             std::string_view password, std::string_view url, const std::filesystem::path& localFile,
             const TransferEvents& events = {});

// The gauge position 0-100 of `done` bytes of `workMax`, rounded; 0 when no total was announced.
int GaugePosition(std::int64_t done, std::int64_t workMax);

}  // namespace lunavel
