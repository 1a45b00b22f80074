// The verb download: the data service's files listed or bought from a script, signed in as the
// desktop program would (its stored settings and keyring) or with a password read from stdin.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "core/download/cancellation.h"
#include "core/download/password.h"
#include "core/download/products.h"
#include "core/download/session.h"
#include "core/error.h"
#include "core/settings/ini_file.h"
#include "core/text/strings.h"

namespace lunavel::cli {

namespace fs = std::filesystem;

namespace {

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct DownloadOptions {
    bool list = false;
    bool yes = false;
    bool passwordStdin = false;
    std::string provider;  // "BIGLOBE" or "@nifty"; empty: the stored one
    std::optional<std::string> user;
    std::optional<int> timeout;
    std::optional<std::string> settingsHost;
    std::optional<std::string> caFile;
    std::vector<std::string> files;
};

// Parses the verb's arguments; a problem for the usage text, or nullopt when they are sound.
std::optional<std::string> ParseDownloadOptions(const std::vector<std::string>& args, DownloadOptions& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--list") {
            out.list = true;
        } else if (arg == "--yes") {
            out.yes = true;
        } else if (arg == "--password-stdin") {
            out.passwordStdin = true;
        } else if (arg == "--provider") {
            if (!value(text)) return "--provider needs biglobe or nifty";
            const std::string lower = AsciiLower(text);
            if (lower == "biglobe")
                out.provider = std::string(kBiglobe);
            else if (lower == "nifty" || lower == "@nifty")
                out.provider = std::string(kNifty);
            else
                return "--provider needs biglobe or nifty: " + text;
        } else if (arg == "--user") {
            if (!value(text) || text.empty()) return "--user needs an ID";
            out.user = text;
        } else if (arg == "--password") {
            // A password on the command line is seen by every user of the machine (ps, /proc).
            return "no password on the command line: use --password-stdin";
        } else if (arg == "--timeout") {
            const std::optional<int> seconds = value(text) ? ParseDecimalInt(text) : std::nullopt;
            if (!seconds || *seconds <= 0) return "--timeout needs a positive number of seconds";
            out.timeout = *seconds;
        } else if (arg == "--settings-host") {
            if (!value(text) || text.empty()) return "--settings-host needs HOST:PORT";
            out.settingsHost = text;
        } else if (arg == "--ca-file") {
            if (!value(text) || text.empty()) return "--ca-file needs a FILE";
            out.caFile = text;
        } else if (arg.starts_with("-")) {
            return "unknown option " + arg;
        } else {
            out.files.push_back(arg);
        }
    }
    if (out.list == !out.files.empty()) return "download needs --list or FILE...";
    if (out.list && out.yes) return "--yes applies to a purchase, not to --list";
    return std::nullopt;
}

// Raises `cancel` on SIGINT or SIGTERM while the download runs, so that a transfer ends within a
// second and leaves no partial file (a signal handler may not touch the Cancellation itself).
class InterruptWatch {
public:
    explicit InterruptWatch(Cancellation& cancel) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
        watcher_ = std::thread([this, &cancel] {
            const timespec tick{0, 200'000'000};
            while (!done_) {
                if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
                    cancel.Cancel();
                    return;
                }
            }
        });
    }
    ~InterruptWatch() {
        done_ = true;
        watcher_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    sigset_t signals_{};
    sigset_t previous_{};
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

// One line of stdin without its line end; nullopt at its end.
std::optional<std::string> ReadInputLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool IsYes(std::string_view answer) {
    const std::string lower = AsciiLower(std::string(TrimBlanks(answer)));
    return lower == "y" || lower == "yes" || answer == "はい";
}

// The purchase walk as a terminal shows it: each file on stderr, a retry asked only of a person.
class TerminalPurchase : public PurchaseObserver {
public:
    explicit TerminalPurchase(bool askPerson) : askPerson_(askPerson) {}
    void FileStarting(std::size_t, const std::string& fileName) override {
        std::cerr << "ダウンロード中: " << Printable(fileName) << '\n';
    }
    bool AskRetry(const std::string& question) override {
        std::cerr << PrintableLines(question) << '\n';
        if (!askPerson_) return true;  // a script gets the one more attempt the window offers
        std::cerr << "[y/N] " << std::flush;
        const std::optional<std::string> answer = ReadInputLine();
        return answer && IsYes(*answer);
    }
    void ReportFailure(const std::string& message) override { failure = message; }
    void RowRemoved(std::size_t) override {}
    TransferEvents Events() override { return {}; }

    std::string failure;

private:
    bool askPerson_;
};

}  // namespace

int RunDownload(const Options& options) {
    DownloadOptions download;
    if (const std::optional<std::string> problem = ParseDownloadOptions(options.args, download))
        return Usage(*problem);

    // The desktop program's settings, read only: the sign-in, the service and the save folder. When
    // the command line gives the whole sign-in, a settings file that cannot be read stops nothing.
    MemorySettingsStore settings;
    try {
        settings = ReadIniFile(DesktopSettingsFile());
    } catch (const std::runtime_error& error) {
        if (download.provider.empty() || !download.user || !download.passwordStdin) return Fail(error.what());
        std::cerr << "警告: 設定ファイルを読み込めないため、既定の設定で続けます。\n"
                  << PrintableLines(error.what()) << '\n';
    }
    DownloadEnvironment env;
    env.programFolder = options.home;
    env.settingsHost = download.settingsHost.value_or(ReadTextSetting(settings, "Data", "SettingsHost"));
    env.http.CaFile = download.caFile.value_or(ReadTextSetting(settings, "Data", "CAFile"));
    const int storedTimeout = ReadIntSetting(settings, "Data", "TimeoutSeconds");
    env.http.lowSpeedSeconds =
        download.timeout.value_or(storedTimeout > 0 ? storedTimeout : kDefaultLowSpeedSeconds);

    std::string provider = download.provider;
    if (provider.empty()) {
        const int stored = ReadIntSetting(settings, "Data", "Provider");
        if (stored == 0) provider = std::string(kBiglobe);
        if (stored == 1) provider = std::string(kNifty);
    }
    const std::string user = download.user.value_or(ReadTextSetting(settings, "Data", "UserID"));
    std::string password;
    if (download.passwordStdin) {
        try {
            password = ReadPasswordLine(std::cin);
        } catch (const InputError& error) {
            return Fail(error.what());
        }
        if (password.empty()) return Fail("パスワードが標準入力にありません。");
    } else {
        static SecretServiceKeyring keyring;
        password = LoadSignInPassword(settings, &keyring, options.home);
    }
    if (provider.empty() || user.empty() || password.empty())
        return Fail(
            "サインインの設定がありません: --provider, --user と --password-stdin で指定してください。");

    // settei.txt and kakin.log are kept in the data folder, which a first download may have to make.
    std::error_code made;
    fs::create_directories(options.home, made);
    if (made) return Fail("データフォルダを作成できません: " + Printable(options.home.string()));

    Cancellation cancel;
    InterruptWatch interrupts(cancel);
    // The service's settings file is fetched for this run only, as the window removes it on closing.
    struct SetteiRemoval {
        fs::path folder;
        ~SetteiRemoval() { RemoveSettei(folder); }
    } setteiRemoval{options.home};
    const AuthenticateResult signIn = Authenticate(env, provider, user, password, &cancel);
    if (signIn.cancelled) return Fail("中止しました。");
    if (!signIn.ok) return Fail(signIn.message);

    const fs::path saveFolder(WithTrailingDelimiter(
        ReadTextSetting(settings, "Data", "Dir", WithTrailingDelimiter(options.home.string()) + "MOL")));
    const std::vector<TMol> offered = BuildOfferList(signIn.signIn, saveFolder);
    const auto isOffered = [&](const std::string& name) {
        for (const TMol& mol : offered)
            if (mol.FileName == name) return true;
        return false;
    };

    if (download.list) {
        for (const TMol& mol : signIn.signIn.FFiles)
            std::cout << Printable(mol.FileName) << '\t' << Printable(mol.Kind) << '\t'
                      << Printable(mol.Price) << '\t' << (isOffered(mol.FileName) ? "new" : "present")
                      << '\n';
        return kOk;
    }

    const std::set<std::string> wanted(download.files.begin(), download.files.end());
    for (const std::string& name : wanted) {
        if (isOffered(name)) continue;
        bool sold = false;
        for (const TMol& mol : signIn.signIn.FFiles)
            sold = sold || mol.FileName == name;
        return Fail((sold ? "既に保存されています: " : "提供されていないファイルです: ") + Printable(name));
    }
    std::vector<OfferRow> rows;
    std::vector<std::string> prices;
    for (const TMol& mol : offered) {
        const bool checked = wanted.contains(mol.FileName);
        if (checked) prices.push_back(mol.Price + "円");
        rows.push_back({mol, checked});
    }
    const std::int64_t total = TotalPrice(prices);
    if (!download.yes) {
        std::cerr << CrLfToLf(TotalQuestion(total)) << " [y/N] " << std::flush;
        const std::optional<std::string> answer = ReadInputLine();
        if (!answer || !IsYes(*answer)) return Fail("購入しませんでした。");
    }
    EnsureSaveFolder(saveFolder);

    TerminalPurchase walk(!download.passwordStdin && !download.yes && isatty(STDIN_FILENO) == 1);
    const PurchaseResult bought = RunPurchase(env, signIn.signIn, rows, saveFolder, walk, &cancel);
    if (bought.cancelled) return Fail("中止しました。");
    if (!bought.complete) return Fail(walk.failure.empty() ? "購入を中断しました。" : walk.failure);
    std::cout << "購入しました: " << wanted.size() << " ファイル (" << total << "円)\n";
    return bought.lastArchive.empty() ? kOk : ImportAndReport(options, bought.lastArchive);
}

}  // namespace lunavel::cli
