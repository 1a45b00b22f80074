#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/download/cancellation.h"
#include "core/download/http.h"
#include "core/download/products.h"

// The sign-in and the purchase of the download, without windows: a dialog (on a worker thread) or a
// command line runs them and shows what they return; questions come back through callbacks and a
// Cancellation stops them.
namespace lunavel {

inline constexpr const char* kSetteiFailedMessage =
    "ミルダOnLineの設定ファイルが取得できませんでした。\r\n\r\nもう一度認証をやり直してください。";
inline constexpr const char* kAuthFailedMessage =
    "認証できませんでした。ユーザーIDとパスワードをお確かめください。";
inline constexpr const char* kNoCredentialsMessage =
    "なんらかの理由でユーザーIDまたはパスワードが取得できませんでした。";

// Where and how the download talks to the data service.
struct DownloadEnvironment {
    HttpSettings http;
    std::filesystem::path programFolder;  // settei.txt and kakin.log live here
    std::string settingsHost;             // host (and port) of the data service's settings file
    // Between two attempts. Empty: a wait of a second that a cancellation ends at once.
    std::function<void()> pause;
};

// Removes settei.txt from `programFolder` with the partial files of its transfer: it is this
// program's own file, so whatever stands under that name goes (a link included, never followed),
// a folder excepted. Fetched anew at every sign-in and removed when the download ends.
void RemoveSettei(const std::filesystem::path& programFolder);

// The URL of the data service's settings file on `host`.
std::string SetteiUrl(std::string_view host);

// A successful sign-in.
struct SignIn {
    std::string FProvider;
    std::string FUserID;
    std::string FPassword;
    int member = 0;           // 1 member, 0 guest
    std::string memberLabel;  // the sign-in window's member line
    std::vector<TMol> FFiles;
};

struct AuthenticateResult {
    bool ok = false;
    bool cancelled = false;  // the Cancellation stopped it; nothing to show
    std::string message;     // shown to the user when neither ok nor cancelled
    SignIn signIn;
};

// Removes a settei.txt (and its partial files) left by an earlier run, fetches settei.txt into the
// program folder (three attempts, pausing between them), authenticates at the provider's page and
// reads the products for member or guest. Never throws: every failure is a message. A fetch that
// failed for want of a connection (or a time-out, a size cap, a certificate) says so rather than
// asking to sign in again. `cancel` stops it between attempts, during a pause and during a transfer.
AuthenticateResult Authenticate(const DownloadEnvironment& env, std::string_view provider,
                                std::string_view userID, std::string_view password,
                                const Cancellation* cancel = nullptr);

// The archives of the sign-in not yet under `saveFolder`, after removing the partial files of those
// archives that an ended program left in it.
std::vector<TMol> BuildOfferList(const SignIn& signIn, const std::filesystem::path& saveFolder);

// The sum of price texts such as "315円" (the last character dropped, the rest an integer), in 64 bits.
// Throws ConversionError for a text that is not a price.
std::int64_t TotalPrice(const std::vector<std::string>& priceTexts);
// The question before a purchase of `total` yen.
std::string TotalQuestion(std::int64_t total);
// Creates the save folder when it does not exist (one level). Throws IoError when it cannot.
void EnsureSaveFolder(const std::filesystem::path& folder);

// One row of the download list.
struct OfferRow {
    TMol mol;
    bool checked = false;  // ticked when the walk began
};

// What the purchase walk asks of its window (or of a command line). The walk may run on a worker
// thread: an implementation hands each call to the thread that owns what it touches.
class PurchaseObserver {
public:
    virtual ~PurchaseObserver() = default;
    // Whether row `index` is ticked now, asked at the row's turn: a row unticked before its turn is
    // skipped. By default the row's mark from the start of the walk.
    virtual bool IsChecked(std::size_t index, const OfferRow& row);
    // A transfer of row `index` starts.
    virtual void FileStarting(std::size_t index, const std::string& fileName) = 0;
    // Three attempts failed: true to try once more. `question` is RetryQuestion's text.
    virtual bool AskRetry(const std::string& question) = 0;
    // The extra attempt failed too; `message` is FinalFailureMessage's text.
    virtual void ReportFailure(const std::string& message) = 0;
    // Row `index` arrived and has been taken out of the rows.
    virtual void RowRemoved(std::size_t index) = 0;
    // The progress of each transfer.
    virtual TransferEvents Events() = 0;
};

struct PurchaseResult {
    bool complete = false;              // the walk reached the top of the list
    bool cancelled = false;             // the Cancellation stopped it
    std::filesystem::path lastArchive;  // the arrived file that stood highest; empty when none
};

// Messages of a transfer that failed; `reason` (TransferMessage of the last attempt, empty when the
// service answered with a refusal) follows the first line.
std::string RetryQuestion(std::string_view fileName, std::string_view reason = {});
std::string FinalFailureMessage(std::string_view fileName, std::string_view reason = {});

// Transfers the rows still ticked at their turn from the bottom of the list to the top, up to three
// attempts each (then the retry question and one more attempt), writes a billing-log line for each
// arrival and removes its row. Stops at a refused retry, a final failure or a cancellation (which
// asks nothing; the transfer under way ends within a second and is not kept).
PurchaseResult RunPurchase(const DownloadEnvironment& env, const SignIn& signIn, std::vector<OfferRow>& rows,
                           const std::filesystem::path& saveFolder, PurchaseObserver& observer,
                           const Cancellation* cancel = nullptr);

}  // namespace lunavel
