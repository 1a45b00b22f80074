#include "core/download/session.h"

#include <ctime>
#include <system_error>

#include "core/download/billing_log.h"
#include "core/download/settei.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

constexpr int kAttempts = 3;

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

std::string SetteiUrl(std::string_view host) {
    return "https://" + std::string(host) + "/keibaguest/settei/settei.txt";
}

AuthenticateResult Authenticate(const DownloadEnvironment& env, std::string_view provider,
                                std::string_view userID, std::string_view password) {
    AuthenticateResult result;
    const std::filesystem::path setteiPath = env.programFolder / "settei.txt";
    bool fetched = false;
    for (int attempt = 1; attempt <= kAttempts && !fetched; ++attempt) {
        if (attempt > 1 && env.pause) env.pause();
        // The settings file is the same for everyone: fetched as a BIGLOBE request, no credentials.
        fetched = GetFile(env.http, kBiglobe, "", "", SetteiUrl(env.settingsHost), setteiPath);
    }
    if (!fetched) {
        result.message = kSetteiFailedMessage;
        return result;
    }
    const SetteiFile settei = SetteiFile::Load(setteiPath);
    const std::string authSite =
        settei.Value("SITE_AUTH", provider == kBiglobe ? "URLB" : "URLN").value_or("");
    // Pages of the providers are Shift-JIS; a status code text passes through unchanged.
    const std::string answer =
        DecodeCp932(GetText(env.http, provider, userID, "https://" + authSite, password));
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
    result.ok = true;
    return result;
}

std::vector<TMol> BuildOfferList(const SignIn& signIn, const std::filesystem::path& saveFolder) {
    std::vector<std::string> present;
    ListFileNames(present, saveFolder);
    return OfferedFiles(signIn.FFiles, present);
}

long long TotalPrice(const std::vector<std::string>& priceTexts) {
    long long total = 0;
    for (const std::string& text : priceTexts)
        total += StrToIntStrict(DropRight(text, Cp932Width("円")));
    return total;
}

std::string TotalQuestion(long long total) {
    return "チェックされたファイルの合計金額は" + std::to_string(total) +
           "円(税込)になります。\r\n\r\nダウンロードしてもよろしいですか？";
}

void EnsureSaveFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    if (!std::filesystem::create_directory(folder, ec) || ec)
        throw IoError("フォルダを作成できません。\r\n" + folder.string());
}

std::string RetryQuestion(std::string_view fileName) {
    return std::string(fileName) + "がダウンロードできませんでした。\r\n\r\n再度ダウンロードを試みますか？";
}

std::string FinalFailureMessage(std::string_view fileName) {
    return std::string(fileName) +
           "がダウンロードできませんでした。\r\n\r\n間をあけて再度ダウンロードを試みてください。";
}

PurchaseResult RunPurchase(const DownloadEnvironment& env, const SignIn& signIn, std::vector<OfferRow>& rows,
                           const std::filesystem::path& saveFolder, PurchaseObserver& observer) {
    PurchaseResult result;
    for (std::size_t i = rows.size(); i-- > 0;) {
        observer.ProcessEvents();
        if (!rows[i].checked) continue;
        const TMol mol = rows[i].mol;
        observer.FileStarting(i, mol.FileName);
        const std::filesystem::path target = saveFolder / mol.FileName;
        const auto attempt = [&] {
            return GetFile(env.http, signIn.FProvider, signIn.FUserID, signIn.FPassword,
                           mol.BaseUrl + mol.FileName, target, observer.Events());
        };
        bool arrived = false;
        for (int n = 1; n <= kAttempts && !arrived; ++n) {
            if (n > 1) observer.Pause();
            arrived = attempt();
        }
        if (!arrived) {
            if (!observer.AskRetry(mol.FileName)) return result;
            observer.ProcessEvents();
            if (!attempt()) {
                observer.ReportFailure(mol.FileName);
                return result;
            }
        }
        result.lastArchive = target;
        // The price as the list shows it, with its unit.
        AppendBillingLog(env.programFolder, BillingLogLine(LocalNow(), mol.FileName, mol.Price + "円",
                                                           signIn.FUserID, signIn.FProvider));
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        observer.RowRemoved(i);
    }
    result.complete = true;
    return result;
}

}  // namespace lunavel
