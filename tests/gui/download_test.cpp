// The sign-in and download windows against the loopback HTTPS service, with every message box
// answered in advance: sign-in values, member and guest, the total question, retries, the billing
// log and the import of the topmost archive.
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/download/password.h"
#include "core/download/session.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "download_loopback.h"
#include "gui/Dialogs.h"
#include "gui/DownloadDialog.h"
#include "gui/MainWindow.h"
#include "gui/RaceGridView.h"
#include "gui/SignInDialog.h"
#include "gui_test_support.h"

using lunavel::gui::FileDialogs;
using lunavel::gui::MessageBoxes;

namespace {

// Product list served as the settings file: two sections, the first with two archives and two
// prices, the second with one archive and one price. The prices the tests expect are these plus
// five percent: 300 gives 315円 for a guest, 200 gives 210円 for a member, and 100 gives 105円 for
// either.
constexpr const char* kProducts =
    "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\n"
    "FILE=hb0601.lzh\nFILE=hb0602.lzh\n"
    "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=od0601.lzh\n";

// Decodes UTF-8 and turns every CR LF into LF, so a message constant compares equal to the LF text
// the tests read back from MessageBoxes::lastText(). A text without CR LF passes through
// unchanged.
QString Box(const char* text) {
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Overload for built messages such as RetryQuestion's result. It goes through c_str, so the text
// ends at the first NUL byte.
QString Box(const std::string& text) {
    return Box(text.c_str());
}

// Gives the first-column text of each top-level row in list order, which is the archive name in
// these tests.
QStringList Names(const QTreeWidget& list) {
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        names << list.topLevelItem(i)->text(0);
    return names;
}

// Ticks every top-level row. DownloadDialog enables OK from these check states.
void CheckAll(QTreeWidget& list) {
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        list.topLevelItem(i)->setCheckState(0, Qt::Checked);
}

// An absent log gives an empty list, which lets a test assert that nothing was billed. The walks
// here add one line per archive fetched, in fetch order.
QStringList LogLines(const std::filesystem::path& folder) {
    QStringList lines;
    const std::filesystem::path log = folder / "kakin.log";
    if (!std::filesystem::exists(log)) return lines;
    for (const std::string& line : lunavel::SplitLines(lunavel::DecodeCp932(lunavel::ReadFileBytes(log))))
        lines << QString::fromStdString(line);
    return lines;
}

// Signs in on the dialog's worker and waits for the end; true when the list was filled.
bool SignInTo(DownloadDialog& dialog, const QString& provider, const QString& user, const QString& password) {
    // The spy is attached before Authenticate, so it is already listening when the worker reports.
    // The wait gives false after 20 s without the signal; otherwise the first argument of the
    // first emission is the result.
    QSignalSpy ended(&dialog, &DownloadDialog::authenticated);
    dialog.Authenticate(provider, user, password);
    if (!ended.wait(20000)) return false;
    return ended.at(0).at(0).toBool();
}

// Presses OK (the total answered in advance) and waits for the walk's end.
bool BuyAndWait(DownloadDialog& dialog) {
    // As in SignInTo, the spy exists before the click. The total question takes the next queued
    // MessageBoxes answer, so callers queue it first.
    QSignalSpy ended(&dialog, &DownloadDialog::purchaseEnded);
    dialog.OkButton()->click();
    return ended.wait(20000);
}

// How many requests the service saw whose path contains `part`.
int RequestsFor(const lunavel::test::LoopbackService& service, const std::string& part) {
    int count = 0;
    // Matches the substring anywhere in the path and counts every method, so a stem such as
    // "od0601" counts each request for that archive.
    for (const lunavel::test::SeenRequest& seen : service.Requests())
        count += seen.path.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// Runs `act` on the first modal dialog of type T once it is up.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
    // The timer has no parent and polls every 10 ms. A modal dialog's exec runs its own event loop
    // and the timer keeps firing inside it, so act runs while the caller that opened the dialog is
    // still blocked.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer is stopped and scheduled for deletion before act runs, so act fires at
            // most once, even if it opens another modal of the same type.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start(10);
}

}  // namespace

// Each test function gets a fresh LoopbackService and GuiSandbox from init, so no request log,
// setting or downloaded file carries over. Message boxes and file dialogs take answers queued
// through MessageBoxes and FileDialogs.
class DownloadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<lunavel::test::LoopbackService> service_;
    std::unique_ptr<lunavel::test::GuiSandbox> sandbox_;
    // Counts calls to the pause hook that Context installs; the hook never waits.
    int pauses_ = 0;
    // Holds the paths handed to the import callback, in call order.
    QStringList imported_;

    // Builds a new context for each dialog from the sandbox settings, default options and data
    // folder. Retries run at once because the pause hook only counts. Tests that must act during a
    // pause replace environment.pause on their own copy.
    DownloadContext Context() {
        DownloadContext context =
            MakeDownloadContext(sandbox_->Settings(), OptionValues{}, sandbox_->DataFolder(),
                                [this](const QString& path) { imported_ << path; });
        context.environment.pause = [this] { ++pauses_; };
        return context;
    }
    // This is the folder DownloadDialog shows in DirEdit until another is chosen.
    std::filesystem::path SaveFolder() const { return sandbox_->DataFolder() / "MOL"; }

private slots:
    void initTestCase() {
        // No desktop keyring here: the password takes the encrypted form in the settings.
        const QByteArray noBus =
            "unix:path=" + QDir::temp().filePath(QStringLiteral("lunavel-no-bus")).toUtf8();
        // Set once in the process environment before any test, so every dialog created later sees
        // the same bus address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", noBus);
    }

    void init() {
        service_ = std::make_unique<lunavel::test::LoopbackService>();
        // Every sign-in in this test gets the settings file that Settei builds from kProducts.
        service_->SetSettei(service_->Settei(kProducts));
        // Each archive's body is "archive " followed by its name, so the downloaded files differ
        // from one another.
        for (const char* name : {"hb0601.lzh", "hb0602.lzh", "od0601.lzh"})
            service_->AddArchive(name, std::string("archive ") + name);
        sandbox_ = std::make_unique<lunavel::test::GuiSandbox>();
        // Points the sandbox at this service's host and CA file, so the dialogs fetch from the
        // loopback service and verify it against that CA.
        lunavel::WriteTextSetting(sandbox_->Settings(), "Data", "SettingsHost", service_->host());
        lunavel::WriteTextSetting(sandbox_->Settings(), "Data", "CAFile", service_->caFile().string());
        // The test object lives through all test functions, so the counters are reset here and not
        // only on construction.
        pauses_ = 0;
        imported_.clear();
    }

    void cleanup() {
        // Torn down in reverse order of init: the sandbox goes before the service it points at.
        sandbox_.reset();
        service_.reset();
    }

    void signInDialogFirstStart() {
        SignInDialog dialog(Context(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ユーザー認証"));
        // With no saved provider, nothing is selected.
        QCOMPARE(dialog.ProviderBox()->currentIndex(), -1);
        bool labelled = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == dialog.ProviderBox() &&
                                    label->text() == QStringLiteral("プロバイダー："));
        QVERIFY(labelled);
        QCOMPARE(dialog.KeepPasswordBox()->text(), QStringLiteral("パスワードを保存する"));
        QVERIFY(!dialog.KeepPasswordBox()->isChecked());
        QVERIFY(dialog.IdEdit()->text().isEmpty());
        QVERIFY(dialog.PassEdit()->text().isEmpty());
        QVERIFY(!dialog.OkButton()->isEnabled());
        // OK follows the fields. A provider and an ID alone leave it off, adding a password turns
        // it on, and emptying the ID turns it off again.
        dialog.ProviderBox()->setCurrentIndex(1);
        QTest::keyClicks(dialog.IdEdit(), QStringLiteral("abc"));
        QVERIFY(!dialog.OkButton()->isEnabled());
        QTest::keyClicks(dialog.PassEdit(), QStringLiteral("x"));
        QVERIFY(dialog.OkButton()->isEnabled());
        dialog.IdEdit()->clear();
        QVERIFY(!dialog.OkButton()->isEnabled());
    }

    void failedSignInKeepsValuesAndStaysOpen() {
        // A good password stored earlier.
        QtSettingsStore& settings = sandbox_->Settings();
        lunavel::SaveSignInPassword(settings, nullptr, sandbox_->DataFolder(), "good");
        SignInDialog dialog(Context(), nullptr);
        dialog.show();
        // The stored password ticks the keep box on opening.
        QVERIFY(dialog.KeepPasswordBox()->isChecked());
        dialog.ProviderBox()->setCurrentIndex(0);
        dialog.IdEdit()->setText(QStringLiteral("nobody"));
        dialog.PassEdit()->setText(QStringLiteral("pw"));
        // This answers the failure box, which appears while the test waits below, so it must be
        // queued before the click.
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        dialog.OkButton()->click();
        // Checked right after the click: the sign-in runs on a worker, so the dialog is already
        // busy with OK locked.
        QVERIFY(dialog.SigningIn());
        QVERIFY(!dialog.OkButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.SigningIn(), 20000);
        QCOMPARE(MessageBoxes::lastText(), Box(lunavel::kAuthFailedMessage));
        // After the failure the dialog stays open, with its wait label hidden and OK usable for
        // another try.
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.WaitLabel()->isVisible());
        QVERIFY(dialog.OkButton()->isEnabled());

        // Provider and ID saved before the network work; the mistyped password did not replace the
        // stored one, and the file is its owner's alone.
        QCOMPARE(settings.Read("Data", "Provider"), std::optional<std::string>("0"));
        // The ID "nobody" was saved even though the service refused it.
        QCOMPARE(settings.Read("Data", "UserID"), std::optional<std::string>("nobody"));
        QCOMPARE(lunavel::LoadSignInPassword(settings, nullptr, sandbox_->DataFolder()), std::string("good"));
        QFile file(sandbox_->SettingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stored password must not appear as plain text in the settings file, and that file
        // must be readable and writable by its owner only.
        QVERIFY(!file.readAll().contains("good"));
        struct stat info {};
        QCOMPARE(::stat(sandbox_->SettingsPath().toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        // The next dialog starts from the saved values.
        SignInDialog again(Context(), nullptr);
        QCOMPARE(again.ProviderBox()->currentText(), QStringLiteral("BIGLOBE"));
        QCOMPARE(again.IdEdit()->text(), QStringLiteral("nobody"));
        QCOMPARE(again.PassEdit()->text(), QStringLiteral("good"));
        QVERIFY(again.OkButton()->isEnabled());

        // The settings file refused three times: its own message after two pauses.
        service_->SetSetteiFailures(3);
        // A fresh answer for the box that follows the three refusals.
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        again.OkButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!again.SigningIn(), 20000);
        QCOMPARE(MessageBoxes::lastText(), Box(lunavel::kSetteiFailedMessage));
        // Three attempts with a pause between each pair give two pauses. No time passes, because
        // Context's hook only counts.
        QCOMPARE(pauses_, 2);
    }

    void passwordKeptOnlyWhenTickedAfterASuccess() {
        const auto signInAs = [&](const QString& password, bool keep) {
            SignInDialog dialog(Context(), nullptr);
            dialog.ProviderBox()->setCurrentIndex(1);
            dialog.IdEdit()->setText(QStringLiteral("member"));
            dialog.PassEdit()->setText(password);
            dialog.KeepPasswordBox()->setChecked(keep);
            // Rejects the download dialog as soon as it is modal, so the successful sign-in dialog
            // closes and signInAs returns.
            WhenModal<DownloadDialog>([](DownloadDialog& download) { download.reject(); });
            dialog.OkButton()->click();
            // Waits for both the worker's end and the dialog's closing, so the outcome of the
            // success is in the settings before they are read.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.SigningIn() && !dialog.isVisible(), 20000);
        };
        QtSettingsStore& settings = sandbox_->Settings();
        signInAs(QStringLiteral("pw"), true);
        QCOMPARE(lunavel::LoadSignInPassword(settings, nullptr, sandbox_->DataFolder()), std::string("pw"));
        // No keyring here: encrypted under the installation's key, in a file of its own.
        QVERIFY(settings.Read("Data", "Password")->starts_with(lunavel::kInstallationKeyPrefix));
        struct stat info {};
        const std::filesystem::path key = sandbox_->DataFolder() / lunavel::kInstallationKeyFile;
        // lstat does not follow a link, so the 0600 check is on the key file's own entry.
        QCOMPARE(::lstat(key.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        SignInDialog next(Context(), nullptr);
        QCOMPARE(next.ProviderBox()->currentIndex(), 1);
        QCOMPARE(next.PassEdit()->text(), QStringLiteral("pw"));
        QVERIFY(next.KeepPasswordBox()->isChecked());

        // Signed in with the box unticked: nothing is kept.
        signInAs(QStringLiteral("pw"), false);
        // An unticked box leaves the Password setting present but empty, and the next dialog opens
        // with the box cleared.
        QCOMPARE(settings.Read("Data", "Password"), std::optional<std::string>(""));
        SignInDialog last(Context(), nullptr);
        QVERIFY(last.PassEdit()->text().isEmpty());
        QVERIFY(!last.KeepPasswordBox()->isChecked());
    }

    void cancelDuringTheSignInRetriesStopsIt() {
        service_->SetSetteiFailures(3);
        DownloadContext context = Context();
        SignInDialog* shown = nullptr;
        // The user presses Cancel during the pause after the first failure.
        context.environment.pause = [&] {
            ++pauses_;
            // The hook runs on the worker. The blocking queued call runs the click on the GUI
            // thread and holds the worker until it is done, so Cancel lands before any second
            // attempt. Such a call made from the GUI thread itself would deadlock.
            QMetaObject::invokeMethod(
                qApp, [&] { shown->CancelButton()->click(); }, Qt::BlockingQueuedConnection);
        };
        SignInDialog dialog(context, nullptr);
        // Set before the click; the hook only reads it once the worker is running.
        shown = &dialog;
        dialog.show();
        dialog.ProviderBox()->setCurrentIndex(0);
        dialog.IdEdit()->setText(QStringLiteral("member"));
        dialog.PassEdit()->setText(QStringLiteral("pw"));
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.OkButton()->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(pauses_, 1);
        // No further attempt, no authentication, no message, no download dialog.
        QCOMPARE(RequestsFor(*service_, "/keibaguest/"), 1);
        // One settings request and no authentication: the failed attempt was the only one.
        QCOMPARE(RequestsFor(*service_, "/auth/"), 0);
        // The queued Ok is still pending, so no message box appeared. Clearing it keeps it from
        // answering a box in a later test.
        QCOMPARE(MessageBoxes::pendingAnswers(), 1);
        QTRY_VERIFY(dialog.findChildren<DownloadDialog*>().isEmpty());
        MessageBoxes::setNextAnswers({});
    }

    void secondOkDuringTheSignInDoesNothing() {
        service_->SetSetteiFailures(1);
        DownloadContext context = Context();
        SignInDialog* shown = nullptr;
        bool okLocked = false;
        context.environment.pause = [&] {
            ++pauses_;
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    // Recorded first, so the test sees whether OK was locked during the sign-in.
                    // Then both a click and a direct signIn call are tried while the worker waits
                    // in its pause.
                    okLocked = !shown->OkButton()->isEnabled();
                    shown->OkButton()->click();
                    shown->signIn();
                },
                Qt::BlockingQueuedConnection);
        };
        SignInDialog dialog(context, nullptr);
        shown = &dialog;
        dialog.ProviderBox()->setCurrentIndex(0);
        dialog.IdEdit()->setText(QStringLiteral("member"));
        dialog.PassEdit()->setText(QStringLiteral("pw"));
        int downloads = 0;
        WhenModal<DownloadDialog>([&](DownloadDialog& download) {
            ++downloads;
            download.reject();
        });
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.OkButton()->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(okLocked);
        QCOMPARE(downloads, 1);
        // One refused and one served settings request, one authentication and one download dialog
        // show that neither extra attempt started a second sign-in.
        QCOMPARE(RequestsFor(*service_, "/keibaguest/"), 2);
        QCOMPARE(RequestsFor(*service_, "/auth/"), 1);
    }

    void hangingServiceCanBeCancelled() {
        // Accepts the settings file's request and answers nothing: with the default limit of thirty
        // seconds, only Cancel ends it in time.
        service_->SetSetteiBehaviour(lunavel::test::LoopbackService::Behaviour::Hang);
        SignInDialog dialog(Context(), nullptr);
        dialog.show();
        dialog.ProviderBox()->setCurrentIndex(0);
        dialog.IdEdit()->setText(QStringLiteral("member"));
        dialog.PassEdit()->setText(QStringLiteral("pw"));
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.OkButton()->click();
        // Waits until the service holds the request, so Escape comes while the worker is blocked
        // on the answer.
        QTRY_COMPARE_WITH_TIMEOUT(RequestsFor(*service_, "/keibaguest/"), 1, 5000);
        QVERIFY(dialog.SigningIn());
        // Escape on a QDialog rejects it. The dialog must then end the hanging request before it
        // can finish.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // The hanging answer would last ten seconds.
        QVERIFY(finished.wait(8000));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The queued Ok remains, so cancelling showed no error box.
        QCOMPARE(MessageBoxes::pendingAnswers(), 1);
        QCOMPARE(RequestsFor(*service_, "/keibaguest/"), 1);
        MessageBoxes::setNextAnswers({});
    }

    void undecryptablePasswordLeavesTheBoxEmpty() {
        lunavel::WriteTextSetting(sandbox_->Settings(), "Data", "UserID", "abc");
        // A stored value that does not decrypt. The Critical box comes from the constructor, so
        // its answer is queued before construction, and the ID is still restored.
        lunavel::WriteTextSetting(sandbox_->Settings(), "Data", "Password", "QUJD");
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        SignInDialog dialog(Context(), nullptr);
        QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
        QVERIFY(dialog.PassEdit()->text().isEmpty());
        QCOMPARE(dialog.IdEdit()->text(), QStringLiteral("abc"));
    }

    void membersAndGuestsInTheList() {
        struct Case {
            const char* provider;
            const char* user;
            QString label;
            QString price;
        };
        // Each provider is tried with a member and a guest user. The label and the first row's
        // price follow the kind of user, while the third row costs 105円 in every case.
        const Case cases[] = {
            {"BIGLOBE", "member", QStringLiteral("memberはBIGLOBEメンバーとして認証されています"),
             QStringLiteral("210円")},
            {"BIGLOBE", "guest", QStringLiteral("guestはBIGLOBEゲストとして認証されています"),
             QStringLiteral("315円")},
            {"@nifty", "member", QStringLiteral("memberは@niftyメンバーとして認証されています"),
             QStringLiteral("210円")},
            {"@nifty", "guest", QStringLiteral("guestは@niftyゲストとして認証されています"),
             QStringLiteral("315円")},
        };
        for (const Case& c : cases) {
            DownloadDialog dialog(Context(), nullptr);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("MOLデータのダウンロード"));
            QCOMPARE(dialog.DirEdit()->text(),
                     QString::fromStdString((sandbox_->DataFolder() / "MOL").string()));
            QVERIFY(SignInTo(dialog, QString::fromUtf8(c.provider), QString::fromUtf8(c.user),
                             QStringLiteral("pw")));
            QCOMPARE(dialog.MemberLabel()->text(), c.label);
            QCOMPARE(Names(*dialog.List()),
                     QStringList({QStringLiteral("hb0601.lzh"), QStringLiteral("hb0602.lzh"),
                                  QStringLiteral("od0601.lzh")}));
            const QTreeWidgetItem* first = dialog.List()->topLevelItem(0);
            QCOMPARE(first->text(1), QStringLiteral("出馬表+競走馬"));
            QCOMPARE(first->text(2), c.price);
            QCOMPARE(dialog.List()->topLevelItem(2)->text(2), QStringLiteral("105円"));
            // Column 3 holds the download address on the loopback service and is hidden from view.
            QVERIFY(first->text(3).startsWith(QStringLiteral("https://127.0.0.1:")));
            QVERIFY(dialog.List()->isColumnHidden(3));
            QCOMPARE(dialog.ListLabel()->text(),
                     QStringLiteral("ダウンロードしたいファイルにチェックをしてOKボタンを押してください"));
            // OK stays off until a row is ticked.
            QVERIFY(!dialog.OkButton()->isEnabled());
        }
    }

    void totalQuestionAnsweredNo() {
        DownloadDialog dialog(Context(), nullptr);
        QVERIFY(SignInTo(dialog, QStringLiteral("BIGLOBE"), QStringLiteral("guest"), QStringLiteral("pw")));
        dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QVERIFY(dialog.OkButton()->isEnabled());
        // For a guest, rows 0 and 2 cost 315 + 105 = 420円, the total the question shows.
        dialog.List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
        MessageBoxes::setNextAnswer(QMessageBox::No);
        dialog.OkButton()->click();
        QCOMPARE(MessageBoxes::lastText(),
                 QStringLiteral("チェックされたファイルの合計金額は420円(税込)"
                                "になります。\n\nダウンロードしてもよろしいですか？"));
        // After the No answer all three rows remain, no save folder is created, nothing is billed
        // and OK stays usable.
        QCOMPARE(dialog.List()->topLevelItemCount(), 3);
        QVERIFY(!std::filesystem::exists(SaveFolder()));
        QVERIFY(dialog.OkButton()->isEnabled());
        QVERIFY(LogLines(sandbox_->DataFolder()).isEmpty());
    }

    void middleFailsAndTheUserGivesUp() {
        // The middle archive is refused three times before the walk gives up on it.
        service_->SetFailures("hb0602.lzh", 3);
        DownloadDialog dialog(Context(), nullptr);
        dialog.show();
        QVERIFY(SignInTo(dialog, QStringLiteral("BIGLOBE"), QStringLiteral("member"), QStringLiteral("pw")));
        CheckAll(*dialog.List());
        // The answers are Yes to the total and No to the retry question. The walk starts at the
        // bottom row, so od0601 arrives and is billed before hb0602 fails, and hb0601 is never
        // fetched.
        MessageBoxes::setNextAnswers({QMessageBox::Yes, QMessageBox::No});
        QVERIFY(BuyAndWait(dialog));
        QCOMPARE(MessageBoxes::pendingAnswers(), 0);
        // The service's refusal is shown with its status.
        QCOMPARE(MessageBoxes::lastText(),
                 Box(lunavel::RetryQuestion(
                     "hb0602.lzh", service_->host() + "が要求を受け付けませんでした（HTTP 503）。")));
        // Unfetched rows stay in the list, still ticked; the fetched row is removed.
        QCOMPARE(Names(*dialog.List()),
                 QStringList({QStringLiteral("hb0601.lzh"), QStringLiteral("hb0602.lzh")}));
        QCOMPARE(dialog.List()->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(dialog.List()->topLevelItem(1)->checkState(0), Qt::Checked);
        QVERIFY(std::filesystem::exists(SaveFolder() / "od0601.lzh"));
        QVERIFY(!std::filesystem::exists(SaveFolder() / "hb0602.lzh"));
        const QStringList log = LogLines(sandbox_->DataFolder());
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].endsWith(QStringLiteral("    od0601.lzh    105円    member@BIGLOBE")));
        // Nothing is imported, because the topmost archive, hb0601, never arrived.
        QVERIFY(imported_.isEmpty());
        QVERIFY(dialog.OkButton()->isEnabled());
        QVERIFY(dialog.CancelButton()->isEnabled());
        QVERIFY(dialog.isVisible());
        // The dialog stays open, with its gauge shown and both buttons usable for another try.
        QVERIFY(dialog.Gauge()->isVisible());
        QCOMPARE(pauses_, 2);
    }

    void fourthAttemptSucceedsAndTheTopmostIsImported() {
        // The same three refusals, but a Yes to the retry question allows a fourth attempt, which
        // succeeds.
        service_->SetFailures("hb0602.lzh", 3);
        DownloadDialog dialog(Context(), nullptr);
        dialog.show();
        QVERIFY(SignInTo(dialog, QStringLiteral("@nifty"), QStringLiteral("guest"), QStringLiteral("pw")));
        // A local copy of the settings file exists while the dialog is open; it is removed when
        // the dialog closes.
        QVERIFY(std::filesystem::exists(sandbox_->DataFolder() / "settei.txt"));
        const QString folder = sandbox_->Path(QStringLiteral("chosen"));
        FileDialogs::setNextFileName(folder);
        // btnDir takes its folder from the queued FileDialogs answer and puts it in DirEdit.
        dialog.findChild<QPushButton*>(QStringLiteral("btnDir"))->click();
        QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("MOLデータの保存先フォルダを指定してください"));
        QCOMPARE(dialog.DirEdit()->text(), folder);
        CheckAll(*dialog.List());
        MessageBoxes::setNextAnswers({QMessageBox::Yes, QMessageBox::Yes});
        QVERIFY(BuyAndWait(dialog));
        QCOMPARE(MessageBoxes::pendingAnswers(), 0);
        // After a full walk the dialog closes with an empty list.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.List()->topLevelItemCount(), 0);
        // Only the topmost archive, hb0601, reaches the import callback, taken from the chosen
        // folder.
        QCOMPARE(imported_, QStringList({QDir(folder).filePath(QStringLiteral("hb0601.lzh"))}));
        const QStringList log = LogLines(sandbox_->DataFolder());
        // The billing lines are in fetch order, bottom row first, each at the guest price.
        QCOMPARE(log.size(), 3);
        QVERIFY(log[0].contains(QStringLiteral("od0601.lzh    105円    guest@nifty")));
        QVERIFY(log[1].contains(QStringLiteral("hb0602.lzh    315円    guest@nifty")));
        QVERIFY(log[2].contains(QStringLiteral("hb0601.lzh    315円    guest@nifty")));
        // Closed: the folder remembered, the local settings file gone.
        QCOMPARE(sandbox_->Settings().Read("Data", "Dir"), std::optional<std::string>(folder.toStdString()));
        QVERIFY(!std::filesystem::exists(sandbox_->DataFolder() / "settei.txt"));
        // Every request under /data/ must have been a POST.
        for (const lunavel::test::SeenRequest& seen : service_->Requests())
            if (seen.path.find("/data/") == 0)
                QCOMPARE(QString::fromStdString(seen.method), QStringLiteral("POST"));
    }

    void untickAndSecondOkDuringTheWalk() {
        DownloadDialog dialog(Context(), nullptr);
        dialog.show();
        QVERIFY(SignInTo(dialog, QStringLiteral("BIGLOBE"), QStringLiteral("member"), QStringLiteral("pw")));
        CheckAll(*dialog.List());
        bool lockedDuringWalk = false;
        bool acted = false;
        // When the bottom file has arrived, the user unticks the top file and presses OK again.
        QObject::connect(dialog.List()->model(), &QAbstractItemModel::rowsRemoved, &dialog, [&] {
            // rowsRemoved fires as each fetched row leaves the list; the first time is after the
            // bottom row, od0601, has arrived. The acted flag makes the handler run only once.
            if (acted) return;
            acted = true;
            QTreeWidgetItem* top = dialog.List()->topLevelItem(0);
            // During the walk, OK, the folder button and the rows' check boxes must all be locked.
            lockedDuringWalk = !dialog.OkButton()->isEnabled() && !dialog.FolderButton()->isEnabled() &&
                               !(top->flags() & Qt::ItemIsUserCheckable);
            top->setCheckState(0, Qt::Unchecked);
            // Both a click and a direct buyCheckedFiles call are tried. The spy's single count
            // afterwards shows that neither started a second walk.
            dialog.OkButton()->click();
            dialog.buyCheckedFiles();
        });
        // Answers for the total question, and for any second one that must not come.
        MessageBoxes::setNextAnswers({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes});
        // Cleared after the sign-in, so the counts below hold only the walk's requests.
        service_->ClearRequests();
        QSignalSpy ended(&dialog, &DownloadDialog::purchaseEnded);
        dialog.OkButton()->click();
        QVERIFY(ended.wait(20000));
        QVERIFY(acted);
        QVERIFY(lockedDuringWalk);
        QCOMPARE(ended.count(), 1);
        // Two of the three answers are unused, so only the total question was asked.
        QCOMPARE(MessageBoxes::pendingAnswers(), 2);
        MessageBoxes::setNextAnswers({});
        // Each ticked file asked for and billed once; the unticked one neither.
        QCOMPARE(RequestsFor(*service_, "od0601"), 1);
        QCOMPARE(RequestsFor(*service_, "hb0602"), 1);
        // The untick took effect mid-walk: hb0601 was never requested, and hb0602 became the
        // topmost archive fetched, which is the one imported.
        QCOMPARE(RequestsFor(*service_, "hb0601"), 0);
        const QStringList log = LogLines(sandbox_->DataFolder());
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].contains(QStringLiteral("od0601.lzh")));
        QVERIFY(log[1].contains(QStringLiteral("hb0602.lzh")));
        QVERIFY(!std::filesystem::exists(SaveFolder() / "hb0601.lzh"));
        QCOMPARE(imported_, QStringList({QString::fromStdString((SaveFolder() / "hb0602.lzh").string())}));
    }

    void cancelDuringTheWalkStopsItAndCloses() {
        // The middle file sends its headers and then nothing, with the default limit of thirty seconds.
        service_->SetSettei(
            service_->Settei("[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\n"
                             "FILE=hb0601.lzh\nFILE=stall0602.lzh\n[OZZ]\nPATHB=/o/\nPATHN=/o/"
                             "\nPRICE=100\nFILE=od0601.lzh\n"));
        DownloadDialog dialog(Context(), nullptr);
        dialog.show();
        QVERIFY(SignInTo(dialog, QStringLiteral("BIGLOBE"), QStringLiteral("member"), QStringLiteral("pw")));
        CheckAll(*dialog.List());
        MessageBoxes::setNextAnswers({QMessageBox::Yes, QMessageBox::Yes});
        QSignalSpy ended(&dialog, &DownloadDialog::purchaseEnded);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.OkButton()->click();
        // The list matches kProducts except that the middle archive is stall0602.lzh. It is
        // requested only once od0601, below it, is done, and Cancel then interrupts the stalled
        // transfer.
        QTRY_COMPARE_WITH_TIMEOUT(RequestsFor(*service_, "stall0602"), 1, 10000);
        QVERIFY(dialog.CancelButton()->isEnabled());
        dialog.CancelButton()->click();
        // Five seconds is well under the limit the transfer would wait, so only Cancel can have
        // ended it.
        QVERIFY(finished.wait(5000));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Nothing asked after the total, nothing of the stalled file kept, nothing imported.
        QCOMPARE(MessageBoxes::pendingAnswers(), 1);
        MessageBoxes::setNextAnswers({});
        QCOMPARE(LogLines(sandbox_->DataFolder()).size(), 1);
        // The save folder must hold od0601 alone, with no part of the stalled file left.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(SaveFolder()))
            names.push_back(entry.path().filename().string());
        QCOMPARE(names, std::vector<std::string>{"od0601.lzh"});
        QVERIFY(imported_.isEmpty());
        QCOMPARE(RequestsFor(*service_, "hb0601"), 0);
    }

    void purchaseFromTheMainWindowShowsTheFirstRace() {
        // The sample day: its race card on top, its odds below, so the walk fetches the odds first
        // and imports the race card, which finds the odds beside it.
        service_->SetSettei(service_->Settei(
            "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\nFILE=hb090607.lzh\n"
            "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=j090607.lzh\n"));
        // The served archives are the sample files read from LUNAVEL_SAMPLE_DIR, so the import has
        // real data to show.
        const QDir sample(QStringLiteral(LUNAVEL_SAMPLE_DIR));
        for (const char* name : {"hb090607.lzh", "j090607.lzh"})
            service_->AddArchive(
                name, lunavel::ReadFileBytes(sample.filePath(QString::fromLatin1(name)).toStdString()));
        MainWindow& window = sandbox_->StartWindow();
        // No day has been loaded yet, so the race grid is hidden.
        QVERIFY(!window.Grid()->isVisible());

        bool listSeen = false;
        // The nested WhenModal arms the download handler before the sign-in OK click, so it is
        // already polling when the download dialog opens.
        WhenModal<SignInDialog>([&](SignInDialog& dialog) {
            WhenModal<DownloadDialog>([&](DownloadDialog& download) {
                // Both archives must be listed. The handler ticks them, queues Yes for the total
                // question and presses OK.
                listSeen = download.List()->topLevelItemCount() == 2;
                CheckAll(*download.List());
                MessageBoxes::setNextAnswer(QMessageBox::Yes);
                download.OkButton()->click();
            });
            dialog.ProviderBox()->setCurrentIndex(0);
            dialog.IdEdit()->setText(QStringLiteral("member"));
            dialog.PassEdit()->setText(QStringLiteral("pw"));
            dialog.OkButton()->click();
        });
        MessageBoxes::setNextAnswer(QMessageBox::Yes);
        window.startDownload();

        // Checked straight after startDownload, which therefore returned only once the modal
        // dialogs were done.
        QVERIFY(listSeen);
        // The archive is read on the worker after the windows have closed.
        QVERIFY(lunavel::test::WaitUntilIdle(window));
        const std::filesystem::path mol = sandbox_->DataFolder() / "MOL";
        QVERIFY(std::filesystem::exists(mol / "hb090607.lzh"));
        QVERIFY(std::filesystem::exists(mol / "j090607.lzh"));
        const QStringList log = LogLines(sandbox_->DataFolder());
        QCOMPARE(log.size(), 2);
        // The odds archive at the bottom is fetched first at 105円, then the race card at the
        // member price of 210円.
        QVERIFY(log[0].contains(QStringLiteral("j090607.lzh    105円    member@BIGLOBE")));
        QVERIFY(log[1].contains(QStringLiteral("hb090607.lzh    210円    member@BIGLOBE")));
        // After the import, the first race (index 0) is current and the grid is visible.
        QCOMPARE(window.Session().Day.CurrentRace, 0);
        QVERIFY(window.Grid()->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // The window's own settings written at close keep the file its owner's alone.
        sandbox_->CloseWindow();
        // CloseWindow makes the main window write its own settings, which must still be readable
        // and writable by the owner only.
        struct stat info {};
        QCOMPARE(::stat(sandbox_->SettingsPath().toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }
};

// QTEST_MAIN builds the QApplication and runs every private slot in declaration order. It calls
// initTestCase once, and init and cleanup around each test function.
QTEST_MAIN(DownloadTest)
#include "download_test.moc"
