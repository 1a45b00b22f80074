#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/download/http.h"
#include "core/download/products.h"

// The sign-in and the purchase of the download, without windows: the dialogs call these and show
// what they return; questions and pauses come back through callbacks.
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
    // Between two attempts: let the windows repaint and wait a second.
    std::function<void()> pause;
};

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
    std::string message;  // shown to the user when !ok
    SignIn signIn;
};

// Fetches settei.txt into the program folder (three attempts, pausing between them), authenticates at
// the provider's page and reads the products for member or guest. Throws ConversionError for a price
// that is not a number and IoError when the fetched file cannot be read.
AuthenticateResult Authenticate(const DownloadEnvironment& env, std::string_view provider,
                                std::string_view userID, std::string_view password);

// The archives of the sign-in not yet under `saveFolder`.
std::vector<TMol> BuildOfferList(const SignIn& signIn, const std::filesystem::path& saveFolder);

// The sum of price texts such as "315円" (the last character dropped, the rest an integer).
long long TotalPrice(const std::vector<std::string>& priceTexts);
// The question before a purchase of `total` yen.
std::string TotalQuestion(long long total);
// Creates the save folder when it does not exist (one level). Throws IoError when it cannot.
void EnsureSaveFolder(const std::filesystem::path& folder);

// One row of the download list.
struct OfferRow {
    TMol mol;
    bool checked = false;
};

// What the purchase walk asks of its window.
class PurchaseObserver {
public:
    virtual ~PurchaseObserver() = default;
    // Let pending window messages run.
    virtual void ProcessEvents() = 0;
    // Between two attempts at a file: let messages run and wait a second.
    virtual void Pause() = 0;
    // A transfer of row `index` starts.
    virtual void FileStarting(std::size_t index, const std::string& fileName) = 0;
    // Three attempts failed: true to try once more.
    virtual bool AskRetry(const std::string& fileName) = 0;
    // The extra attempt failed too.
    virtual void ReportFailure(const std::string& fileName) = 0;
    // Row `index` arrived and has been taken out of the rows.
    virtual void RowRemoved(std::size_t index) = 0;
    // The progress of each transfer.
    virtual TransferEvents Events() = 0;
};

struct PurchaseResult {
    bool complete = false;              // the walk reached the top of the list
    std::filesystem::path lastArchive;  // the arrived file that stood highest; empty when none
};

// Messages of a transfer that failed.
std::string RetryQuestion(std::string_view fileName);
std::string FinalFailureMessage(std::string_view fileName);

// Transfers the checked rows from the bottom of the list to the top, up to three attempts each (then
// the retry question and one more attempt), writes a billing-log line for each arrival and removes
// its row. Stops at a refused retry or a final failure.
PurchaseResult RunPurchase(const DownloadEnvironment& env, const SignIn& signIn, std::vector<OfferRow>& rows,
                           const std::filesystem::path& saveFolder, PurchaseObserver& observer);

}  // namespace lunavel
