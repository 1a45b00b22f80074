#include "gui/MainWindow.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/download/password.h"
#include "core/error.h"
#include "core/export/buy_file.h"
#include "core/export/newsletter.h"
#include "core/session/window_commands.h"
#include "core/settings/placement.h"
#include "core/statsets/stats_sets.h"
#include "core/text/strings.h"
#include "gui/AboutWindow.h"
#include "gui/Artwork.h"
#include "gui/BackgroundWork.h"
#include "gui/BacktestWindow.h"
#include "gui/BetHeaderPanel.h"
#include "gui/BetWindow.h"
#include "gui/DevelopmentMapWindow.h"
#include "gui/Dialogs.h"
#include "gui/Folders.h"
#include "gui/Help.h"
#include "gui/HorseDetailsWindow.h"
#include "gui/ImageButton.h"
#include "gui/Printing.h"
#include "gui/ProgressWindow.h"
#include "gui/RaceGridDelegate.h"
#include "gui/RaceGridModel.h"
#include "gui/RaceGridView.h"
#include "gui/SignInDialog.h"
#include "gui/StatsSetDialog.h"
#include "gui/WindowPlacement.h"

using lunavel::gui::BoxText;
using lunavel::gui::FileDialogs;
using lunavel::gui::ImageButton;
using lunavel::gui::MessageBoxes;

namespace {

const QString kTitle = QStringLiteral("ルナヴェル");
constexpr int kMinWidth = 503;
constexpr int kMaxWidth = 1170;
constexpr int kRolledUpHeight = 100;
// Window height per grid row and for everything around the grid, and the two fitted widths.
constexpr int kFitRowHeight = 41;
constexpr int kFitExtraHeight = 156;
constexpr int kFitWidth2 = 937;
constexpr int kFitWidth3 = 1154;

const QString kOpenTitle = QStringLiteral("「出馬表+競走馬」または「予想オッズ」(MOL)データの選択");
const QString kOpenFilter = QStringLiteral(
    "「出馬表+競走馬」(MOL)データ|*hb*.lzh;*hz*.lzh;*od*.lzh|「予想オッズ」(MOL)データ|j*.lzh;md3_jb*.lzh");
const QString kDownloadNotice = QStringLiteral(
    "【ご注意】\r\n\r\n自動ダウンロード機能は定額パック(Aコース、Bコース、Cコース)に\r\n"
    "対応しておりませんので、定額パックをご契約の方は、ブラウザを\r\n"
    "利用してダウンロードしてください。\r\n\r\n自動ダウンロードを継続しますか？");
const QString kUserOddsText = QStringLiteral("人気手入力モード");
const QString kPendingRanksQuestion = QStringLiteral(
    "人気の入力が終わっていないレースがあります。\r\n入力途中の人気は保存されません。終了しますか？");
const QString kClearRanksQuestion = QStringLiteral("このレースで入力途中の人気を取り消しますか？");
const QString kSaveTitle = QStringLiteral("名前を付けて保存");
const QString kBuyFilter = QStringLiteral("ミルダQXシリーズ 買い目ファイル(*.kmi)|*.kmi");
const QString kIndexFilter = QStringLiteral("外部指数ファイル(*.idx)|*.idx");
const QString kBatchBuyFilter = QStringLiteral("買い目一括ファイル(*.kmi)|*.kmi");
const QString kReplaceQuestion = QStringLiteral("同名のファイルが存在します。上書きしてもよろしいですか？");
const QString kHtmlFolderTitle = QStringLiteral("HTMLの出力先フォルダを選択してください");
const QString kRaceProblemHeading = QStringLiteral("このレースは表示できません。\n\n");
const QString kStartHint = QStringLiteral(
    "<p style=\"font-size:15px; font-weight:bold;\">レースデータが読み込まれていません。</p>"
    "<p>MOLデータ（.lzh）を開くには、Ctrl+O を押すか「開く」ボタンを押してください。"
    "<br>書庫ファイルをこのウインドウにドロップしても読み込めます。</p>"
    "<p>付属のサンプル（2009/06/07 の開催日）で試すこともできます。</p>");

// Message texts keep their CR LF as written; a message box wants LF.
std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// The picture beside the toolbar that opens the product's home page.
class HomeLink : public QWidget {
public:
    HomeLink(std::function<void()> open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
        setObjectName(QStringLiteral("imgLink"));
        setToolTip(QStringLiteral("ルナヴェルのホームページを表示"));
        setCursor(Qt::PointingHandCursor);
        // Takes the room the buttons leave: the whole picture where it fits, else the crescent alone,
        // so the picture is never cut off at the window's edge.
        setMinimumSize(kCrescentWidth, kHeight);
        setMaximumSize(kFullWidth, kHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {kFullWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        if (width() >= kFullWidth) {
            lunavel::gui::PaintHomeLink(painter, size());
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        lunavel::gui::PaintGoldCrescent(painter, QPointF(width() / 2.0 + 2, height() / 2.0));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open_();
    }

private:
    static constexpr int kFullWidth = 112;
    static constexpr int kCrescentWidth = 34;
    static constexpr int kHeight = 42;
    std::function<void()> open_;
};

QLabel* MakeLabel(const QString& name, int pixels, bool bold, const QString& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    // Long titles are cut rather than keeping the window from getting narrow.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

}  // namespace

MainWindow::MainWindow(lunavel::SettingsStore& settings, const QString& developerIni,
                       const std::filesystem::path& dataFolder, QWidget* parent)
    : QMainWindow(parent), settings_(settings), session_(dataFolder) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kTitle);
    session_.SetMessageSink([this](const std::string& message) { messages_.push_back(message); });
    work_ = new lunavel::gui::BackgroundWork(this);
    connect(work_, &lunavel::gui::BackgroundWork::progressChanged, this, [this](int percent) {
        if (walkRunning_) {
            if (progressWindow_ != nullptr) progressWindow_->Gauge()->setValue(percent);
        } else if (importGauge_->maximum() > 0) {
            importGauge_->setValue(percent);
        }
    });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 2, 4, 0);
    column->setSpacing(2);

    auto* toolbar = new QWidget(central);
    toolbar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* toolRow = new QHBoxLayout(toolbar);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(2);
    BuildToolbar(toolbar, toolRow);
    column->addWidget(toolbar);

    titleLabel_ = MakeLabel(QStringLiteral("lblTitle1"), 14, true, QStringLiteral("#1A3F7A"), central);
    column->addWidget(titleLabel_);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    subtitleLabel_ = MakeLabel(QStringLiteral("lblTitle2"), 12, false, QStringLiteral("#000000"), central);
    frontRunnersLabel_ = MakeLabel(QStringLiteral("lblNige"), 12, true, QStringLiteral("#333333"), central);
    frontRunnersLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    titleRow->addWidget(subtitleLabel_, 1);
    titleRow->addWidget(frontRunnersLabel_, 0);
    column->addLayout(titleRow);

    betPanel_ = new lunavel::gui::BetHeaderPanel(central);
    betPanel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(betPanel_);

    prepareNext_ = new QTimer(this);
    prepareNext_->setSingleShot(true);
    prepareNext_->setInterval(0);
    connect(prepareNext_, &QTimer::timeout, this, &MainWindow::PrepareNextRace);
    model_ = new lunavel::gui::RaceGridModel(session_, this);
    grid_ = new lunavel::gui::RaceGridView(*model_, central);
    connect(grid_, &lunavel::gui::RaceGridView::painted, this, [this] {
        if (!prepareAfterPaint_) return;
        prepareAfterPaint_ = false;
        prepareNext_->start();
    });
    grid_->hide();
    column->addWidget(grid_, 1);

    // In the grid's place while the current race cannot be shown: which race and why.
    raceProblem_ = new QLabel(central);
    raceProblem_->setObjectName(QStringLiteral("lblRaceProblem"));
    raceProblem_->setTextFormat(Qt::PlainText);
    raceProblem_->setAlignment(Qt::AlignCenter);
    raceProblem_->setWordWrap(true);
    raceProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    raceProblem_->hide();
    column->addWidget(raceProblem_, 1);

    // Where the grid will be, a first step for a window without a race day.
    startHint_ = new QWidget(central);
    startHint_->setObjectName(QStringLiteral("pnlStart"));
    auto* hintColumn = new QVBoxLayout(startHint_);
    hintColumn->addStretch(1);
    auto* hint = new QLabel(kStartHint, startHint_);
    hint->setObjectName(QStringLiteral("lblStartHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hintColumn->addWidget(hint);
    auto* hintButtons = new QHBoxLayout;
    hintButtons->addStretch(1);
    startOpenButton_ = new QPushButton(QStringLiteral("MOLデータを開く(&O)..."), startHint_);
    startOpenButton_->setObjectName(QStringLiteral("btnStartOpen"));
    startSampleButton_ = new QPushButton(QStringLiteral("サンプルの開催日を開く(&S)"), startHint_);
    startSampleButton_->setObjectName(QStringLiteral("btnStartSample"));
    startSampleButton_->setEnabled(!SampleDayPath().isEmpty());
    hintButtons->addWidget(startOpenButton_);
    hintButtons->addWidget(startSampleButton_);
    hintButtons->addStretch(1);
    hintColumn->addLayout(hintButtons);
    hintColumn->addStretch(2);
    // Shown once the start finds no day to show (LoadStartingDay): hidden until then, its texts are
    // never laid out when the window opens on a race.
    startHint_->hide();
    column->addWidget(startHint_, 1);
    connect(startOpenButton_, &QPushButton::clicked, this, &MainWindow::openArchive);
    connect(startSampleButton_, &QPushButton::clicked, this, [this] {
        const QString sample = SampleDayPath();
        RunWhenIdle([this, sample] { ImportArchive(sample); });
    });
    column->addStretch(0);
    setCentralWidget(central);

    connect(grid_, &lunavel::gui::RaceGridView::headerClicked, this,
            [this](lunavel::GridColumn c) { Run([this, c] { session_.HeaderClick(c); }); });
    connect(&grid_->Delegate(), &lunavel::gui::RaceGridDelegate::anchorClicked, this,
            [this](const QModelIndex& /*index*/, const QString& href) {
                int horse = 0;
                Run([&] { horse = lunavel::AnchorHorseNumber(href.toStdString()); });
                if (horse > 0) emit horseDetailsRequested(horse);
            });
    model_->SetPopularityHandler([this](int row, int rank) {
        // Ranks of a day about to be replaced would be lost with it.
        if (WorkRunning()) {
            Beep();
            return;
        }
        Run([&] { session_.ChoosePopularity(row, rank); });
    });
    connect(grid_, &lunavel::gui::RaceGridView::clearRanksRequested, this, &MainWindow::clearEnteredRanks);

    importGauge_ = new QProgressBar(this);
    importGauge_->setObjectName(QStringLiteral("gauData"));
    importGauge_->setRange(0, 100);
    importGauge_->setValue(0);
    importGauge_->setTextVisible(false);
    importGauge_->setFixedSize(160, 14);
    // An idle gauge says nothing: it shows only while an archive is read.
    importGauge_->hide();
    importCancel_ = new QPushButton(QStringLiteral("中止"), this);
    importCancel_->setObjectName(QStringLiteral("btnImportCancel"));
    importCancel_->setToolTip(QStringLiteral("読み込みを中止"));
    importCancel_->hide();
    connect(importCancel_, &QPushButton::clicked, work_, &lunavel::gui::BackgroundWork::Cancel);
    userOddsStatus_ = new QLabel(this);
    userOddsStatus_->setObjectName(QStringLiteral("staUserOdds"));
    userOddsStatus_->setMinimumWidth(140);
    statusBar()->addWidget(importGauge_);
    statusBar()->addWidget(importCancel_);
    statusBar()->addWidget(userOddsStatus_, 1);
    statsStatus_ = new QLabel(this);
    statsStatus_->setObjectName(QStringLiteral("staStats"));
    statsStatus_->setToolTip(QStringLiteral("表示中のレースの得点に使ったコースの統計"));
    statusBar()->addPermanentWidget(statsStatus_);

    BuildMenus();

    connect(grid_, &lunavel::gui::RaceGridView::horseActivated, this, &MainWindow::horseDetailsRequested);
    connect(this, &MainWindow::horseDetailsRequested, this,
            [this](int horse) { Run([this, horse] { DetailsWindow()->OpenHorseDetails(horse, true); }); });

    RestoreSettings(developerIni);
    // No day yet: the commands that need one start disabled.
    UpdateCommands();
}

MainWindow::~MainWindow() {
    // The worker reads the session and this window's members: it ends before they do.
    work_->CancelAndWait();
    session_.SetMessageSink({});
    // The progress window has no parent: it shows while this one is hidden.
    delete progressWindow_;
}

void MainWindow::BuildToolbar(QWidget* parent, QHBoxLayout* row) {
    struct Button {
        ImageButton::Glyph glyph;
        const char* caption;
        const char* hint;
        void (MainWindow::*handler)();
    };
    const std::array<Button, 10> buttons{{
        {ImageButton::Glyph::Download, "ダウンロード", "MOLデータをダウンロードして読み込む (Ctrl+D)",
         &MainWindow::startDownload},
        {ImageButton::Glyph::Open, "開く", "既存のMOLデータを読み込む （Ctrl+O)", &MainWindow::openArchive},
        {ImageButton::Glyph::RaceList, "レース選択", "レースの選択 (Ctrl+S)", &MainWindow::showRaceList},
        {ImageButton::Glyph::Previous, "前へ", "前のレース (Ctrl+B)", &MainWindow::showPreviousRace},
        {ImageButton::Glyph::Next, "次へ", "次のレース (Ctrl+N)", &MainWindow::showNextRace},
        {ImageButton::Glyph::Map, "展開マップ", "展開マップを表示 (Ctrl+M)", &MainWindow::showDevelopmentMap},
        {ImageButton::Glyph::Pen, "人気入力", "人気手入力モードの切り替え (Ctrl+R)",
         &MainWindow::toggleManualPopularity},
        {ImageButton::Glyph::Output, "出力", "出力...", &MainWindow::showOutputMenu},
        {ImageButton::Glyph::Tools, "ツール", "ツール...", &MainWindow::showToolsMenu},
        {ImageButton::Glyph::Help, "ヘルプ", "ヘルプ...", &MainWindow::showHelpMenu},
    }};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new ImageButton(buttons[i].glyph, QString::fromUtf8(buttons[i].caption), parent);
        button->setObjectName(QStringLiteral("ImgBtn%1").arg(i));
        button->setToolTip(QString::fromUtf8(buttons[i].hint));
        button->setFixedSize(button->sizeHint());
        // The race list's button opens it under the button; Ctrl+S opens it at the cursor.
        if (i == 2) {
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { OpenRaceList(button->mapToGlobal(QPoint(0, button->height()))); });
        } else {
            connect(button, &QAbstractButton::clicked, this, buttons[i].handler);
        }
        row->addWidget(button);
        toolButtons_[i] = button;
    }
    row->addStretch(1);
    row->addWidget(
        new HomeLink([this] { lunavel::gui::OpenWebAddressOrSay(this, settings_, "Home"); }, parent));
}

namespace {

// The toolbar popup a command sits in (besides the main menu, whose items are the window's keys).
enum class Popup { None, Output, Tools, Help, HomePages };

// One command of the main window, declared once for the main menu and its toolbar popup.
struct Command {
    const char* menuName;   // main-menu item; nullptr when the command is only in a popup
    const char* popupName;  // popup item; nullptr when only in the main menu
    Popup popup;
    const char* caption;
    QKeyCombination key;  // Qt::Key_unknown: no shortcut
    void (MainWindow::*handler)();
    bool developerOnly;  // hidden in the main menu; in the popup only in developer mode
};

// What a command needs. Those that replace the day, move to another race of it, change its ranks
// or walk it may not start while the worker replaces or walks the day; those about the shown race
// or the whole day wait for one.
lunavel::CommandNeeds NeedsOf(const char* name) {
    // The backtest brings the results database up to date from the library, which an import changes.
    static const std::array<std::string_view, 18> stopsDuringWork{
        "D2",        "D1",          "S1",          "P1",      "N5",
        "N10",       "QXG1",        "popQX",       "QX4I1",   "popGaibuShisu",
        "ZentrixK1", "popZentrix",  "mnuHtml",     "popHtml", "mnuDays",
        "popDays",   "popBacktest", "popStatsSets"};
    // Moving on needs a day only: a race that cannot be shown is current all the same.
    static const std::array<std::string_view, 9> needDay{
        "S1", "P1", "N5", "QX4I1", "popGaibuShisu", "ZentrixK1", "popZentrix", "mnuHtml", "popHtml"};
    static const std::array<std::string_view, 7> needRace{"mnuMap", "P2", "popPrint", "QXG1",
                                                          "popQX",  "S2", "popKaime"};
    const auto in = [name](const auto& names) {
        return name != nullptr &&
               std::find(names.begin(), names.end(), std::string_view(name)) != names.end();
    };
    return {in(stopsDuringWork), in(needDay), in(needRace)};
}

const std::array<Command, 21>& Commands() {
    constexpr QKeyCombination none(Qt::Key_unknown);
    static const std::array<Command, 21> commands{{
        {"D2", nullptr, Popup::None, "MOLデータをダウンロードして読み込む(&D)...", Qt::CTRL | Qt::Key_D,
         &MainWindow::startDownload, false},
        {"D1", nullptr, Popup::None, "既存のMOLデータを読み込む(&O)...", Qt::CTRL | Qt::Key_O,
         &MainWindow::openArchive, false},
        {"S1", nullptr, Popup::None, "予想レースの選択(&S)...", Qt::CTRL | Qt::Key_S,
         &MainWindow::showRaceList, false},
        {"P1", nullptr, Popup::None, "前のレース(&B)", Qt::CTRL | Qt::Key_B, &MainWindow::showPreviousRace,
         false},
        {"N5", nullptr, Popup::None, "次のレース(&N)", Qt::CTRL | Qt::Key_N, &MainWindow::showNextRace,
         false},
        {"mnuMap", nullptr, Popup::None, "展開マップを表示", Qt::CTRL | Qt::Key_M,
         &MainWindow::showDevelopmentMap, false},
        {"N10", nullptr, Popup::None, "人気手入力モード切替", Qt::CTRL | Qt::Key_R,
         &MainWindow::toggleManualPopularity, false},
        {"P2", "popPrint", Popup::Output, "印刷(&P)", Qt::CTRL | Qt::Key_P, &MainWindow::printRace, false},
        {"QXG1", "popQX", Popup::Output, "ミルダQXシリーズ用買い目ファイルを出力(&G)...",
         Qt::CTRL | Qt::Key_G, &MainWindow::exportBuyFile, false},
        {"QX4I1", "popGaibuShisu", Popup::Output, "ミルダQX4用外部指数ファイルを出力(&I)...",
         Qt::CTRL | Qt::Key_I, &MainWindow::exportIndexFile, false},
        {"mnuHtml", "popHtml", Popup::Output, "メルマガ用HTMLを出力(&H)...", Qt::CTRL | Qt::Key_H,
         &MainWindow::exportNewsletter, false},
        {"ZentrixK1", "popZentrix", Popup::Output, "(開発者用)Zentrix!用買い目一括ファイル(&K)...",
         Qt::CTRL | Qt::Key_K, &MainWindow::exportBatchBuyFile, true},
        {"O1", "popOption", Popup::Tools, "オプション(&O)...", Qt::CTRL | Qt::Key_T, &MainWindow::showOptions,
         false},
        {"S2", "popKaime", Popup::Tools, "買い目の詳細ウインドウを表示(&S)", Qt::CTRL | Qt::Key_W,
         &MainWindow::showBetWindow, false},
        {"mnuDays", "popDays", Popup::Tools, "開催日一覧(&L)...", Qt::CTRL | Qt::Key_L,
         &MainWindow::showDayLibrary, false},
        {nullptr, "popBacktest", Popup::Tools, "成績検証(&V)...", none, &MainWindow::showBacktest, false},
        {nullptr, "popStatsSets", Popup::Tools, "統計セット(&T)...", none, &MainWindow::showStatsSets, false},
        {"mnuHelp", "popHelp", Popup::Help, "ヘルプを表示(&H)", Qt::Key_F1, &MainWindow::showHelp, false},
        {nullptr, "popURL1", Popup::HomePages, "ソフトの購入・サポート(&S)", none,
         &MainWindow::openSupportPage, false},
        {nullptr, "popURL2", Popup::HomePages, "ミルダOnLine(&K)", none, &MainWindow::openPortalPage, false},
        {nullptr, "popVersion", Popup::Help, "バージョン情報(&A)...", none, &MainWindow::showAbout, false},
    }};
    return commands;
}

}  // namespace

QAction* MainWindow::AddCommand(const char* name, const char* caption, QKeyCombination key,
                                void (MainWindow::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    if (key.key() != Qt::Key_unknown) action->setShortcut(QKeySequence(key));
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    return action;
}

void MainWindow::BuildMenus() {
    outputMenu_ = new QMenu(this);
    outputMenu_->setObjectName(QStringLiteral("popOutput"));
    toolsMenu_ = new QMenu(this);
    toolsMenu_->setObjectName(QStringLiteral("popTools"));
    helpMenu_ = new QMenu(this);
    helpMenu_->setObjectName(QStringLiteral("pop3"));
    QMenu* homePages = nullptr;
    const auto menuOf = [&](Popup popup) -> QMenu* {
        switch (popup) {
            case Popup::Output:
                return outputMenu_;
            case Popup::Tools:
                return toolsMenu_;
            case Popup::Help:
                return helpMenu_;
            case Popup::HomePages:
                if (homePages == nullptr) {
                    homePages = helpMenu_->addMenu(QStringLiteral("ホームページ(&W)..."));
                    homePages->setObjectName(QStringLiteral("popURL"));
                }
                return homePages;
            case Popup::None:
                break;
        }
        return nullptr;
    };

    for (const Command& command : Commands()) {
        if (command.menuName != nullptr) {
            // The main menu is never shown as a bar: its items are the window's keyboard shortcuts.
            QAction* item = AddCommand(command.menuName, command.caption, command.key, command.handler);
            addAction(item);
            commandActions_.push_back({item, NeedsOf(command.menuName)});
            if (command.developerOnly) {
                // A hidden action's shortcut would not fire: the key is a shortcut of its own, in every
                // mode. Whether the command runs is the handler's business.
                item->setVisible(false);
                item->setShortcut({});
                auto* shortcut = new QShortcut(QKeySequence(command.key), this);
                connect(shortcut, &QShortcut::activated, this, command.handler);
                commandShortcuts_.push_back({shortcut, NeedsOf(command.menuName)});
            }
        }
        QMenu* menu = menuOf(command.popup);
        if (command.popupName == nullptr || menu == nullptr) continue;
        if (command.developerOnly && developerItems_.empty()) {
            QAction* bar = menu->addSeparator();
            bar->setObjectName(QStringLiteral("popBar1"));
            developerItems_.push_back(bar);
        }
        // The popups show the shortcuts of their main-menu twins; the keys themselves belong to the
        // window.
        QAction* item = AddCommand(command.popupName, command.caption, command.key, command.handler);
        item->setShortcutContext(Qt::WidgetShortcut);
        menu->addAction(item);
        commandActions_.push_back({item, NeedsOf(command.popupName)});
        if (command.developerOnly) developerItems_.push_back(item);
    }
    for (QAction* developerOnly : developerItems_)
        developerOnly->setVisible(false);

    raceListMenu_ = new QMenu(this);
    raceListMenu_->setObjectName(QStringLiteral("popMenu"));
    connect(raceListMenu_, &QMenu::aboutToShow, this, &MainWindow::TagRaceListEntries);
    connect(raceListMenu_, &QMenu::triggered, this, [this](QAction* action) {
        const QVariant race = action->data();
        if (race.isValid()) ShowRace(race.toInt());
        // A click on the shown race must not take its mark away.
        RebuildRaceList();
    });
}

void MainWindow::RestoreSettings(const QString& developerIni) {
    // The developer switch beside the executable; a missing file or key means off.
    const QSettings ini(developerIni, QSettings::IniFormat);
    const QString developer = ini.value(QStringLiteral("Option/DeveloperMode")).toString();
    developerMode_ = lunavel::ParseDecimalInt(developer.toStdString()).value_or(0) != 0;
    if (developerMode_) {
        for (QAction* developerOnly : developerItems_)
            developerOnly->setVisible(true);
    }

    setAcceptDrops(true);
    // The window's size follows the stored values and the grid, not the layout's wishes.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // Only the width a user drags to is limited (resizeEvent): a maximised window fills the screen.
    setMinimumWidth(kMinWidth);

    int height = lunavel::ReadIntSetting(settings_, "frmMain", "Height");
    normalHeight_ = lunavel::ReadIntSetting(settings_, "frmMain", "Height2");
    if (height < kRolledUpHeight) height = normalHeight_;
    resize(std::clamp(lunavel::ReadIntSetting(settings_, "frmMain", "Width"), kMinWidth, kMaxWidth), height);
    lunavel::gui::PlaceWindow(*this, settings_, "frmMain");
    SetShow3Sou(lunavel::ReadBoolSetting(settings_, "frmMain", "Show3Sou"));
    autoResize_ = lunavel::ReadBoolSetting(settings_, "frmMain", "AutoResize");
    session_.SetUserOddsMode(lunavel::ReadBoolSetting(settings_, "frmMain", "UserOddsMode"));
    if (const auto key = lunavel::StoredSortKey(lunavel::ReadIntSetting(settings_, "frmMain", "SortKey")))
        session_.SetSortKey(*key);
    LoadProxy();
    ApplyStatsSource(lunavel::ReadTextSetting(settings_, "Statistics", "Source"));
}

namespace {

// The proxy password shares the sign-in password's keeping, in a keyring entry of its own.
lunavel::Keyring& ProxyKeyring() {
    static lunavel::SecretServiceKeyring keyring("proxy");
    return keyring;
}

}  // namespace

void MainWindow::LoadProxy() {
    proxy_.proxyAddress = QString::fromStdString(lunavel::ReadTextSetting(settings_, "Proxy", "Address"));
    proxy_.proxyPort = std::clamp(lunavel::ReadIntSetting(settings_, "Proxy", "Port"), 0, 65535);
    proxy_.proxyUserID = QString::fromStdString(lunavel::ReadTextSetting(settings_, "Proxy", "UserID"));
    try {
        proxy_.proxyPassword = QString::fromStdString(lunavel::LoadSecret(
            settings_, &ProxyKeyring(), session_.DataFolder(), lunavel::kProxyPasswordSetting));
    } catch (const std::exception&) {
        // An unreadable password is typed again in the options; the rest of the settings stand.
        proxy_.proxyPassword.clear();
    }
}

void MainWindow::SaveProxy() {
    lunavel::WriteTextSetting(settings_, "Proxy", "Address", proxy_.proxyAddress.toStdString());
    lunavel::WriteIntSetting(settings_, "Proxy", "Port", proxy_.proxyPort);
    lunavel::WriteTextSetting(settings_, "Proxy", "UserID", proxy_.proxyUserID.toStdString());
    lunavel::SaveSecret(settings_, &ProxyKeyring(), session_.DataFolder(), lunavel::kProxyPasswordSetting,
                        proxy_.proxyPassword.toStdString());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    LoadStartingDay();
    // A stored statistics source that fell back is told even when no day was loaded.
    TellMessages();
}

void MainWindow::LoadStartingDay() {
    ApplyUserOddsMode();
    // The day imported last comes back at every start; without its files the window stays empty.
    // An archive on the command line then replaces it once the worker has read it.
    const std::filesystem::path folder = session_.DataFolder();
    std::error_code ec;  // a looping link or a folder without access counts as no day, never throws
    if (std::filesystem::exists(folder / "mol_den1.md2", ec) &&
        std::filesystem::exists(folder / "mol_uma.md2", ec)) {
        Run([this] {
            if (!session_.LoadRaceDay()) return;
            // The race shown at the end of the last run, when it belongs to this day.
            const int last = lunavel::FindRememberedRace(
                session_.Day, lunavel::ReadTextSetting(settings_, "frmMain", "LastRace"));
            session_.ShowRace(std::max(last, 0));
            PresentRace();
        });
        RestoreLastView();
    }
    if (!commandLineArchive_.isEmpty()) ImportArchive(commandLineArchive_);
    // The keys start where the work is: the grid, or the hint's open button; a race that cannot be
    // shown leaves them with the window, for moving on.
    if (grid_->isVisibleTo(this)) {
        grid_->setFocus();
    } else if (session_.CurrentRace() < 0) {
        startHint_->show();
        startOpenButton_->setFocus();
    }
}

void MainWindow::RestoreLastView() {
    if (!session_.RaceShown()) return;
    if (lunavel::ReadBoolSetting(settings_, "frmMain", "ShowDetail"))
        Run([this] { DetailsWindow()->OpenHorseDetails(1, true); });
    if (lunavel::ReadBoolSetting(settings_, "frmMain", "ShowKaime")) showBetWindow();
    if (lunavel::ReadBoolSetting(settings_, "frmMain", "ShowMap")) showDevelopmentMap();
    // The main window keeps the keys.
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ranks of a race not yet complete are kept only in memory: they go with the program.
    if (session_.RanksPending() &&
        MessageBoxes::question(this, kTitle, kPendingRanksQuestion, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // An import stops before it commits, a walk before its next race; either ends before the
    // program does, so nothing is left half written.
    work_->CancelAndWait();
    ShowDayGauge(false, false);
    if (walkRunning_) {
        // Not EndWalk: that would bring this window back as it closes.
        walkRunning_ = false;
        if (progressWindow_ != nullptr) progressWindow_->hide();
        batchHidden_.clear();
    }
    const QPoint corner = lunavel::gui::CornerToStore(*this);
    lunavel::WriteIntSetting(settings_, "frmMain", "Top", corner.y());
    lunavel::WriteIntSetting(settings_, "frmMain", "Left", corner.x());
    lunavel::WriteIntSetting(settings_, "frmMain", "Height", height());
    lunavel::WriteIntSetting(settings_, "frmMain", "Height2", normalHeight_);
    lunavel::WriteIntSetting(settings_, "frmMain", "Width", width());
    lunavel::WriteBoolSetting(settings_, "frmMain", "AutoResize", autoResize_);
    lunavel::WriteBoolSetting(settings_, "frmMain", "Show3Sou", show3Sou_);
    lunavel::WriteBoolSetting(settings_, "frmMain", "UserOddsMode", session_.UserOddsMode());
    lunavel::WriteTextSetting(settings_, "frmMain", "LastRace",
                              lunavel::RememberedRaceName(session_.Day, session_.CurrentRace()));
    lunavel::WriteIntSetting(settings_, "frmMain", "SortKey", static_cast<int>(session_.SortKey()));
    lunavel::WriteBoolSetting(settings_, "frmMain", "ShowMap",
                              mapWindow_ != nullptr && mapWindow_->isVisible());
    lunavel::WriteBoolSetting(settings_, "frmMain", "ShowKaime", betWindowShown_);
    lunavel::WriteBoolSetting(settings_, "frmMain", "ShowDetail", detailsShown_);
    // Their places are stored even when they never opened (the window is built here then).
    DetailsWindow()->SaveGeometryTo(settings_);
    detailsWindow_->hide();
    BetDetailsWindow()->SaveGeometryTo(settings_);
    betWindow_->hide();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    // Dragged wider than the grid can use: back to the widest. A maximised window is not dragged.
    if ((windowState() & large) == 0 && width() > kMaxWidth) {
        resize(kMaxWidth, height());
        return;
    }
    // The height to come back to when the window was closed while minimised.
    if (!isMinimized() && !isMaximized() && !isFullScreen()) normalHeight_ = height();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || centralWidget() == nullptr) return;
    // A maximised window shows the grid in the middle of the screen rather than at its left edge.
    const bool large = isMaximized() || isFullScreen();
    centralWidget()->layout()->setAlignment(grid_, large ? Qt::AlignHCenter : Qt::Alignment());
    grid_->setMaximumWidth(large ? (show3Sou_ ? kFitWidth3 : kFitWidth2) : QWIDGETSIZE_MAX);
    // Restored from maximised where the window manager kept the screen's width.
    if (windowState() == Qt::WindowNoState && width() > kMaxWidth) resize(kMaxWidth, height());
}

namespace {

// The path a drag or drop offers as an archive: its first file when that ends in exactly ".lzh".
QString DroppedArchive(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
    // Only the first file counts, and only with the exact lower-case extension.
    const QString path = urls.first().toLocalFile();
    return QFileInfo(path).suffix() == QLatin1String("lzh") ? path : QString();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Refused at the door, so the cursor tells the user before the drop.
    if (DroppedArchive(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = DroppedArchive(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    RunWhenIdle([this, path] { ImportArchive(path); });
}

void MainWindow::Run(const std::function<void()>& handler) {
    // A hand-over, drop or open that comes in while this runs (a message box, an import's events)
    // waits in the queue; loading another day now would pull the race from under the handler.
    ++busy_;
    try {
        handler();
    } catch (const std::exception& error) {
        // ConversionError, IoError, InputError and anything else the core throws: the handler ends
        // here, the user reads why, and the window goes on with what the session holds.
        RefreshView();
        TellMessages();
        MessageBoxes::critical(this, kTitle, BoxText(error.what()));
        --busy_;
        RunQueued();
        return;
    }
    RefreshView();
    TellMessages();
    --busy_;
    RunQueued();
}

void MainWindow::RunWhenIdle(std::function<void()> command) {
    if (!Busy()) {
        command();
        return;
    }
    queued_.push_back(std::move(command));
}

void MainWindow::RunQueued() {
    if (Busy() || queued_.empty()) return;
    // From the event loop, after the handler that ended has returned all the way.
    QTimer::singleShot(0, this, [this] {
        if (Busy() || queued_.empty()) return;
        std::function<void()> next = std::move(queued_.front());
        queued_.pop_front();
        next();
        RunQueued();
    });
}

void MainWindow::RefreshView() {
    const bool shown = session_.RaceShown();
    const lunavel::RaceAnalysis* race = shown ? &session_.Shown() : nullptr;
    // A current race that cannot be shown still has its titles.
    const int current = session_.CurrentRace();
    const lunavel::RaceHeader* header = race != nullptr ? &race->header : nullptr;
    if (header == nullptr && current >= 0 && current < session_.Day.RaceCount)
        header = &session_.Day.Races[static_cast<std::size_t>(current)];
    const bool unshown = !shown && header != nullptr;
    titleLabel_->setText(header != nullptr ? QString::fromStdString(header->RaceTitle1) : QString());
    subtitleLabel_->setText(header != nullptr ? QString::fromStdString(header->RaceTitle2) : QString());
    frontRunnersLabel_->setText(race != nullptr ? QString::fromStdString(lunavel::NigeText(race->nigeCount))
                                                : QString());
    betPanel_->Show(race != nullptr ? race->panel : lunavel::BetPanel{});
    {
        // A thin set is named so, and its warning joins the status's tooltip.
        const QString tip = QStringLiteral("表示中のレースの得点に使ったコースの統計");
        std::string origin, thin;
        if (race != nullptr) {
            origin = lunavel::StatsOriginText(session_.DataFolder(), race->statsFolder, race->statsLoaded);
            thin = lunavel::StatsOriginWarning(session_.DataFolder(), race->statsFolder, race->statsLoaded);
        }
        statsStatus_->setText(QString::fromStdString(origin + (thin.empty() ? "" : "（薄いセット）")));
        statsStatus_->setToolTip(thin.empty() ? tip
                                              : tip + QStringLiteral("\n") + QString::fromStdString(thin));
    }
    model_->Refresh();
    const lunavel::SortKeyInfo& sort = lunavel::SortKeyColumns(session_.SortKey());
    grid_->SetSortIndicator(sort.gridColumn, sort.ascending);
    grid_->setVisible(shown);
    raceProblem_->setText(unshown ? kRaceProblemHeading + BoxText(session_.CurrentRaceProblem()) : QString());
    raceProblem_->setVisible(unshown);
    startHint_->setVisible(!shown && !unshown);
    RebuildRaceList();
    ApplyUserOddsMode();
    UpdateTitle();
    UpdateCommands();
    if (betWindowShown_ && race != nullptr) {
        BetDetailsWindow()->SetBetText(
            QString::fromStdString(race->header.RaceLabel),
            QString::fromStdString(lunavel::BetText(race->tickets, race->raceNumber)));
    }
    if (unshown) {
        // Nothing of the race shown before stays in the other windows under this one's name.
        if (betWindowShown_)
            BetDetailsWindow()->SetBetText(QString::fromStdString(header->RaceLabel), QString());
        if (detailsShown_) DetailsWindow()->OpenHorseDetails(1, false);
        if (mapWindow_ != nullptr) mapWindow_->RebuildMap();
    }
}

void MainWindow::PresentRace() {
    grid_->setUpdatesEnabled(false);
    model_->BeginReset();
    model_->EndReset();
    grid_->setUpdatesEnabled(true);
    FitWindowToGrid();
    if (detailsShown_) DetailsWindow()->OpenHorseDetails(1, false);
    if (mapWindow_ != nullptr) mapWindow_->RebuildMap();
    prepareAfterPaint_ = prepareNextRace_;
}

void MainWindow::SetPrepareNextRace(bool on) {
    prepareNextRace_ = on;
    prepareAfterPaint_ = prepareAfterPaint_ && on;
    if (!on) prepareNext_->stop();
}

void MainWindow::PrepareNextRace() {
    const int next = session_.ShownRace() + 1;
    if (next <= 0 || next >= session_.Day.RaceCount || Busy()) return;
    std::vector<lunavel::CardCells> rows;
    try {
        rows = session_.CellsOfRace(next);
    } catch (const std::exception&) {
        // Nothing is prepared; showing the race tells what is wrong with it.
        return;
    }
    grid_->PrepareCells(rows);
    emit nextRacePrepared();
}

void MainWindow::TellMessages() {
    // A box may start another handler that adds messages of its own: take these first.
    std::vector<std::string> messages;
    messages.swap(messages_);
    for (const std::string& message : messages)
        MessageBoxes::warning(this, kTitle, BoxText(message));
}

void MainWindow::UpdateTitle() {
    const int r = session_.CurrentRace();
    if (r < 0 || r >= session_.Day.RaceCount) {
        setWindowTitle(kTitle);
        return;
    }
    const lunavel::RaceHeader& race = session_.Day.Races[static_cast<std::size_t>(r)];
    const int number = lunavel::ParseDecimalInt(race.RaceNumber).value_or(r + 1);
    setWindowTitle(
        QStringLiteral("%1 - %2 %3%4R")
            .arg(kTitle, QString::fromStdString(race.RaceDate), QString::fromStdString(race.RaceCourse))
            .arg(number));
}

void MainWindow::RebuildRaceList() {
    const int count = session_.Day.RaceCount;
    QStringList captions;
    for (int r = 0; r < count; ++r) {
        QString caption =
            QString::fromStdString(session_.Day.Races[static_cast<std::size_t>(r)].RaceMenuCaption);
        // "&" in a race name is text, not an accelerator.
        captions << caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    const QList<QAction*> entries = raceListMenu_->actions();
    bool same = entries.size() == captions.size();
    for (qsizetype r = 0; same && r < captions.size(); ++r)
        same = entries[r]->text() == captions[r];
    if (!same) {
        raceListMenu_->clear();
        for (const QString& caption : captions)
            raceListMenu_->addAction(caption)->setCheckable(true);
    }
    // The current race carries the list's mark.
    const QList<QAction*> items = raceListMenu_->actions();
    for (qsizetype r = 0; r < items.size(); ++r)
        items[r]->setChecked(r == session_.CurrentRace());
}

void MainWindow::TagRaceListEntries() {
    // Each entry's position is its race index; the entries get their races as the list opens.
    const QList<QAction*> entries = raceListMenu_->actions();
    for (int k = 0; k < entries.size(); ++k)
        entries[k]->setData(k);
}

void MainWindow::ApplyUserOddsMode() {
    toolButtons_[6]->SetLatched(session_.UserOddsMode());
    QString status = session_.UserOddsMode() ? kUserOddsText : QString();
    // While a race still lacks ranks, the count left; its marks and bets wait for the last one.
    if (const int left = session_.RanksToEnter(); left > 0) status += QStringLiteral("　残り%1頭").arg(left);
    userOddsStatus_->setText(status);
}

void MainWindow::clearEnteredRanks() {
    if (WorkRunning() || !session_.EnteringRanks()) return;
    if (MessageBoxes::question(this, kTitle, kClearRanksQuestion, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes)
        return;
    Run([this] { session_.ClearEnteredRanks(); });
}

void MainWindow::Beep() {
    QApplication::beep();
    emit beeped();
}

void MainWindow::ShowRace(int r) {
    // The worker replaces or walks the day: its races stay as they are meanwhile.
    if (WorkRunning()) {
        Beep();
        return;
    }
    Run([this, r] {
        session_.ShowRace(r);
        PresentRace();
    });
}

namespace {

// An import's or an opening's day, read on the worker and made current on the window's thread.
struct DayWork {
    lunavel::RaceDay day;
    lunavel::ImportResult result;
};

}  // namespace

void MainWindow::ImportArchive(const QString& path, bool downloaded) {
    // One day is replaced at a time: a second archive waits for the running work.
    if (Busy()) {
        RunWhenIdle([this, path, downloaded] { ImportArchive(path, downloaded); });
        return;
    }
    emit importStarted(path);
    ShowDayGauge(true, true);
    // The worker reads into a copy: the shown day stays whole until the import has ended.
    auto work = std::make_shared<DayWork>();
    work->day = session_.Day;
    const std::filesystem::path archive = LocalPath(path);
    work_->Start(
        [this, work, archive] {
            lunavel::ImportProgress progress([this](int percent) { work_->Progress(percent); });
            progress.cancelled = [this] { return work_->Cancelled(); };
            work->result = session_.ImportDay(archive, work->day, progress);
        },
        [this, work, path, downloaded](std::exception_ptr error) {
            // Back to empty and out of sight however the import ended.
            ShowDayGauge(false, false);
            Run([&] {
                if (error) std::rethrow_exception(error);
                session_.AdoptImport(work->result, std::move(work->day));
                if (work->result.loaded) {
                    PresentRace();
                    ShowConfirmation(
                        lunavel::ImportedMessage(QDir::toNativeSeparators(path).toStdString(), downloaded));
                }
                if (!work->result.message.empty())
                    MessageBoxes::warning(this, kTitle, BoxText(work->result.message));
            });
            emit importFinished(path);
        });
}

void MainWindow::OpenStoredDay(const std::string& key, DayLibraryDialog::Opened opened) {
    // The library window is modal and nothing else starts work meanwhile; should anything have,
    // the opening is refused rather than waiting behind the window that waits for it.
    if (WorkRunning()) {
        Beep();
        if (opened) opened(false);
        return;
    }
    ShowDayGauge(true, false);
    auto work = std::make_shared<DayWork>();
    work->day = session_.Day;
    work_->Start(
        [this, work, key] {
            // Its files are copied in one step: a cancel is heard before it starts.
            work_->Progress(0);
            if (work_->Cancelled()) return;
            session_.OpenStoredDay(key, work->day);
            work->result.loaded = true;
        },
        [this, work, opened](std::exception_ptr error) {
            ShowDayGauge(false, false);
            bool current = false;
            Run([&] {
                if (error) std::rethrow_exception(error);
                if (!work->result.loaded) return;
                session_.AdoptDay(std::move(work->day));
                // The day is current now, even when its first race cannot be shown.
                current = true;
                session_.ShowRace(0);
                PresentRace();
            });
            if (opened) opened(current);
        });
}

void MainWindow::ShowDayGauge(bool shown, bool counted) {
    importGauge_->setRange(0, counted ? 100 : 0);
    importGauge_->setValue(0);
    importGauge_->setVisible(shown);
    importCancel_->setVisible(shown);
    EnableWorkCommands(!shown);
}

void MainWindow::EnableWorkCommands(bool enabled) {
    workHolds_ = !enabled;
    UpdateCommands();
}

void MainWindow::UpdateCommands() {
    const lunavel::CommandState state{workHolds_, session_.Day.RaceCount > 0, session_.RaceShown()};
    for (const auto& [action, needs] : commandActions_)
        action->setEnabled(lunavel::CommandEnabled(needs, state));
    for (const auto& [shortcut, needs] : commandShortcuts_)
        shortcut->setEnabled(lunavel::CommandEnabled(needs, state));
    // The toolbar's buttons need what their main-menu twins need.
    static constexpr std::array<const char*, 7> twins{"D2", "D1", "S1", "P1", "N5", "mnuMap", "N10"};
    for (std::size_t b = 0; b < twins.size(); ++b)
        toolButtons_[b]->setEnabled(lunavel::CommandEnabled(NeedsOf(twins[b]), state));
    startOpenButton_->setEnabled(!workHolds_);
    startSampleButton_->setEnabled(!workHolds_ && !SampleDayPath().isEmpty());
}

void MainWindow::ShowConfirmation(const std::string& text) {
    statusBar()->showMessage(QString::fromStdString(text), lunavel::kConfirmationMilliseconds);
}

bool MainWindow::WorkRunning() const {
    return work_->Running();
}

bool MainWindow::Busy() const {
    return busy_ > 0 || walkRunning_ || WorkRunning();
}

QString MainWindow::SampleDayPath() {
    for (const char* path : {LUNAVEL_SAMPLE_DAY, LUNAVEL_INSTALL_SAMPLE_DAY}) {
        const QString archive = QString::fromUtf8(path);
        if (QFileInfo(archive).isFile()) return archive;
    }
    return {};
}

void MainWindow::ActivateFromOtherInstance(const QString& archive) {
    // A batch export is walking the day with the main window hidden: bringing it back now would
    // show a window the walk took away; its progress comes to the front instead.
    if (walkRunning_) {
        if (progressWindow_) lunavel::gui::BringToFront(*progressWindow_);
    } else {
        lunavel::gui::BringToFront(*this);
    }
    // The archive waits for a running import, race or walk to end.
    if (!archive.isEmpty())
        RunWhenIdle([this, archive] {
            lunavel::gui::BringToFront(*this);
            ImportArchive(archive);
        });
}

void MainWindow::SetShow3Sou(bool show) {
    show3Sou_ = show;
    grid_->SetShow3Sou(show);
    if (isMaximized() || isFullScreen()) grid_->setMaximumWidth(show ? kFitWidth3 : kFitWidth2);
    FitWindowToGrid();
}

void MainWindow::FitWindowToGrid() {
    // A maximised window stays so: the next race does not bring it back to the grid's size.
    if (!autoResize_ || isMaximized() || isFullScreen()) return;
    // Before the first race there is no grid to fit: only the width follows the columns.
    const int height = session_.RaceShown()
                           ? static_cast<int>(session_.Order().size() + 1) * kFitRowHeight + kFitExtraHeight
                           : this->height();
    // The top stays; a full field stops at the screen's foot, the whole frame on the screen.
    lunavel::gui::FitToSize(*this, QSize(show3Sou_ ? kFitWidth3 : kFitWidth2, height),
                            kFitExtraHeight + kFitRowHeight);
}

BetWindow* MainWindow::BetDetailsWindow() {
    if (betWindow_ == nullptr) {
        betWindow_ = new BetWindow(settings_, this);
        connect(betWindow_, &BetWindow::shownChanged, this, [this](bool shown) { betWindowShown_ = shown; });
        lunavel::gui::CloseOnEscape(*betWindow_);
    }
    return betWindow_;
}

HorseDetailsWindow* MainWindow::DetailsWindow() {
    if (detailsWindow_ == nullptr) {
        detailsWindow_ = new HorseDetailsWindow(session_, settings_, this);
        lunavel::gui::CloseOnEscape(*detailsWindow_);
        connect(detailsWindow_, &HorseDetailsWindow::shownChanged, this,
                [this](bool shown) { detailsShown_ = shown; });
    }
    return detailsWindow_;
}

void MainWindow::startDownload() {
    const auto answer = MessageBoxes::question(this, kTitle, BoxText(kDownloadNotice.toStdString()),
                                               QMessageBox::Yes | QMessageBox::Abort, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return;
    SignInDialog signIn(MakeDownloadContext(settings_, proxy_, session_.DataFolder(),
                                            [this](const QString& path) { ImportArchive(path, true); }),
                        this);
    signIn.exec();
}

void MainWindow::openArchive() {
    // Opened while an import runs, the dialog comes when it has ended.
    if (Busy()) {
        RunWhenIdle([this] { openArchive(); });
        return;
    }
    // The folder last opened from; before that the download folder, when it exists.
    const QString dir = QString::fromStdString(lunavel::ReadTextSetting(settings_, "Data", "Dir", ""));
    const QString start = lunavel::gui::RememberedFolder(settings_, "Archive", dir);
    const QString path =
        FileDialogs::getOpenFileName(this, kOpenTitle, start, FileDialogs::qtFilter(kOpenFilter));
    if (path.isEmpty()) return;
    lunavel::gui::RememberFolder(settings_, "Archive", path);
    RunWhenIdle([this, path] { ImportArchive(path); });
}

void MainWindow::showRaceList() {
    OpenRaceList(QCursor::pos());
}

void MainWindow::OpenRaceList(const QPoint& at) {
    if (raceListMenu_->actions().isEmpty()) {
        Beep();
        return;
    }
    // The current race is the list's current entry, so the keys start from it.
    const QList<QAction*> entries = raceListMenu_->actions();
    const int r = session_.CurrentRace();
    raceListMenu_->popup(at);
    if (r >= 0 && r < entries.size()) raceListMenu_->setActiveAction(entries[r]);
}

void MainWindow::PopUnder(QMenu* menu, int button) {
    const QWidget* anchor = toolButtons_[static_cast<std::size_t>(button)];
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void MainWindow::showPreviousRace() {
    if (const std::optional<int> previous = session_.PreviousRace()) {
        ShowRace(*previous);
        return;
    }
    Beep();
    if (session_.CurrentRace() >= 0) ShowConfirmation(lunavel::PastEndMessage(false));
}

void MainWindow::showNextRace() {
    if (const std::optional<int> next = session_.NextRace()) {
        ShowRace(*next);
        return;
    }
    Beep();
    if (session_.CurrentRace() >= 0) ShowConfirmation(lunavel::PastEndMessage(true));
}

void MainWindow::showDevelopmentMap() {
    if (mapWindow_ == nullptr) {
        mapWindow_ = new DevelopmentMapWindow(session_, settings_, this);
        lunavel::gui::CloseOnEscape(*mapWindow_);
    }
    lunavel::gui::BringToFront(*mapWindow_);
}

void MainWindow::showBacktest() {
    if (backtestWindow_ == nullptr)
        backtestWindow_ = new BacktestWindow(session_.DataFolder(), settings_, this);
    lunavel::gui::BringToFront(*backtestWindow_);
}

BacktestWindow* MainWindow::BacktestResultsWindow() const {
    return backtestWindow_;
}

DevelopmentMapWindow* MainWindow::MapWindow() const {
    return mapWindow_;
}

void MainWindow::printRace() {
    // Nothing to print before a race is shown.
    if (!session_.RaceShown()) {
        Beep();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!lunavel::gui::PrintDialogs::exec(printer, this)) return;
    // The print dialog has asked before a file is replaced.
    const QString problem = lunavel::gui::PrintPages(printer, true, [this](QPagedPaintDevice& device) {
        return lunavel::gui::PrintRace(device, session_, *model_, show3Sou_);
    });
    if (!problem.isEmpty()) MessageBoxes::warning(this, kTitle, problem);
}

void MainWindow::toggleManualPopularity() {
    if (WorkRunning()) {
        Beep();
        return;
    }
    Run([this] { session_.ToggleUserOddsMode(); });
}

void MainWindow::showOutputMenu() {
    PopUnder(outputMenu_, 7);
}

void MainWindow::showToolsMenu() {
    PopUnder(toolsMenu_, 8);
}

void MainWindow::showHelpMenu() {
    PopUnder(helpMenu_, 9);
}

void MainWindow::showOptions() {
    OptionValues current = proxy_;
    current.show3Sou = show3Sou_;
    current.autoResize = autoResize_;
    current.statsSource = lunavel::ReadTextSetting(settings_, "Statistics", "Source");
    OptionsDialog dialog(current, session_.DataFolder(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const OptionValues chosen = dialog.values();
    proxy_.proxyAddress = chosen.proxyAddress;
    proxy_.proxyPort = chosen.proxyPort;
    proxy_.proxyUserID = chosen.proxyUserID;
    proxy_.proxyPassword = chosen.proxyPassword;
    SetShow3Sou(chosen.show3Sou);
    autoResize_ = chosen.autoResize;
    // Kept at once, so a program that ends abnormally does not lose them.
    lunavel::WriteBoolSetting(settings_, "frmMain", "Show3Sou", show3Sou_);
    lunavel::WriteBoolSetting(settings_, "frmMain", "AutoResize", autoResize_);
    Run([this] { SaveProxy(); });
    if (chosen.statsSource != current.statsSource) ApplyStatsSource(chosen.statsSource);
}

void MainWindow::ApplyStatsSource(const std::string& text) {
    const lunavel::ChosenStatistics chosen = lunavel::ResolveStatsSource(session_.DataFolder(), text);
    // A source that fell back is forgotten, so its message is told once.
    const std::string kept = lunavel::StatsSourceText(chosen.source);
    if (lunavel::ReadTextSetting(settings_, "Statistics", "Source") != kept)
        lunavel::WriteTextSetting(settings_, "Statistics", "Source", kept);
    session_.SetStatisticsFolders(chosen.folders);
    if (!chosen.problem.empty()) messages_.push_back(chosen.problem);
    // Before the first show the starting day is shown with these folders, and tells the messages.
    if (!shownOnce_) return;
    // A day being replaced is shown with the new folders once it is current.
    if (session_.RaceShown() && !WorkRunning()) {
        ShowRace(session_.ShownRace());
    } else {
        Run([] {});
    }
}

void MainWindow::showStatsSets() {
    // Hand-overs and drops wait while the window is open: a build reads the library they change.
    Run([this] {
        StatsSetDialog sets(session_.DataFolder(), settings_, this);
        connect(&sets, &StatsSetDialog::sourceChosen, this,
                [this](const QString& text) { ApplyStatsSource(text.toStdString()); });
        sets.exec();
        // A set built over the one in use gives the shown race other points.
        if (sets.Built()) ApplyStatsSource(lunavel::ReadTextSetting(settings_, "Statistics", "Source"));
    });
}

void MainWindow::showBetWindow() {
    if (!session_.RaceShown()) return;
    if (!betWindowShown_) {
        betWindowShown_ = true;
        RefreshView();
    }
    // Already open but covered: it comes to the front.
    lunavel::gui::BringToFront(*BetDetailsWindow());
}

void MainWindow::showDayLibrary() {
    // Hand-overs and drops wait while the window is open, so only its own opening replaces the day.
    Run([this] {
        DayLibraryDialog days(
            session_.DataFolder(),
            [this](const std::string& key, DayLibraryDialog::Opened opened) {
                OpenStoredDay(key, std::move(opened));
            },
            [this] { work_->Cancel(); }, this);
        days.exec();
    });
}

void MainWindow::showHelp() {
    lunavel::gui::OpenHelp(this);
}

void MainWindow::showAbout() {
    AboutWindow::ShowAbout(this);
}

void MainWindow::openSupportPage() {
    lunavel::gui::OpenWebAddressOrSay(this, settings_, "Support");
}

void MainWindow::openPortalPage() {
    lunavel::gui::OpenWebAddressOrSay(this, settings_, "Portal");
}

ProgressWindow* MainWindow::WalkProgressWindow() const {
    return progressWindow_;
}

QString MainWindow::AskExportFile(const char* folderName, const QString& fileName, const QString& filter,
                                  const QString& suffix) {
    // The dialog must not ask about an existing file: the question below is the program's own.
    const QString path = FileDialogs::getSaveFileName(
        this, kSaveTitle, lunavel::gui::InRememberedFolder(settings_, folderName, fileName),
        FileDialogs::qtFilter(filter), suffix, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return {};
    lunavel::gui::RememberFolder(settings_, folderName, path);
    if (QFileInfo::exists(path)) {
        // The file is named above the question: the dialog that chose it is gone by now.
        const auto answer = MessageBoxes::question(
            this, kTitle, QDir::toNativeSeparators(path) + QStringLiteral("\n\n") + kReplaceQuestion,
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) return {};
    }
    return path;
}

void MainWindow::exportBuyFile() {
    // With no race shown there are no tickets to write.
    if (!session_.RaceShown()) {
        Beep();
        return;
    }
    const QString path = AskExportFile("BuyFile", QString::fromStdString(lunavel::BuyFileName()), kBuyFilter,
                                       QStringLiteral("kmi"));
    if (path.isEmpty()) return;
    Run([&] {
        lunavel::WriteBuyFile(session_.Day, session_.Shown(), LocalPath(path), true);
        ShowConfirmation(
            lunavel::WrittenMessage("買い目ファイル", QDir::toNativeSeparators(path).toStdString()));
    });
}

void MainWindow::ExportDay(
    const char* what, const std::function<QString()>& askPath,
    std::function<void(const std::filesystem::path&, const lunavel::WalkControl&)> write) {
    // The default name comes from the first race's date: without a day there is nothing to walk.
    if (session_.Day.RaceCount <= 0) {
        Beep();
        return;
    }
    // A walk asked for while the worker runs (another start's key) has nothing to wait for.
    if (WorkRunning()) {
        Beep();
        return;
    }
    const QString path = askPath();
    if (path.isEmpty()) return;
    BeginWalk();
    // The walk reads the session from the worker; everything that changes it is hidden or
    // disabled until EndWalk.
    lunavel::WalkControl control;
    control.progress = [this](int percent) { work_->Progress(percent); };
    control.cancelled = [this] { return work_->Cancelled(); };
    control.message = [this](const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { messages_.push_back(message); }, Qt::QueuedConnection);
    };
    work_->Start([write = std::move(write), target = LocalPath(path), control] { write(target, control); },
                 [this, what, path](std::exception_ptr error) {
                     // The windows the walk hid come back before an error is told.
                     Run([&] {
                         const bool aborted = walkAbort_;
                         EndWalk();
                         if (error) std::rethrow_exception(error);
                         if (!aborted)
                             ShowConfirmation(
                                 lunavel::WrittenMessage(what, QDir::toNativeSeparators(path).toStdString()));
                     });
                 });
}

void MainWindow::exportIndexFile() {
    ExportDay(
        "外部指数ファイル",
        [this] {
            return AskExportFile("IndexFile", QString::fromStdString(lunavel::IndexFileName(session_.Day)),
                                 kIndexFilter, QStringLiteral("idx"));
        },
        [this](const std::filesystem::path& path, const lunavel::WalkControl& control) {
            lunavel::WriteIndexFile(session_.Day, Analyser(), path, true, control);
        });
}

void MainWindow::exportBatchBuyFile() {
    if (!developerMode_) return;
    ExportDay(
        "買い目一括ファイル",
        [this] {
            return AskExportFile("BatchBuyFile",
                                 QString::fromStdString(lunavel::BatchBuyFileName(session_.Day)),
                                 kBatchBuyFilter, QStringLiteral("kmi"));
        },
        [this](const std::filesystem::path& path, const lunavel::WalkControl& control) {
            lunavel::WriteBatchBuyFile(session_.Day, Analyser(), path, true, control);
        });
}

void MainWindow::exportNewsletter() {
    // The pages of a day are written again and again as the day goes on: existing ones are replaced
    // once the user has agreed.
    ExportDay(
        "メルマガ用HTML",
        [this] {
            const QString folder = FileDialogs::getExistingDirectory(
                this, kHtmlFolderTitle, lunavel::gui::RememberedFolder(settings_, "Html"));
            lunavel::gui::RememberFolder(settings_, "Html", folder, true);
            if (!folder.isEmpty() && lunavel::NewsletterPagesExist(session_.Day, LocalPath(folder))) {
                const auto answer = MessageBoxes::question(
                    this, kTitle,
                    BoxText(lunavel::ReplacePagesQuestion(QDir::toNativeSeparators(folder).toStdString())),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer != QMessageBox::Yes) return QString();
            }
            return folder;
        },
        [this](const std::filesystem::path& folder, const lunavel::WalkControl& control) {
            lunavel::WriteNewsletter(session_.Day, Analyser(), folder, true, control);
        });
}

lunavel::RaceAnalyser MainWindow::Analyser() const {
    return [this](int r) { return session_.Analyse(r); };
}

void MainWindow::BeginWalk() {
    if (walkRunning_) return;
    walkRunning_ = true;
    // The one place the abort is cleared: an abort of an earlier walk must not stop this one.
    walkAbort_ = false;
    batchHidden_.clear();
    for (QObject* child : children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (window == nullptr || !window->isWindow() || !window->isVisible()) continue;
        if (window->windowType() == Qt::Popup) continue;
        batchHidden_.emplace_back(window);
    }
    for (const QPointer<QWidget>& window : batchHidden_)
        window->hide();
    hide();
    EnableWorkCommands(false);
    if (progressWindow_ == nullptr) {
        progressWindow_ = new ProgressWindow(this);
        connect(progressWindow_, &ProgressWindow::abortRequested, this, [this] {
            walkAbort_ = true;
            work_->Cancel();
        });
    }
    progressWindow_->Gauge()->setValue(0);
    progressWindow_->show();
}

void MainWindow::EndWalk() {
    if (!walkRunning_) return;
    walkRunning_ = false;
    EnableWorkCommands(true);
    if (progressWindow_ != nullptr) progressWindow_->close();
    // Closed windows are deleted later; the next walk must not find this one.
    progressWindow_ = nullptr;
    if (!isVisible()) showNormal();
    for (const QPointer<QWidget>& window : batchHidden_) {
        if (window != nullptr) window->show();
    }
    batchHidden_.clear();
    RunQueued();
}
