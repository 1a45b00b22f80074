// The small windows and the wrappers they use: options, bet detail, about, settings file, message
// boxes and file dialogs, help and web addresses.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include "core/settings/settings.h"
#include "gui/AboutWindow.h"
#include "gui/BetWindow.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/Hints.h"
#include "gui/OptionsDialog.h"
#include "gui/QtSettingsStore.h"
#include "gui/StatsSourceBox.h"

using lunavel::gui::FileDialogs;
using lunavel::gui::MessageBoxes;

namespace {

// Looks up a descendant by object name and ends the whole test run through qFatal when none
// exists, so a renamed or missing object stops the run at once instead of a later null
// dereference.
template <typename T>
T* Child(QWidget& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no child %s", name);
    return child;
}

// Menu commands are found by object name like widgets, so a test can trigger a command without
// opening its menu.
QAction* Action(QWidget& window, const char* name) {
    return Child<QAction>(window, name);
}

// Fills every field of the options dialog with values that differ from `OptionValues{}`.
void EditEveryField(OptionsDialog& dialog) {
    // The spaces around the address let the OK test check that the value comes back untrimmed.
    Child<QLineEdit>(dialog, "txtAdress")->setText(QStringLiteral(" proxy.example "));
    Child<QSpinBox>(dialog, "txtPort")->setValue(8080);
    Child<QLineEdit>(dialog, "txtID")->setText(QStringLiteral("利用者"));
    // The password goes in as simulated keystrokes rather than setText, so it passes through the
    // field's input while the field echoes in password mode.
    QTest::keyClicks(Child<QLineEdit>(dialog, "txtPass"), QStringLiteral("secret"));
    // Checking the three-column radio sets show3Sou, which is false by default (see the fresh row
    // of optionShowsGivenValues).
    Child<QRadioButton>(dialog, "rad3sou")->setChecked(true);
    // autoResize defaults to true, so unchecking makes it differ; statsSource is not touched here
    // and keeps its given value.
    Child<QCheckBox>(dialog, "chkResize")->setChecked(false);
}

// Compares the seven option fields one by one; a field added to OptionValues is not checked until
// it is listed here.
bool SameValues(const OptionValues& a, const OptionValues& b) {
    return a.proxyAddress == b.proxyAddress && a.proxyPort == b.proxyPort && a.proxyUserID == b.proxyUserID &&
           a.proxyPassword == b.proxyPassword && a.show3Sou == b.show3Sou && a.autoResize == b.autoResize &&
           a.statsSource == b.statsSource;
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same; callers that care check existence separately.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

// Receives the addresses QDesktopServices would hand to the browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed over, in call order, so a test can compare the exact sequence.
    QList<QUrl> urls;
public slots:
    // Registered with setUrlHandler by the method name "open", so it must stay a slot taking a
    // const QUrl&.
    void open(const QUrl& url) { urls << url; }
};

// QTest runs each private slot as one test, in declaration order; a slot ending in _data supplies
// the rows for the slot of the same name.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void optionShowsGivenValues_data();
    void optionShowsGivenValues();
    void optionCancelLeavesValues();
    void optionOkReturnsEditedValues();
    void optionCentredOnParent();

    void kaimeShowsTextAndStatus();
    void kaimeSavesCp932WithCrLf();
    void kaimeSaveCancelledWritesNothing();
    void kaimeSaveErrorShowsMessage();
    void kaimeCopiesSelection();
    void kaimeReportsShownAndHidden();
    void kaimePositionFromSettings();

    void settingsFileRoundTrip();
    void messageBoxAnswersOnce();
    void fileDialogsPreAnswered();
    void fileFilterTranslated();

    void aboutFadeSteps();
    void aboutPictureAndShape();
    void aboutClosesOnClick();
    void aboutClosesOnEscOrEnter_data();
    void aboutClosesOnEscOrEnter();
    void qtTranslationsSpeakJapanese();
    void splashGoesWhenAnotherWindowActivates();

    void helpOpensIndex();
    void webAddressesFromSettings();
    void hintsOfWidgetsCellsAndHeaders();
};

void DialogsTest::optionShowsGivenValues_data() {
    // One row keeps default-constructed values, the other sets every field to a non-default value.
    QTest::addColumn<bool>("fresh");
    QTest::newRow("first start") << true;
    QTest::newRow("values set") << false;
}

void DialogsTest::optionShowsGivenValues() {
    QFETCH(bool, fresh);
    // In the fresh row `given` stays default-constructed, and the checks at the end pin what those
    // defaults are.
    OptionValues given;
    // The values are listed in the order address, port, user ID, password, show3Sou, autoResize,
    // statsSource, which is the order the comparisons below read them back.
    if (!fresh)
        given = {QStringLiteral("10.0.0.1"),
                 3128,
                 QStringLiteral("id"),
                 QStringLiteral("pw"),
                 true,
                 false,
                 "bundled"};
    // Built but never shown; every check reads widget state straight after construction.
    OptionsDialog dialog(given, {}, nullptr);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("オプション"));
    // The dialog opens on its first tab; the second tab holds the proxy settings.
    QCOMPARE(Child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 0);
    QCOMPARE(Child<QTabWidget>(dialog, "PageControl1")->tabText(1), QStringLiteral("プロキシサーバーの設定"));
    // The two radio buttons act as one choice: exactly one of them is checked, following show3Sou.
    QCOMPARE(Child<QRadioButton>(dialog, "rad2sou")->isChecked(), !given.show3Sou);
    QCOMPARE(Child<QRadioButton>(dialog, "rad3sou")->isChecked(), given.show3Sou);
    QCOMPARE(Child<QCheckBox>(dialog, "chkResize")->isChecked(), given.autoResize);
    QCOMPARE(Child<QLineEdit>(dialog, "txtAdress")->text(), given.proxyAddress);
    QCOMPARE(Child<QSpinBox>(dialog, "txtPort")->value(), given.proxyPort);
    QCOMPARE(Child<QLineEdit>(dialog, "txtID")->text(), given.proxyUserID);
    QCOMPARE(Child<QLineEdit>(dialog, "txtPass")->text(), given.proxyPassword);
    QCOMPARE(Child<QLineEdit>(dialog, "txtPass")->echoMode(), QLineEdit::Password);
    QCOMPARE(Child<StatsSourceBox>(dialog, "cmbStatsSource")->ChosenText(), given.statsSource);
    // spSkinButton1 is the default button, which is what Return in a line edit presses in
    // optionOkReturnsEditedValues.
    QVERIFY(Child<QPushButton>(dialog, "spSkinButton1")->isDefault());
    // Neither the context-help hint nor the close-button hint is set in the window flags.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    if (fresh) {
        QVERIFY(given.proxyAddress.isEmpty());
        QCOMPARE(given.proxyPort, 0);
        QVERIFY(!given.show3Sou);
        QVERIFY(given.autoResize);
    }
}

void DialogsTest::optionCancelLeavesValues() {
    const OptionValues given;
    OptionsDialog dialog(given, {}, nullptr);
    dialog.show();
    EditEveryField(dialog);
    // spSkinButton2 is the cancel button.
    QTest::mouseClick(Child<QPushButton>(dialog, "spSkinButton2"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // After rejection values() still equals what was given, so edits in the widgets do not reach
    // the result unless the dialog is accepted.
    QVERIFY(SameValues(dialog.values(), given));
}

void DialogsTest::optionOkReturnsEditedValues() {
    OptionsDialog dialog(OptionValues{}, {}, nullptr);
    dialog.show();
    EditEveryField(dialog);
    // Enter in a field presses the default button, OK.
    QTest::keyClick(Child<QLineEdit>(dialog, "txtID"), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // After acceptance values() is read from the widgets as edited.
    const OptionValues v = dialog.values();
    QCOMPARE(v.proxyAddress, QStringLiteral(" proxy.example "));  // as typed, not trimmed
    QCOMPARE(v.proxyPort, 8080);
    QCOMPARE(v.proxyUserID, QStringLiteral("利用者"));
    QCOMPARE(v.proxyPassword, QStringLiteral("secret"));
    QVERIFY(v.show3Sou);
    QVERIFY(!v.autoResize);
}

// The dialog places itself at construction, before show, with its centre on the parent's frame
// centre.
void DialogsTest::optionCentredOnParent() {
    QWidget main;
    main.setGeometry(100, 50, 800, 600);
    OptionsDialog dialog(OptionValues{}, {}, &main);
    const QRect frame = main.frameGeometry();
    // Worked example: with a frame at left 100 and width 800 and a 400-pixel-wide dialog, x = 100
    // + 400 − 200 = 300.
    QCOMPARE(dialog.x(), frame.left() + frame.width() / 2 - dialog.width() / 2);
    QCOMPARE(dialog.y(), frame.top() + frame.height() / 2 - dialog.height() / 2);
}

void DialogsTest::kaimeShowsTextAndStatus() {
    lunavel::MemorySettingsStore settings;
    // Settings come from an in-memory store, so no file is read or written.
    BetWindow window(settings);
    // The first argument becomes the status text and the second the memo text.
    window.SetBetText(QStringLiteral("東京11R 未勝利"), QStringLiteral("[馬連] 計9点\n 3-12"));
    QCOMPARE(window.windowTitle(), QStringLiteral("買い目の詳細"));
    QCOMPARE(window.memoText(), QStringLiteral("[馬連] 計9点\n 3-12"));
    // memoText() and the read-only memo widget hold the same text.
    QCOMPARE(Child<QPlainTextEdit>(window, "Memo1")->toPlainText(), window.memoText());
    QCOMPARE(Child<QLabel>(window, "spSkinStatusPanel1")->text(), QStringLiteral("東京11R 未勝利"));
    QVERIFY(Child<QPlainTextEdit>(window, "Memo1")->isReadOnly());
    QCOMPARE(Child<QPlainTextEdit>(window, "Memo1")->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(Action(window, "mnuSave")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(Action(window, "mnuClose")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F4")));

    // The next race replaces both.
    window.SetBetText(QStringLiteral("中山01R"), QStringLiteral("このレースの買い目はありません"));
    QCOMPARE(window.memoText(), QStringLiteral("このレースの買い目はありません"));
    QCOMPARE(window.statusText(), QStringLiteral("中山01R"));
}

void DialogsTest::kaimeSavesCp932WithCrLf() {
    // The temporary folder and everything saved into it are removed when `dir` goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    lunavel::MemorySettingsStore settings;
    BetWindow window(settings);
    window.SetBetText(QStringLiteral("東京11R サラ系３歳"),
                      QStringLiteral("[馬連] 計9点\n 3-12\n\nこのレース"));

    // A name without suffix gets ".txt", as the dialog would add it.
    FileDialogs::setNextFileName(dir.filePath(QStringLiteral("bets")));
    // The pre-answered file dialog lets the save run to the end inside trigger(), with no window
    // shown.
    Action(window, "mnuSave")->trigger();

    // The first proposal is a bare file name derived from the status text, with no folder, because
    // no save folder is stored yet.
    QCOMPARE(FileDialogs::lastProposed(), QStringLiteral("東京11R.txt"));
    QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("買い目をテキストファイルとして保存"));
    QCOMPARE(FileDialogs::lastFilter(), QStringLiteral("テキストファイル(*.txt)"));
    // The file is compared with a fixed byte sequence rather than with re-encoded text, so any
    // change in how the writer encodes or ends lines shows up here.
    const QByteArray expected = QByteArray::fromHex(
        "5b946e98415d208c7639935f0d0a"  // [馬連] 計9点
        "20332d31320d0a"                // " 3-12"
        "0d0a"                          // empty line
        "82b182cc838c815b83580d0a");    // このレース
    // The answer was "bets" without a suffix, yet the file is bets.txt.
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("bets.txt"))), expected);
    // The window's status bar says what went where, for a while.
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("買い目を %1 に書き出しました。")
                 .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("bets.txt")))));

    // The toolbar button saves the same way, starting in the folder of the last save; a full-width
    // character is never cut in half.
    QCOMPARE(QString::fromStdString(lunavel::ReadTextSetting(settings, "Folders", "BetText")),
             QFileInfo(dir.path()).absoluteFilePath());
    // An empty memo still produces a file.
    window.SetBetText(QStringLiteral("東京1R未勝利"), QString());
    FileDialogs::setNextFileName(dir.filePath(QStringLiteral("empty.txt")));
    // btnSave is the toolbar button.
    QTest::mouseClick(Child<QWidget>(window, "btnSave"), Qt::LeftButton);
    // Now the proposal carries the recorded folder, and the name derived from status text with no
    // space is shorter than that text.
    QCOMPARE(FileDialogs::lastProposed(), dir.filePath(QStringLiteral("東京1R.txt")));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("empty.txt"))));
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("empty.txt"))), QByteArray());
}

void DialogsTest::kaimeSaveCancelledWritesNothing() {
    QTemporaryDir dir;
    lunavel::MemorySettingsStore settings;
    BetWindow window(settings);
    window.SetBetText(QStringLiteral("東京11R"), QStringLiteral("x"));
    // The last message text is taken before the save, so any message box shown during the save
    // would change it.
    const QString before = MessageBoxes::lastText();
    // An empty pre-answer stands for a cancelled dialog.
    FileDialogs::setNextFileName(QString());
    Action(window, "mnuSave")->trigger();
    // Nothing was written into the fresh folder.
    QVERIFY(QDir(dir.path()).isEmpty());
    QCOMPARE(MessageBoxes::lastText(), before);
}

void DialogsTest::kaimeSaveErrorShowsMessage() {
    QTemporaryDir dir;
    lunavel::MemorySettingsStore settings;
    BetWindow window(settings);
    window.SetBetText(QStringLiteral("東京11R"), QStringLiteral("x"));
    // The target lies in a subfolder that does not exist.
    const QString target = dir.filePath(QStringLiteral("missing/bets.txt"));
    FileDialogs::setNextFileName(target);
    // Pre-answers the error box so it does not block the test.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    Action(window, "mnuSave")->trigger();
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
    // The folder is what is missing, and the message names it.
    QVERIFY2(MessageBoxes::lastText().contains(QStringLiteral("フォルダが見つかりません")) &&
                 MessageBoxes::lastText().contains(dir.filePath(QStringLiteral("missing"))),
             qPrintable(MessageBoxes::lastText()));
    // The failed save leaves no file behind.
    QVERIFY(!QFile::exists(target));
}

void DialogsTest::kaimeCopiesSelection() {
    lunavel::MemorySettingsStore settings;
    BetWindow window(settings);
    window.SetBetText(QStringLiteral("東京11R"), QStringLiteral("[馬単] 計10点\n 5-12"));
    // Clearing first keeps stale clipboard text from passing the check.
    QApplication::clipboard()->clear();
    // mnuAll selects the whole memo, and mnuCopy copies that selection.
    Action(window, "mnuAll")->trigger();
    Action(window, "mnuCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[馬単] 計10点\n 5-12"));

    // Only the selection is copied.
    QPlainTextEdit* memo = Child<QPlainTextEdit>(window, "Memo1");
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(0);
    // Four characters from the start: '[', '馬', '単', ']', all single UTF-16 units, so the
    // selection is exactly "[馬単]".
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 4);
    memo->setTextCursor(cursor);
    // btnEdit copies the current selection.
    QTest::mouseClick(Child<QWidget>(window, "btnEdit"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[馬単]"));
}

void DialogsTest::kaimeReportsShownAndHidden() {
    lunavel::MemorySettingsStore settings;
    BetWindow window(settings);
    // Records every shownChanged emission with its bool argument.
    QSignalSpy spy(&window, &BetWindow::shownChanged);
    window.show();
    window.show();  // already shown: no second report
    Action(window, "mnuClose")->trigger();
    QVERIFY(!window.isVisible());
    window.show();
    window.close();
    // Expected sequence: show true, the repeated show nothing, mnuClose false, show true, close
    // false — four reports.
    QCOMPARE(spy.count(), 4);
    const QList<bool> expected{true, false, true, false};
    for (int i = 0; i < spy.count(); ++i)
        QCOMPARE(spy.at(i).at(0).toBool(), expected[i]);
}

void DialogsTest::kaimePositionFromSettings() {
    // Raw strings for the stored Left and Top; a null pointer means the key is not written.
    struct Case {
        const char* left;
        const char* top;
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Three cases: a valid position with a negative top, no stored position, and values that are
    // not integers.
    for (const Case& c : {Case{"120", "-40"}, Case{nullptr, nullptr}, Case{"abc", "3.5"}}) {
        lunavel::MemorySettingsStore settings;
        if (c.left) settings.Write("frmKaime", "Left", c.left);
        if (c.top) settings.Write("frmKaime", "Top", c.top);
        BetWindow window(settings);
        // Only the first case counts as stored; in the third both values fail to parse, so the
        // window falls back to centring on the primary screen.
        const bool stored = c.left && QByteArray(c.left) == "120";
        // Worked example for the centred case: a screen at left 0 and 1920 wide with a 400-pixel
        // window gives x = 0 + 960 − 200 = 760.
        QCOMPARE(window.x(), stored ? 120 : screen.left() + screen.width() / 2 - window.width() / 2);
        // A stored place above the screen comes down to its top edge: the title bar stays in reach.
        QCOMPARE(window.y(),
                 stored ? screen.top() : screen.top() + screen.height() / 2 - window.height() / 2);

        window.move(33, 44);
        lunavel::MemorySettingsStore saved;
        // Writes the current position into a separate store, so the check does not depend on what
        // was read in.
        window.SaveGeometryTo(saved);
        // Positions are saved as plain decimal text under frmKaime.
        QCOMPARE(saved.Read("frmKaime", "Left"), std::optional<std::string>("33"));
        QCOMPARE(saved.Read("frmKaime", "Top"), std::optional<std::string>("44"));
    }
}

void DialogsTest::settingsFileRoundTrip() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Lunavel.ini"));
    {
        QtSettingsStore store(ini);
        // A key never written reads as nullopt, not as an empty string.
        QCOMPARE(store.Read("frmMain", "Width"), std::nullopt);
        lunavel::WriteIntSetting(store, "frmMain", "Width", 1154);
        lunavel::WriteIntSetting(store, "Data", "Provider", -1);
        // A true bool is written as "1".
        lunavel::WriteBoolSetting(store, "frmMain", "Show3Sou", true);
        lunavel::WriteTextSetting(store, "Data", "Dir", "/home/利用者/MOL, 2009");
        lunavel::WriteTextSetting(store, "Data", "UserID", "@user");
        // An empty value is kept as a present, empty string, distinct from a missing key.
        lunavel::WriteTextSetting(store, "Data", "Password", "");
    }
    QtSettingsStore store(ini);
    QCOMPARE(store.Read("frmMain", "Width"), std::optional<std::string>("1154"));
    QCOMPARE(store.Read("Data", "Provider"), std::optional<std::string>("-1"));
    QCOMPARE(store.Read("frmMain", "Show3Sou"), std::optional<std::string>("1"));
    // A path with a comma, a space and non-ASCII characters comes back unchanged.
    QCOMPARE(store.Read("Data", "Dir"), std::optional<std::string>("/home/利用者/MOL, 2009"));
    QCOMPARE(store.Read("Data", "UserID"), std::optional<std::string>("@user"));
    QCOMPARE(store.Read("Data", "Password"), std::optional<std::string>(""));
    QCOMPARE(store.Read("frmKaime", "Width"), std::nullopt);
    QCOMPARE(store.location(), ini);

    // The file holds plain text values that a person (or the previous version) may have edited.
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("[frmMain]") && text.contains("Width=1154"), text.constData());
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is replaced with hand-written text, including a value that is not a number, a bool
    // stored as 2 and a value with a comma.
    file.write("[frmMain]\nWidth=abc\nHeight=800\n[frmGraph]\nShowPattern=2\n[URL]\nHome=a,b\n");
    file.close();
    QtSettingsStore edited(ini);
    // "abc" does not parse as an int, so the default 690 is returned, while Height's 800 overrides
    // the default 700.
    QCOMPARE(lunavel::ReadIntSetting(edited, "frmMain", "Width", 690), 690);
    QCOMPARE(lunavel::ReadIntSetting(edited, "frmMain", "Height", 700), 800);
    // A stored 2 reads as true.
    QVERIFY(lunavel::ReadBoolSetting(edited, "frmGraph", "ShowPattern", false));
    // The comma value is read back as raw text, not split into a list.
    QCOMPARE(edited.Read("URL", "Home"), std::optional<std::string>("a,b"));
}

void DialogsTest::messageBoxAnswersOnce() {
    // One queued answer: the next box returns it without showing, yet its title, text and icon are
    // still recorded.
    MessageBoxes::setNextAnswer(QMessageBox::No);
    QCOMPARE(MessageBoxes::question(nullptr, QStringLiteral("ルナヴェル"), QStringLiteral("上書きしますか?")),
             QMessageBox::No);
    QCOMPARE(MessageBoxes::lastText(), QStringLiteral("上書きしますか?"));
    QCOMPARE(MessageBoxes::lastTitle(), QStringLiteral("ルナヴェル"));
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Question);

    // The answer is used up: the next box really shows, and is answered here by a click.
    bool shown = false;
    // The timer fires only once an event loop runs, which happens inside the modal box's own loop;
    // the lambda finds that box and clicks Yes.
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text() == QStringLiteral("保存しました");
        box->button(QMessageBox::Yes)->click();
    });
    QCOMPARE(MessageBoxes::information(nullptr, QStringLiteral("ルナヴェル"), QStringLiteral("保存しました"),
                                       QMessageBox::Yes | QMessageBox::No),
             QMessageBox::Yes);
    QVERIFY(shown);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Information);
}

void DialogsTest::fileDialogsPreAnswered() {
    // With a pre-answered open dialog the call returns the queued name, and the caption, start
    // folder and filter are recorded for checking.
    FileDialogs::setNextFileName(QStringLiteral("/tmp/day.lzh"));
    QCOMPARE(FileDialogs::getOpenFileName(nullptr, QStringLiteral("開く"), QStringLiteral("/data"),
                                          QStringLiteral("LZH (*.lzh)")),
             QStringLiteral("/tmp/day.lzh"));
    QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("開く"));
    QCOMPARE(FileDialogs::lastProposed(), QStringLiteral("/data"));
    QCOMPARE(FileDialogs::lastFilter(), QStringLiteral("LZH (*.lzh)"));

    // An empty pre-answer returns an empty string, as a cancelled dialog would.
    FileDialogs::setNextFileName(QString());
    QCOMPARE(FileDialogs::getExistingDirectory(nullptr, QStringLiteral("フォルダ"), QStringLiteral("/data")),
             QString());

    FileDialogs::setNextFileName(QStringLiteral("/tmp/out.kmi"));
    // A queued name that already has a suffix comes back unchanged, even though it differs from
    // the default suffix "txt".
    QCOMPARE(FileDialogs::getSaveFileName(nullptr, QString(), QStringLiteral("a.txt"), QString(),
                                          QStringLiteral("txt")),
             QStringLiteral("/tmp/out.kmi"));

    // Used up: the next call shows the dialog, cancelled here.
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        // The active modal widget must be a QFileDialog object, so the dialog shown here is Qt's
        // own widget dialog.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->windowTitle() == QStringLiteral("保存");
        dialog->reject();
    });
    QCOMPARE(FileDialogs::getSaveFileName(nullptr, QStringLiteral("保存"), QStringLiteral("a.txt"),
                                          QStringLiteral("テキストファイル(*.txt)"), QStringLiteral("txt")),
             QString());
    QVERIFY(shown);
}

void DialogsTest::fileFilterTranslated() {
    // Each case pairs a filter in the "description|patterns" form with the Qt filter expected from
    // it.
    const struct {
        const char* bar;
        const char* qt;
    } cases[] = {
        {"テキストファイル(*.txt)|*.txt", "テキストファイル(*.txt)"},
        {"LZHファイル|*.lzh", "LZHファイル (*.lzh)"},
        {"買い目ファイル (*.kmi)|*.kmi|すべて(*.*)|*.*", "買い目ファイル (*.kmi);;すべて(*.*)"},
        {"HTML|*.htm;*.html", "HTML (*.htm *.html)"},
        {"HTML(*.htm;*.html)|*.htm;*.html", "HTML(*.htm *.html)"},
    };
    // Rules shown by the cases: pairs are joined with ";;", a ';' between patterns becomes a
    // space, and a description that already has parentheses gets no pattern list, while any other
    // description gets " (patterns)".
    for (const auto& c : cases)
        QCOMPARE(FileDialogs::qtFilter(QString::fromUtf8(c.bar)), QString::fromUtf8(c.qt));
}

void DialogsTest::aboutFadeSteps() {
    QList<int> steps{0};
    // The size limit ends the loop if 255 were never reached.
    while (steps.last() != 255 && steps.size() < 100)
        steps << AboutWindow::NextFadeAlpha(steps.last());
    // Expected steps: 0, 20, …, 240 (13 values) and then 255, because 240 + 20 = 260 is held at
    // 255.
    QList<int> expected;
    for (int a = 0; a <= 240; a += 20)
        expected << a;
    expected << 255;
    QCOMPARE(steps, expected);
    // Never past opaque, whatever value the step starts from.
    for (const auto& [from, to] : {std::pair{234, 254}, {235, 255}, {236, 255}, {250, 255}, {255, 255}})
        QCOMPARE(AboutWindow::NextFadeAlpha(from), to);
}

void DialogsTest::aboutPictureAndShape() {
    const QImage picture = AboutWindow::Picture();
    QCOMPARE(picture.size(), QSize(421, 164));
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);       // rounded corner
    QCOMPARE(qAlpha(picture.pixel(210, 82)), 255);  // middle of the plate
    // The region covers the non-transparent pixels of the picture, so the rounded corners fall
    // outside it.
    const QRegion region = AboutWindow::PictureRegion(picture);
    QVERIFY(region.contains(QPoint(210, 82)));
    QVERIFY(region.contains(QPoint(210, 1)));  // the straight top edge
    QVERIFY(!region.contains(QPoint(0, 0)));
    QVERIFY(!region.contains(QPoint(420, 163)));
    QCOMPARE(region.boundingRect(), QRect(0, 0, 421, 164));

    QImage clear(10, 10, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    // A fully transparent image gives an empty region.
    QVERIFY(AboutWindow::PictureRegion(clear).isEmpty());

    AboutWindow about;
    QCOMPARE(about.size(), QSize(421, 164));
    // The window is clipped to the same region as the picture.
    QCOMPARE(about.mask(), region);
    QCOMPARE(about.windowTitle(), QStringLiteral("バージョン情報"));
    QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    QVERIFY2(texts.contains(QStringLiteral("Version 1.03")), qPrintable(texts.join(u'|')));
    // Exactly two labels, one of them the version text.
    QCOMPARE(texts.size(), 2);
}

void DialogsTest::aboutClosesOnClick() {
    QWidget main;
    main.show();
    bool sawModal = false;
    double firstOpacity = -1;
    // Runs inside ShowAbout's modal loop: checks that the window is visible and parented to main,
    // notes its opacity and clicks inside the plate.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        if (!about) return;
        sawModal = about->isVisible() && about->parentWidget() == &main;
        firstOpacity = about->windowOpacity();
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(210, 60));
    });
    // Blocks until the window closes.
    AboutWindow::ShowAbout(&main);
    QVERIFY(sawModal);
    // The window starts below full opacity, so it fades in.
    QVERIFY2(firstOpacity < 1.0, qPrintable(QString::number(firstOpacity)));
    // Afterwards there is either no AboutWindow child left under main or only a hidden one.
    QVERIFY(main.findChildren<AboutWindow*>().isEmpty() || !main.findChild<AboutWindow*>()->isVisible());
}

void DialogsTest::aboutClosesOnEscOrEnter_data() {
    QTest::addColumn<int>("key");
    // Both Esc and Return must close the window.
    QTest::newRow("Esc") << static_cast<int>(Qt::Key_Escape);
    QTest::newRow("Enter") << static_cast<int>(Qt::Key_Return);
}

void DialogsTest::aboutClosesOnEscOrEnter() {
    QFETCH(int, key);
    QWidget main;
    main.show();
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        if (!about) return;
        pressed = true;
        QTest::keyClick(about, static_cast<Qt::Key>(key));
    });
    // Would wait for ever if the key did not close it.
    QTimer guard;
    // Fires once, after 5 s, and closes the window only if the key did not.
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] {
        if (auto* about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget())) about->close();
    });
    guard.start(5000);
    AboutWindow::ShowAbout(&main);
    QVERIFY(pressed);
    // The guard is still running only if the key closed the window before the guard fired.
    QVERIFY(guard.isActive());
}

void DialogsTest::qtTranslationsSpeakJapanese() {
    // Returns true when the Qt translations were loaded into the application.
    QVERIFY(lunavel::gui::LoadQtTranslations(*QCoreApplication::instance()));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    // Only the start of each button text is compared.
    QVERIFY2(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい")),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY2(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("キャンセル")),
             qPrintable(box.button(QMessageBox::Cancel)->text()));
    // The file dialog's own widgets and its question before replacing a file.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != QStringLiteral("Look in:"));
    QVERIFY(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?") !=
            QStringLiteral("%1 already exists.\nDo you want to replace it?"));
    // What Qt's catalogue leaves in English is the program's own Japanese.
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
             QStringLiteral("フォルダ"));
    QCOMPARE(QCoreApplication::translate("QPrintSettingsOutput", "Pages"), QStringLiteral("ページ指定"));
}

void DialogsTest::splashGoesWhenAnotherWindowActivates() {
    // QPointer becomes null when the splash is deleted.
    QPointer<AboutWindow> splash = AboutWindow::ShowSplash();
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    // Unlike ShowAbout, the splash appears fully opaque at once.
    QCOMPARE(splash->windowOpacity(), 1.0);
    QWidget main;
    main.show();
    main.activateWindow();
    // QTRY_VERIFY keeps polling with its default timeout, so the splash must be deleted, not
    // merely hidden, after another window activates.
    QTRY_VERIFY(splash.isNull());
}

void DialogsTest::helpOpensIndex() {
    const QString index = lunavel::gui::HelpIndexPath();
    QVERIFY(!index.isEmpty());
    QVERIFY(index.endsWith(QStringLiteral("docs/index.html")));
    QVERIFY(QFile::exists(index));

    // No browser is asked: the pages show in the program's own window.
    UrlRecorder recorder;
    // Any attempt to open a local file through the desktop is recorded here, and the empty list at
    // the end shows none was made.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    QWidget owner;
    owner.show();
    // Returns the help window, already shown, with the index page loaded.
    lunavel::gui::HelpWindow* help = lunavel::gui::OpenHelp(&owner);
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QCOMPARE(help->Browser()->source(), QUrl::fromLocalFile(index));
    QVERIFY(help->Browser()->toPlainText().contains(QStringLiteral("ルナヴェル")));
    // On the first page there is nothing to go back to.
    QVERIFY(!help->BackButton()->isEnabled());

    // A link to another page stays in the window; back and forward walk the pages.
    emit help->Browser()->anchorClicked(QUrl(QStringLiteral("grid.html")));
    QCOMPARE(help->Browser()->source().fileName(), QStringLiteral("grid.html"));
    // The window names the program once and then the page.
    QCOMPARE(help->windowTitle(), QStringLiteral("ルナヴェル ヘルプ - 出馬表の見かた"));
    QVERIFY(help->BackButton()->isEnabled());
    help->BackButton()->click();
    QCOMPARE(help->Browser()->source(), QUrl::fromLocalFile(index));
    QVERIFY(help->ForwardButton()->isEnabled());
    help->ForwardButton()->click();
    QCOMPARE(help->Browser()->source().fileName(), QStringLiteral("grid.html"));

    // F1 again: the same window, to the front.
    help->hide();
    // Called again while the window is hidden, it returns the same object and shows it.
    QCOMPARE(lunavel::gui::OpenHelp(&owner), help);
    QVERIFY(help->isVisible());
    // The handler is removed before the check so it does not outlive the test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(recorder.urls.isEmpty());
}

void DialogsTest::webAddressesFromSettings() {
    UrlRecorder recorder;
    // Handlers for these five schemes mean no address reaches a real browser or mail program.
    for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");

    lunavel::MemorySettingsStore settings;
    // With nothing stored, these three keys still open addresses of their own, the first three
    // expected below.
    QVERIFY(lunavel::gui::OpenWebAddress(settings, "Support"));
    QVERIFY(lunavel::gui::OpenWebAddress(settings, "Portal"));
    QVERIFY(lunavel::gui::OpenWebAddress(settings, "Home"));
    // A stored URL/Home replaces the built-in address.
    settings.Write("URL", "Home", "http://mirror.example/lunavel/");
    QVERIFY(lunavel::gui::OpenWebAddress(settings, "Home"));
    // Only web addresses open: nothing else reaches the desktop.
    for (const char* stored :
         {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.example", "", "https://"}) {
        // Each stored value is rejected, including an empty one and a scheme with no host; after
        // the loop Support holds the last of them.
        settings.Write("URL", "Support", stored);
        QVERIFY2(!lunavel::gui::OpenWebAddress(settings, "Support"), stored);
    }
    // A key with no stored or built-in address also fails.
    QVERIFY(!lunavel::gui::OpenWebAddress(settings, "Unknown"));

    // A command whose address cannot open says so, with the address to copy.
    settings.Write("URL", "Support", "mailto:a@b.example");
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!lunavel::gui::OpenWebAddressOrSay(nullptr, settings, "Support"));
    // The one queued answer is used, so exactly one message box was shown.
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("開けませんでした")));
    QVERIFY(MessageBoxes::lastText().endsWith(QStringLiteral("mailto:a@b.example")));

    for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    const QList<QUrl> expected{QUrl(QStringLiteral("https://lunavel.example/support/")),
                               QUrl(QStringLiteral("https://lunavel.example/data/")),
                               QUrl(QStringLiteral("https://lunavel.example/")),
                               QUrl(QStringLiteral("http://mirror.example/lunavel/"))};
    // Exactly four addresses reached the handlers, in call order: the three built-in ones and then
    // the stored Home; none of the rejected values did.
    QCOMPARE(recorder.urls, expected);
}

// A hint comes from the widget, or from the model of an item view under the mouse; the program's
// filter shows it.
void DialogsTest::hintsOfWidgetsCellsAndHeaders() {
    // Two rows and two columns: one header and one cell carry hints, while cell (1,1) has text but
    // no hint.
    QTableWidget table(2, 2);
    table.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    table.horizontalHeaderItem(1)->setToolTip(QStringLiteral("見出しのヒント"));
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
    table.item(0, 0)->setToolTip(QStringLiteral("セルのヒント"));
    table.setItem(1, 1, new QTableWidgetItem(QStringLiteral("2")));
    table.show();
    // The table must be laid out and shown before item rectangles and header positions mean
    // anything.
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    const QRect cell = table.visualItemRect(table.item(0, 0));
    const lunavel::gui::Hint ofCell = lunavel::gui::HintAt(table.viewport(), cell.center());
    QCOMPARE(ofCell.text, QStringLiteral("セルのヒント"));
    // The hint belongs to the table, not to the viewport that was hit, and its area is the cell's
    // rectangle.
    QCOMPARE(ofCell.widget.data(), static_cast<QWidget*>(&table));
    QCOMPARE(ofCell.area, cell);
    // A cell without a hint hides what was shown, rather than leaving it to its parent.
    const lunavel::gui::Hint ofPlain =
        lunavel::gui::HintAt(table.viewport(), table.visualItemRect(table.item(1, 1)).center());
    // An empty text with a non-null widget signals that the shown hint should be hidden.
    QVERIFY(ofPlain.text.isEmpty() && ofPlain.widget != nullptr);

    QHeaderView* header = table.horizontalHeader();
    // Three pixels into column B's section, at half the header height.
    const QPoint overB(header->sectionViewportPosition(1) + 3, header->height() / 2);
    const lunavel::gui::Hint ofHeader = lunavel::gui::HintAt(header->viewport(), overB);
    QCOMPARE(ofHeader.text, QStringLiteral("見出しのヒント"));
    QCOMPARE(ofHeader.widget.data(), static_cast<QWidget*>(header));
    // The header hint covers the whole section width.
    QCOMPARE(ofHeader.area.width(), header->sectionSize(1));

    QPushButton button(QStringLiteral("x"));
    button.setToolTip(QStringLiteral("ボタンのヒント"));
    QCOMPARE(lunavel::gui::HintAt(&button, QPoint(1, 1)).text, QStringLiteral("ボタンのヒント"));
    QWidget plain;
    // A widget without a tooltip and not an item view gives a null widget, unlike the hintless
    // cell.
    QVERIFY(lunavel::gui::HintAt(&plain, QPoint(1, 1)).widget == nullptr);

    // Through the filter, the hint over the cell is the one shown.
    lunavel::gui::HintDuration filter;
    // Installed on the whole application, so it sees the help event sent to the viewport.
    qApp->installEventFilter(&filter);
    QHelpEvent help(QEvent::ToolTip, cell.center(), table.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table.viewport(), &help);
    // The filter is removed before the check so it cannot affect later tests.
    qApp->removeEventFilter(&filter);
    QCOMPARE(QToolTip::text(), QStringLiteral("セルのヒント"));
    // Hides the tooltip so it does not stay up into later tests.
    QToolTip::hideText();
}

// Creates the QApplication and runs every test slot; the moc include is needed because both
// Q_OBJECT classes live in this .cpp file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
