// The sign-in and download windows against the loopback HTTPS service, with every message box
// answered in advance: sign-in values, member and guest, the total question, retries, the billing
// log and the import of the topmost archive.
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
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

constexpr const char* kProducts =
    "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\n"
    "FILE=hb0601.lzh\nFILE=hb0602.lzh\n"
    "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=od0601.lzh\n";

QString Box(const char* text) {
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString Box(const std::string& text) {
    return Box(text.c_str());
}

QStringList Names(const QTreeWidget& list) {
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        names << list.topLevelItem(i)->text(0);
    return names;
}

void CheckAll(QTreeWidget& list) {
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        list.topLevelItem(i)->setCheckState(0, Qt::Checked);
}

QStringList LogLines(const std::filesystem::path& folder) {
    QStringList lines;
    const std::filesystem::path log = folder / "kakin.log";
    if (!std::filesystem::exists(log)) return lines;
    for (const std::string& line : lunavel::SplitLines(lunavel::DecodeCp932(lunavel::ReadFileBytes(log))))
        lines << QString::fromStdString(line);
    return lines;
}

// Runs `act` on the first modal dialog of type T once it is up.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start(10);
}

}  // namespace

class DownloadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<lunavel::test::LoopbackService> service_;
    std::unique_ptr<lunavel::test::GuiSandbox> sandbox_;
    int pauses_ = 0;
    QStringList imported_;

    DownloadContext Context() {
        DownloadContext context =
            MakeDownloadContext(sandbox_->Settings(), OptionValues{}, sandbox_->DataFolder(),
                                [this](const QString& path) { imported_ << path; });
        context.environment.pause = [this] { ++pauses_; };
        return context;
    }
    std::filesystem::path SaveFolder() const { return sandbox_->DataFolder() / "MOL"; }

private slots:
    void initTestCase() {
        // No desktop keyring here: the password takes the encrypted form in the settings.
        const QByteArray noBus =
            "unix:path=" + QDir::temp().filePath(QStringLiteral("lunavel-no-bus")).toUtf8();
        qputenv("DBUS_SESSION_BUS_ADDRESS", noBus);
    }

    void init() {
        service_ = std::make_unique<lunavel::test::LoopbackService>();
        service_->SetSettei(service_->Settei(kProducts));
        for (const char* name : {"hb0601.lzh", "hb0602.lzh", "od0601.lzh"})
            service_->AddArchive(name, std::string("archive ") + name);
        sandbox_ = std::make_unique<lunavel::test::GuiSandbox>();
        lunavel::WriteTextSetting(sandbox_->Settings(), "Data", "SettingsHost", service_->host());
        lunavel::WriteTextSetting(sandbox_->Settings(), "Data", "CAFile", service_->caFile().string());
        pauses_ = 0;
        imported_.clear();
    }

    void cleanup() {
        sandbox_.reset();
        service_.reset();
    }

    void signInDialogFirstStart() {
        SignInDialog dialog(Context(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ユーザー認証"));
        QCOMPARE(dialog.ProviderBox()->currentIndex(), -1);
        QVERIFY(dialog.IdEdit()->text().isEmpty());
        QVERIFY(dialog.PassEdit()->text().isEmpty());
        QVERIFY(!dialog.OkButton()->isEnabled());
        dialog.ProviderBox()->setCurrentIndex(1);
        QTest::keyClicks(dialog.IdEdit(), QStringLiteral("abc"));
        QVERIFY(!dialog.OkButton()->isEnabled());
        QTest::keyClicks(dialog.PassEdit(), QStringLiteral("x"));
        QVERIFY(dialog.OkButton()->isEnabled());
        dialog.IdEdit()->clear();
        QVERIFY(!dialog.OkButton()->isEnabled());
    }

    void failedSignInKeepsValuesAndStaysOpen() {
        SignInDialog dialog(Context(), nullptr);
        dialog.show();
        dialog.ProviderBox()->setCurrentIndex(0);
        dialog.IdEdit()->setText(QStringLiteral("nobody"));
        dialog.PassEdit()->setText(QStringLiteral("pw"));
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        dialog.OkButton()->click();
        QCOMPARE(MessageBoxes::lastText(), Box(lunavel::kAuthFailedMessage));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.WaitLabel()->isVisible());

        // Saved before the network work; the password only encrypted, the file its owner's alone.
        QtSettingsStore& settings = sandbox_->Settings();
        QCOMPARE(settings.Read("Data", "Provider"), std::optional<std::string>("0"));
        QCOMPARE(settings.Read("Data", "UserID"), std::optional<std::string>("nobody"));
        const std::string stored = settings.Read("Data", "Password").value_or("");
        QVERIFY(!stored.empty() && stored != "pw");
        QCOMPARE(lunavel::DecryptPassword(stored, lunavel::SignInPassPhrase(settings)), std::string("pw"));
        QFile file(sandbox_->SettingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("=pw\n"));
        struct stat info {};
        QCOMPARE(::stat(sandbox_->SettingsPath().toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        // The next dialog starts from the saved values.
        SignInDialog again(Context(), nullptr);
        QCOMPARE(again.ProviderBox()->currentText(), QStringLiteral("BIGLOBE"));
        QCOMPARE(again.IdEdit()->text(), QStringLiteral("nobody"));
        QCOMPARE(again.PassEdit()->text(), QStringLiteral("pw"));
        QVERIFY(again.OkButton()->isEnabled());

        // The settings file unreachable three times: its own message after two pauses.
        service_->SetSetteiFailures(3);
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        again.OkButton()->click();
        QCOMPARE(MessageBoxes::lastText(), Box(lunavel::kSetteiFailedMessage));
        QCOMPARE(pauses_, 2);
    }

    void undecryptablePasswordLeavesTheBoxEmpty() {
        lunavel::WriteTextSetting(sandbox_->Settings(), "Data", "UserID", "abc");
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
            QVERIFY(dialog.Authenticate(QString::fromUtf8(c.provider), QString::fromUtf8(c.user),
                                        QStringLiteral("pw")));
            QCOMPARE(dialog.MemberLabel()->text(), c.label);
            QCOMPARE(Names(*dialog.List()),
                     QStringList({QStringLiteral("hb0601.lzh"), QStringLiteral("hb0602.lzh"),
                                  QStringLiteral("od0601.lzh")}));
            const QTreeWidgetItem* first = dialog.List()->topLevelItem(0);
            QCOMPARE(first->text(1), QStringLiteral("出馬表+競走馬"));
            QCOMPARE(first->text(2), c.price);
            QCOMPARE(dialog.List()->topLevelItem(2)->text(2), QStringLiteral("105円"));
            QVERIFY(first->text(3).startsWith(QStringLiteral("https://127.0.0.1:")));
            QVERIFY(dialog.List()->isColumnHidden(3));
            QCOMPARE(dialog.ListLabel()->text(),
                     QStringLiteral("ダウンロードしたいファイルにチェックをしてOKボタンを押してください"));
            QVERIFY(!dialog.OkButton()->isEnabled());
        }
    }

    void totalQuestionAnsweredNo() {
        DownloadDialog dialog(Context(), nullptr);
        QVERIFY(
            dialog.Authenticate(QStringLiteral("BIGLOBE"), QStringLiteral("guest"), QStringLiteral("pw")));
        dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QVERIFY(dialog.OkButton()->isEnabled());
        dialog.List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
        MessageBoxes::setNextAnswer(QMessageBox::No);
        dialog.OkButton()->click();
        QCOMPARE(MessageBoxes::lastText(),
                 QStringLiteral("チェックされたファイルの合計金額は420円(税込)"
                                "になります。\n\nダウンロードしてもよろしいですか？"));
        QCOMPARE(dialog.List()->topLevelItemCount(), 3);
        QVERIFY(!std::filesystem::exists(SaveFolder()));
        QVERIFY(dialog.OkButton()->isEnabled());
        QVERIFY(LogLines(sandbox_->DataFolder()).isEmpty());
    }

    void middleFailsAndTheUserGivesUp() {
        service_->SetFailures("hb0602.lzh", 3);
        DownloadDialog dialog(Context(), nullptr);
        dialog.show();
        QVERIFY(
            dialog.Authenticate(QStringLiteral("BIGLOBE"), QStringLiteral("member"), QStringLiteral("pw")));
        CheckAll(*dialog.List());
        MessageBoxes::setNextAnswers({QMessageBox::Yes, QMessageBox::No});
        dialog.OkButton()->click();
        QCOMPARE(MessageBoxes::pendingAnswers(), 0);
        QCOMPARE(MessageBoxes::lastText(), Box(lunavel::RetryQuestion("hb0602.lzh")));
        QCOMPARE(Names(*dialog.List()),
                 QStringList({QStringLiteral("hb0601.lzh"), QStringLiteral("hb0602.lzh")}));
        QCOMPARE(dialog.List()->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(dialog.List()->topLevelItem(1)->checkState(0), Qt::Checked);
        QVERIFY(std::filesystem::exists(SaveFolder() / "od0601.lzh"));
        QVERIFY(!std::filesystem::exists(SaveFolder() / "hb0602.lzh"));
        const QStringList log = LogLines(sandbox_->DataFolder());
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].endsWith(QStringLiteral("    od0601.lzh    105円    member@BIGLOBE")));
        QVERIFY(imported_.isEmpty());
        QVERIFY(dialog.OkButton()->isEnabled());
        QVERIFY(dialog.CancelButton()->isEnabled());
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.Gauge()->isVisible());
        QCOMPARE(pauses_, 2);
    }

    void fourthAttemptSucceedsAndTheTopmostIsImported() {
        service_->SetFailures("hb0602.lzh", 3);
        DownloadDialog dialog(Context(), nullptr);
        dialog.show();
        QVERIFY(dialog.Authenticate(QStringLiteral("@nifty"), QStringLiteral("guest"), QStringLiteral("pw")));
        QVERIFY(std::filesystem::exists(sandbox_->DataFolder() / "settei.txt"));
        const QString folder = sandbox_->Path(QStringLiteral("chosen"));
        FileDialogs::setNextFileName(folder);
        dialog.findChild<QPushButton*>(QStringLiteral("btnDir"))->click();
        QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("MOLデータの保存先フォルダを指定してください"));
        QCOMPARE(dialog.DirEdit()->text(), folder);
        CheckAll(*dialog.List());
        MessageBoxes::setNextAnswers({QMessageBox::Yes, QMessageBox::Yes});
        dialog.OkButton()->click();
        QCOMPARE(MessageBoxes::pendingAnswers(), 0);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.List()->topLevelItemCount(), 0);
        QCOMPARE(imported_, QStringList({QDir(folder).filePath(QStringLiteral("hb0601.lzh"))}));
        const QStringList log = LogLines(sandbox_->DataFolder());
        QCOMPARE(log.size(), 3);
        QVERIFY(log[0].contains(QStringLiteral("od0601.lzh    105円    guest@nifty")));
        QVERIFY(log[1].contains(QStringLiteral("hb0602.lzh    315円    guest@nifty")));
        QVERIFY(log[2].contains(QStringLiteral("hb0601.lzh    315円    guest@nifty")));
        // Closed: the folder remembered, the local settings file gone.
        QCOMPARE(sandbox_->Settings().Read("Data", "Dir"), std::optional<std::string>(folder.toStdString()));
        QVERIFY(!std::filesystem::exists(sandbox_->DataFolder() / "settei.txt"));
        for (const lunavel::test::SeenRequest& seen : service_->Requests())
            if (seen.path.find("/data/") == 0)
                QCOMPARE(QString::fromStdString(seen.method), QStringLiteral("POST"));
    }

    void purchaseFromTheMainWindowShowsTheFirstRace() {
        // The sample day: its race card on top, its odds below, so the walk fetches the odds first
        // and imports the race card, which finds the odds beside it.
        service_->SetSettei(service_->Settei(
            "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\nFILE=hb090607.lzh\n"
            "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=j090607.lzh\n"));
        const QDir sample(QStringLiteral(LUNAVEL_SAMPLE_DIR));
        for (const char* name : {"hb090607.lzh", "j090607.lzh"})
            service_->AddArchive(
                name, lunavel::ReadFileBytes(sample.filePath(QString::fromLatin1(name)).toStdString()));
        MainWindow& window = sandbox_->StartWindow();
        QVERIFY(!window.Grid()->isVisible());

        bool listSeen = false;
        WhenModal<SignInDialog>([&](SignInDialog& dialog) {
            WhenModal<DownloadDialog>([&](DownloadDialog& download) {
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

        QVERIFY(listSeen);
        // The archive is read on the worker after the windows have closed.
        QVERIFY(lunavel::test::WaitUntilIdle(window));
        const std::filesystem::path mol = sandbox_->DataFolder() / "MOL";
        QVERIFY(std::filesystem::exists(mol / "hb090607.lzh"));
        QVERIFY(std::filesystem::exists(mol / "j090607.lzh"));
        const QStringList log = LogLines(sandbox_->DataFolder());
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].contains(QStringLiteral("j090607.lzh    105円    member@BIGLOBE")));
        QVERIFY(log[1].contains(QStringLiteral("hb090607.lzh    210円    member@BIGLOBE")));
        QCOMPARE(window.Session().Day.CurrentRace, 0);
        QVERIFY(window.Grid()->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // The window's own settings written at close keep the file its owner's alone.
        sandbox_->CloseWindow();
        struct stat info {};
        QCOMPARE(::stat(sandbox_->SettingsPath().toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }
};

QTEST_MAIN(DownloadTest)
#include "download_test.moc"
