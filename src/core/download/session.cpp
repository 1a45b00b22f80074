/*
 * Runs the download's sign-in and purchase without any window. Authenticate clears and refetches
 * settei.txt, queries the provider's authentication page, and turns the answer and the settings
 * into a SignIn. BuildOfferList then lists what the save folder lacks, and RunPurchase fetches the
 * ticked rows, logging each arrival to the billing log. Both fetch loops make up to kAttempts
 * tries, with Pause between them and a cancellation check before each; a cancellation returns a
 * result marked cancelled rather than a message.
 */
#include "core/download/session.h"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/download/billing_log.h"
#include "core/download/settei.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// Tries per transfer; RunPurchase allows one more after the user accepts a retry.
constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kPause{1000};
constexpr const char* kSetteiNotFetched = "ミルダOnLineの設定ファイルが取得できませんでした。";

// localtime_r fills a tm owned by the caller, so a worker thread does not share the C library's
// static one.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// env.pause wins when it is set; otherwise the Cancellation waits, and only without one does the
// thread sleep the full second.
void Pause(const DownloadEnvironment& env, const Cancellation* cancel) {
    if (env.pause) {
        env.pause();
    } else if (cancel != nullptr) {
        cancel->Wait(kPause);
    } else {
        std::this_thread::sleep_for(kPause);
    }
}

// The first line of a message, the reason (when there is one) on the next, then the rest.
std::string WithReason(std::string_view first, std::string_view reason, std::string_view rest) {
    // With an empty reason the first line is followed directly by the blank line, giving e.g.
    // "x.lzhがダウンロードできませんでした。\r\n\r\n再度ダウンロードを試みますか？".
    std::string text(first);
    if (!reason.empty()) {
        text += "\r\n";
        text += reason;
    }
    text += "\r\n\r\n";
    text += rest;
    return text;
}

// Only cancelled is set: ok stays false and message stays empty, so callers show nothing.
AuthenticateResult Stopped() {
    AuthenticateResult result;
    result.cancelled = true;
    return result;
}

}  // namespace

void RemoveSettei(const std::filesystem::path& programFolder) {
    const std::filesystem::path settei = programFolder / "settei.txt";
    RemovePartialFiles(programFolder, {"settei.txt"});
    std::error_code ec;
    // symlink_status does not follow a link, so only a real folder is kept, and a link named
    // settei.txt is removed rather than its target. Errors are ignored, so a missing file is not a
    // problem.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(settei, ec))) return;
    std::filesystem::remove(settei, ec);
}

std::string SetteiUrl(std::string_view host) {
    return "https://" + std::string(host) + "/keibaguest/settei/settei.txt";
}

AuthenticateResult Authenticate(const DownloadEnvironment& env, std::string_view provider,
                                std::string_view userID, std::string_view password,
                                const Cancellation* cancel) {
    AuthenticateResult result;
    // Clearing first ensures the file read below is always one fetched by this sign-in.
    RemoveSettei(env.programFolder);
    const std::filesystem::path setteiPath = env.programFolder / "settei.txt";
    TransferResult fetched;
    for (int attempt = 1; attempt <= kAttempts && !fetched.ok(); ++attempt) {
        if (attempt > 1) Pause(env, cancel);
        if (IsCancelled(cancel)) return Stopped();
        // The settings file is the same for everyone: fetched as a BIGLOBE request, no credentials.
        fetched = GetFile(env.http, kBiglobe, "", "", SetteiUrl(env.settingsHost), setteiPath, {}, cancel,
                          TransferLimits::Page);
        if (fetched.end == TransferEnd::Cancelled) return Stopped();
    }
    if (!fetched.ok()) {
        // The service answered with a refusal: the stated advice. Otherwise the connection is the
        // problem, and signing in again would not help.
        result.message = fetched.end == TransferEnd::Status ? std::string(kSetteiFailedMessage)
                                                            : std::string(kSetteiNotFetched) + "\r\n\r\n" +
                                                                  TransferMessage(fetched, env.http);
        return result;
    }
    try {
        const SetteiFile settei = SetteiFile::Load(setteiPath);
        const std::string authSite =
            settei.Value("SITE_AUTH", provider == kBiglobe ? "URLB" : "URLN").value_or("");
        std::string body;
        const TransferResult page =
            GetPage(env.http, provider, userID, "https://" + authSite, password, body, cancel);
        if (page.end == TransferEnd::Cancelled) return Stopped();
        // A refusal (TransferEnd::Status) does not end the sign-in here: its status code becomes
        // the text MemberIndex reads, so a BIGLOBE 403 signs in as guest.
        if (!page.ok() && page.end != TransferEnd::Status) {
            result.message = TransferMessage(page, env.http);
            return result;
        }
        // Pages of the providers are Shift-JIS; a refusal is read as its status code text.
        const std::string answer = page.ok() ? DecodeCp932(body) : std::to_string(page.status);
        const std::optional<int> member = MemberIndex(answer, provider);
        if (!member) {
            result.message = kAuthFailedMessage;
            return result;
        }
        result.signIn.FProvider = provider;
        result.signIn.FUserID = userID;
        result.signIn.FPassword = password;
        result.signIn.member = *member;
        result.signIn.memberLabel = MemberLabel(userID, provider, *member);
        result.signIn.FFiles = ProductsOf(settei, provider, *member);
    } catch (const std::runtime_error& error) {
        // A settings file that cannot be read, or with a price or name out of bounds.
        result.signIn = {};
        result.message = error.what();
        return result;
    }
    result.ok = true;
    return result;
}

std::vector<TMol> BuildOfferList(const SignIn& signIn, const std::filesystem::path& saveFolder) {
    std::vector<std::string> names;
    for (const TMol& mol : signIn.FFiles)
        names.push_back(mol.FileName);
    // The partial files are removed before listing, so the listing sees the folder as it stands
    // after the cleanup.
    RemovePartialFiles(saveFolder, names);
    std::vector<std::string> present;
    ListFileNames(present, saveFolder);
    return OfferedFiles(signIn.FFiles, present);
}

std::int64_t TotalPrice(const std::vector<std::string>& priceTexts) {
    std::int64_t total = 0;
    // "315円" loses the width of "円" and leaves "315"; an empty list sums to 0.
    for (const std::string& text : priceTexts)
        total += StrToInt64Strict(DropRight(text, Cp932Width("円")));
    return total;
}

std::string TotalQuestion(std::int64_t total) {
    return "チェックされたファイルの合計金額は" + std::to_string(total) +
           "円(税込)になります。\r\n\r\nダウンロードしてもよろしいですか？";
}

void EnsureSaveFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    // create_directory makes one level only. It also returns false when a file stands at that
    // path, which leads to the throw.
    if (!std::filesystem::create_directory(folder, ec) || ec)
        throw IoError("フォルダを作成できません。\r\n" + folder.string());
}

bool PurchaseObserver::IsChecked(std::size_t, const OfferRow& row) {
    return row.checked;
}

std::string RetryQuestion(std::string_view fileName, std::string_view reason) {
    return WithReason(std::string(fileName) + "がダウンロードできませんでした。", reason,
                      "再度ダウンロードを試みますか？");
}

std::string FinalFailureMessage(std::string_view fileName, std::string_view reason) {
    return WithReason(std::string(fileName) + "がダウンロードできませんでした。", reason,
                      "間をあけて再度ダウンロードを試みてください。");
}

PurchaseResult RunPurchase(const DownloadEnvironment& env, const SignIn& signIn, std::vector<OfferRow>& rows,
                           const std::filesystem::path& saveFolder, PurchaseObserver& observer,
                           const Cancellation* cancel) {
    PurchaseResult result;
    // Returns a copy of result with cancelled set, keeping any lastArchive from earlier arrivals.
    const auto stopped = [&] {
        result.cancelled = true;
        return result;
    };
    // i-- > 0 visits size−1 down to 0 without unsigned wrap-around and skips an empty list.
    // Walking upward from the bottom keeps every unvisited index valid after the erase removes row
    // i.
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (IsCancelled(cancel)) return stopped();
        // Read at the row's turn, not copied before the walk: a row unticked meanwhile is not bought.
        if (!observer.IsChecked(i, rows[i])) continue;
        const TMol mol = rows[i].mol;
        observer.FileStarting(i, mol.FileName);
        const std::filesystem::path target = saveFolder / mol.FileName;
        // Reused for the three tries and for the single extra try after AskRetry.
        const auto attempt = [&] {
            return GetFile(env.http, signIn.FProvider, signIn.FUserID, signIn.FPassword, ArchiveUrl(mol),
                           target, observer.Events(), cancel);
        };
        TransferResult arrived;
        for (int n = 1; n <= kAttempts && !arrived.ok(); ++n) {
            if (n > 1) Pause(env, cancel);
            if (IsCancelled(cancel)) return stopped();
            arrived = attempt();
            if (arrived.end == TransferEnd::Cancelled) return stopped();
        }
        // A refused retry returns with complete and cancelled both false; the extra try runs
        // without a pause before it.
        if (!arrived.ok()) {
            if (!observer.AskRetry(RetryQuestion(mol.FileName, TransferMessage(arrived, env.http))))
                return result;
            if (IsCancelled(cancel)) return stopped();
            arrived = attempt();
            if (arrived.end == TransferEnd::Cancelled) return stopped();
            if (!arrived.ok()) {
                observer.ReportFailure(FinalFailureMessage(mol.FileName, TransferMessage(arrived, env.http)));
                return result;
            }
        }
        // Overwritten at each arrival, so with the upward walk it ends on the topmost row that
        // arrived.
        result.lastArchive = target;
        // The price as the list shows it, with its unit.
        AppendBillingLog(env.programFolder, BillingLogLine(LocalNow(), mol.FileName, mol.Price + "円",
                                                           signIn.FUserID, signIn.FProvider));
        // RowRemoved follows the erase, so the index the observer receives matches rows as they
        // now stand.
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        observer.RowRemoved(i);
    }
    result.complete = true;
    return result;
}

}  // namespace lunavel
