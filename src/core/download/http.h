#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/download/cancellation.h"

// The requests of the download over libcurl: a fresh handle for every request, HTTPS only, peers and
// host names verified against the system's certificates (and a CA file when one is set), redirects
// followed without handing credentials to another host. Every transfer ends: a stalled one after the
// low-speed limit, a page or the settings file after its overall limit or size cap, an archive at its
// size cap or when it falls under its least average rate, any of them within a second of a
// cancellation. Nothing here logs a URL or a credential.
namespace lunavel {

inline constexpr int kDefaultLowSpeedSeconds = 30;
inline constexpr int kDefaultPageSeconds = 60;
inline constexpr std::int64_t kDefaultPageMaxBytes = std::int64_t{1} << 20;
inline constexpr std::int64_t kDefaultArchiveMaxBytes = std::int64_t{64} << 20;
// 32 kbit/s: a day's archive of a few megabytes still arrives on a poor line within the quarter
// hour, while an answer dripped a few bytes at a time ends soon after the grace period.
inline constexpr std::int64_t kDefaultArchiveMinBytesPerSecond = 4096;

struct HttpSettings {
    std::string ProxyAddress;  // blank after trimming: no proxy
    int ProxyPort = 0;
    std::string ProxyUserID;  // sent only when both are non-blank after trimming
    std::string ProxyPassword;
    std::string CaFile;  // extra trusted certificates (PEM); empty: the system's store only
    // No byte for this many seconds ends any transfer (the setting Data/TimeoutSeconds).
    int lowSpeedSeconds = kDefaultLowSpeedSeconds;
    // The settings file and the authentication page: the longest a whole transfer may take and the
    // most it may bring.
    int pageSeconds = kDefaultPageSeconds;
    std::int64_t pageMaxBytes = kDefaultPageMaxBytes;
    // An archive: the most it may bring; over it the transfer fails and nothing is kept.
    std::int64_t archiveMaxBytes = kDefaultArchiveMaxBytes;
    // An archive: once its body has begun and the grace has passed since its request, the bytes
    // received must keep up with this many a second on average, or the transfer fails and nothing is
    // kept (a silence is the low-speed limit's to end). So a transfer of N bytes ends by the later of
    // the grace and N / archiveMinBytesPerSecond seconds, the size cap bounding N. 0: no such rule.
    std::int64_t archiveMinBytesPerSecond = kDefaultArchiveMinBytesPerSecond;
    // The grace in seconds; 0: twice lowSpeedSeconds, time for the connection and the first answer.
    int archiveGraceSeconds = 0;
};

// Progress of one transfer: the announced total at the start, the bytes so far, and the end; with
// an announced total, the seconds still needed at the average rate so far (SecondsLeft) after each
// work.
struct TransferEvents {
    std::function<void(std::int64_t total)> workBegin;
    std::function<void(std::int64_t done)> work;
    std::function<void()> workEnd;
    std::function<void(int seconds)> remaining;
};

// How a transfer ended.
enum class TransferEnd {
    Complete,     // a 2xx answer arrived whole
    Status,       // the service answered with another status (`status`)
    Unreachable,  // no connection to the host (or the proxy)
    TimedOut,     // the low-speed or the overall limit passed
    TooSlow,      // an archive fell under its least average rate
    TooLarge,     // the answer passed its size cap
    Certificate,  // the peer's certificate was refused
    CaFile,       // the CA file of the settings is not a readable regular file
    LocalFile,    // the file could not be written
    Cancelled,    // the Cancellation was raised
    NotHttps,     // the URL, or a redirect, named another scheme than HTTPS (`target`)
    Failed,       // anything else (a broken connection, too many redirects)
};

struct TransferResult {
    TransferEnd end = TransferEnd::Failed;
    long status = 0;   // the HTTP status of the last answer; 0 when none came
    std::string host;  // host (and port) of the last URL asked for, or of the proxy it needed
    // For NotHttps: the scheme and host of the URL refused ("file://", "http://example.jp").
    std::string target;
    bool ok() const { return end == TransferEnd::Complete; }
};

// The user's message for an ending: which host could not be reached, a time-out, a rate or size
// limit, a refused certificate, CA file or scheme, a cancellation, the status of a refusal ("(HTTP
// 404)"). Empty for Complete only.
std::string TransferMessage(const TransferResult& result, const HttpSettings& settings);

// The size caps and overall limit a transfer runs under.
enum class TransferLimits { Page, Archive };

// One GET of a page with basic authentication when both user ID and password are non-empty, under
// the page limits. `body` gets the body of a complete answer.
TransferResult GetPage(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                       std::string_view url, std::string_view password, std::string& body,
                       const Cancellation* cancel = nullptr);

// GetPage as the authentication reads it: the body, or for a failed request the status code as
// decimal text ("403"), "-1" when no status line came.
std::string GetText(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                    std::string_view url, std::string_view password);

// Transfers the URL into `localFile` (GET; POST of an empty body for "@nifty"), with basic
// authentication when a user ID or password is given. The body goes to a new temporary file
// `localFile`.XXXXXX in the same folder that replaces `localFile` only when the whole transfer
// succeeded; on any failure no file is left.
TransferResult GetFile(const HttpSettings& settings, std::string_view provider, std::string_view userID,
                       std::string_view password, std::string_view url,
                       const std::filesystem::path& localFile, const TransferEvents& events = {},
                       const Cancellation* cancel = nullptr, TransferLimits limits = TransferLimits::Archive);

// Removes what a transfer ended by a kill left in `folder`: for each of `names`, the temporary files
// `name`.XXXXXX that GetFile makes. Only regular files of exactly that form go; links and folders
// are never followed nor removed.
void RemovePartialFiles(const std::filesystem::path& folder, const std::vector<std::string>& names);

// The gauge position 0-100 of `done` bytes of `workMax`, rounded; 0 when no total was announced.
int GaugePosition(std::int64_t done, std::int64_t workMax);

// The seconds `total` bytes still need when `done` of them took `elapsedSeconds`, at that average
// rate, rounded up: 0 when all are done; -1 when it cannot be told (no total, nothing yet).
int SecondsLeft(std::int64_t done, std::int64_t total, double elapsedSeconds);

// The remaining time as the progress shows it: "残り約45秒" up to 99 seconds, then "残り約3分" in
// whole minutes rounded up; "" for 0 or an unknown time.
std::string RemainingText(int seconds);

}  // namespace lunavel
