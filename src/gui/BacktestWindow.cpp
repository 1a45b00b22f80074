/*
 * Runs the backtest window. Filters, a stats source and a grouping build a BacktestQuery, the core
 * answers it, and the answer is shown as a table, two pictures and some text lines. The first show
 * starts updateResults on a worker through BackgroundWork; it builds or refreshes the results
 * database, learns the library's period and then runs the first backtest. Until that update ends,
 * runBacktest does nothing. The stored analysis is backtested at once on the window's thread. Any
 * other stats source waits 600 ms after the last change and then re-analyses the days on the
 * worker with RunWithSource. seriesKey_ names the group whose return is traced and is cleared when
 * that group drops out. Filters, period, source and window placement are read from the settings at
 * construction and written back on close.
 */
#include "gui/BacktestWindow.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "PeriodEdits.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/results_view/backtest_table.h"
#include "core/session/window_commands.h"
#include "core/settings/settings.h"
#include "core/text/strings.h"
#include "gui/BackgroundWork.h"
#include "gui/BacktestChart.h"
#include "gui/Dialogs.h"
#include "gui/Folders.h"
#include "gui/WindowPlacement.h"

using lunavel::gui::MessageBoxes;

namespace {

using lunavel::gui::DateOf;
using lunavel::gui::DateText;
using lunavel::gui::SetUpPeriodEdits;
namespace fs = std::filesystem;

// Serves both as the window's object name and as the settings section every stored value uses.
constexpr const char* kSection = "frmBacktest";
const QString kTitle = QStringLiteral("成績検証");
const QString kAll = QStringLiteral("すべて");

// Wraps a view that carries its own size, so the view needs no terminator.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the worker found: the update, and the stored days' range.
struct UpdateOutcome {
    // The update's outcome, including whether it was cancelled, its notice and the days it
    // skipped.
    lunavel::ResultsUpdate update;
    // The range of stored days after the update, which the period edits are fitted to.
    lunavel::StoredPeriod period;
    bool empty = false;  // the update was stopped and the database holds no runner
};

// Builds a non-editable box of fixed choices, each box as wide as its longest item.
QComboBox* Choices(QWidget* parent, const char* name, const std::vector<QString>& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const QString& item : items)
        box->addItem(item);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// The stored text chosen in `box` (index 0 "すべて" stores "").
std::string StoredChoice(const QComboBox& box) {
    // An index of −1, as in an empty box, also stores "", the same as "すべて".
    return box.currentIndex() <= 0 ? std::string() : box.currentText().toStdString();
}

// The name typed or chosen in an editable box, without the blanks around it ("" for all).
std::string NameChoice(const QComboBox& box) {
    // Only the blanks around the name are removed; an empty or all-blank box gives "", which means
    // every name.
    return std::string(lunavel::TrimBlanks(box.currentText().toStdString()));
}

// "" chooses index 0. A stored text that is no longer among the items gives −1 from findText and
// falls back to index 0, so a course removed from CourseChoices shows "すべて".
void RestoreChoice(QComboBox& box, const std::string& stored) {
    const int index = stored.empty() ? 0 : box.findText(QString::fromStdString(stored));
    box.setCurrentIndex(std::max(index, 0));
}

}  // namespace

BacktestWindow::BacktestWindow(const std::filesystem::path& dataFolder, lunavel::SettingsStore& settings,
                               QWidget* parent)
    : QMainWindow(parent, Qt::Window), dataFolder_(dataFolder), settings_(settings) {
    setObjectName(QString::fromLatin1(kSection));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // The worker's owner is the window, and the destructor waits for any job before the members
    // the job's done step uses go away.
    work_ = new lunavel::gui::BackgroundWork(this);
    analysisDelay_ = new QTimer(this);
    analysisDelay_->setSingleShot(true);
    // Each filter change restarts this single-shot timer, so re-analysis with another stats source
    // starts only once changes have paused for 600 ms.
    analysisDelay_->setInterval(600);
    connect(analysisDelay_, &QTimer::timeout, this, [this] {
        // When the timer fires, a job already running, or a source set back to the stored
        // analysis, means nothing starts.
        if (!work_->Running() && Source().kind != lunavel::StatsSource::Kind::Default) RunWithSource();
    });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    auto* filters = new QWidget(central);
    BuildFilters(filters);
    layout->addWidget(filters);

    messageLine_ = new QLabel(central);
    messageLine_->setObjectName(QStringLiteral("lblMessage"));
    messageLine_->setWordWrap(true);
    messageLine_->setStyleSheet(QStringLiteral("color: #8a4b00; padding: 4px;"));
    // The message, and beside it the update it asks for when the results are not built yet.
    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(messageLine_, 1);
    updateNowButton_ = new QPushButton(QStringLiteral("今すぐ更新(&I)"), central);
    updateNowButton_->setObjectName(QStringLiteral("btnUpdateNow"));
    updateNowButton_->setToolTip(QStringLiteral("取り込んだ開催日から成績のデータベースを作ります"));
    updateNowButton_->hide();
    messageRow->addWidget(updateNowButton_, 0, Qt::AlignVCenter);
    connect(updateNowButton_, &QPushButton::clicked, this, &BacktestWindow::updateResults);
    messageLine_->hide();
    layout->addLayout(messageRow);
    overlapLine_ = new QLabel(central);
    overlapLine_->setObjectName(QStringLiteral("lblOverlap"));
    overlapLine_->setWordWrap(true);
    overlapLine_->setStyleSheet(QStringLiteral("color: #a00000; padding: 4px;"));
    overlapLine_->hide();
    layout->addWidget(overlapLine_);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    table_ = new QTableWidget(0, lunavel::kBacktestColumns, splitter);
    table_->setObjectName(QStringLiteral("grdGroups"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    // Each column as wide as its figures: a stretched last column would pull オッズなし far from the
    // rest on a wide window.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setToolTip(QStringLiteral("行を選ぶと、その区分の累積回収率を下に描きます"));
    // Choosing a row makes that group's return the one traced.
    connect(table_, &QTableWidget::itemSelectionChanged, this, &BacktestWindow::followChosenRow);

    auto* below = new QWidget(splitter);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    comparisonLine_ = new QLabel(below);
    comparisonLine_->setObjectName(QStringLiteral("lblComparisons"));
    comparisonLine_->setWordWrap(true);
    warningLine_ = new QLabel(below);
    warningLine_->setObjectName(QStringLiteral("lblManyGroups"));
    warningLine_->setWordWrap(true);
    warningLine_->setStyleSheet(QStringLiteral("color: #8a4b00;"));
    belowLayout->addWidget(comparisonLine_);
    belowLayout->addWidget(warningLine_);
    auto* pictures = new QHBoxLayout;
    rateChart_ = new lunavel::gui::BacktestChart(lunavel::gui::BacktestPicture::Rates, below);
    rateChart_->setObjectName(QStringLiteral("chtRates"));
    returnChart_ = new lunavel::gui::BacktestChart(lunavel::gui::BacktestPicture::Return, below);
    returnChart_->setObjectName(QStringLiteral("chtReturn"));
    pictures->addWidget(rateChart_);
    pictures->addWidget(returnChart_);
    belowLayout->addLayout(pictures, 1);
    ticketLine_ = new QLabel(below);
    ticketLine_->setObjectName(QStringLiteral("lblTickets"));
    ticketLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    unknownLine_ = new QLabel(below);
    unknownLine_->setObjectName(QStringLiteral("lblUnknown"));
    belowLayout->addWidget(ticketLine_);
    belowLayout->addWidget(unknownLine_);
    splitter->addWidget(table_);
    splitter->addWidget(below);
    // Room for the table's rows of a grouping by popularity or type (seven at most) above the pictures.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // These are starting heights only: the table keeps its height as the window grows, and the
    // pictures take the rest.
    splitter->setSizes({220, 420});
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    copyButton_ = new QPushButton(QStringLiteral("表をコピー(&C)"), central);
    copyButton_->setObjectName(QStringLiteral("btnCopy"));
    saveButton_ = new QPushButton(QStringLiteral("CSVで保存(&S)..."), central);
    saveButton_->setObjectName(QStringLiteral("btnSave"));
    auto* closeButton = new QPushButton(QStringLiteral("閉じる(&X)"), central);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(copyButton_);
    buttons->addWidget(saveButton_);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    // On a small screen (or at a large scale) the window may be smaller than its contents: they
    // scroll, and the pictures keep a readable size.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(central);
    setCentralWidget(scroller);

    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("prgUpdate"));
    gauge_->setRange(0, 100);
    gauge_->setMaximumWidth(200);
    gauge_->hide();
    cancelButton_ = new QPushButton(QStringLiteral("中止"), this);
    cancelButton_->setObjectName(QStringLiteral("btnCancel"));
    cancelButton_->setToolTip(QStringLiteral("更新や分析し直しを中止 (データベースは元のまま)"));
    cancelButton_->hide();
    statusBar()->addPermanentWidget(gauge_);
    statusBar()->addPermanentWidget(cancelButton_);

    connect(copyButton_, &QPushButton::clicked, this, &BacktestWindow::copyTable);
    connect(saveButton_, &QPushButton::clicked, this, &BacktestWindow::saveTable);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Cancel only sets the worker's flag; the job stops at its next look, and its done step still
    // runs.
    connect(cancelButton_, &QPushButton::clicked, work_, &lunavel::gui::BackgroundWork::Cancel);
    // Progress reaches the gauge only when the percentage changes, and only on the window's
    // thread.
    connect(work_, &lunavel::gui::BackgroundWork::progressChanged, gauge_, &QProgressBar::setValue);
    // Ctrl+C copies the whole table, wherever the focus is in the window.
    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    // WindowShortcut fires from any widget in this window, not only from the table.
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, &BacktestWindow::copyTable);
    addAction(copy);
    lunavel::gui::CloseOnEscape(*this);

    // Restoring the filters fires their change signals, but runBacktest returns at once because
    // opened_ is still false.
    RestoreFilters();
    // A stored size below 640 × 480, or none at all, gives way to that minimum.
    resize(std::max(640, lunavel::ReadIntSetting(settings_, kSection, "Width")),
           std::max(480, lunavel::ReadIntSetting(settings_, kSection, "Height")));
    // Over a parent, the window is centred on it by default; PlaceWindow also receives the
    // settings section.
    lunavel::gui::PlaceWindow(
        *this, settings_, kSection,
        parent != nullptr ? std::optional(lunavel::gui::CentredOver(*parent, *this)) : std::nullopt);
    // The first Render has no result and no message, so the pictures say the results are loading.
    Render();
}

BacktestWindow::~BacktestWindow() {
    // An update still running is rolled back before the window's members go.
    work_->CancelAndWait();
}

// Builds the filter fields and wires each of them to rerun the backtest. The order of items in
// each box is the order Query reads back by index, so the distance, popularity, runners, frame,
// surface and grouping boxes have to list their choices exactly as the core's own lists do.
void BacktestWindow::BuildFilters(QWidget* panel) {
    // Three rows of captioned fields, each field as wide as its choices, short enough for the
    // window's first width: the race, its class and the runner, the people with the grouping.
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout* rowLayouts[3] = {new QHBoxLayout, new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* row : rowLayouts)
        rows->addLayout(row);
    // Adds a caption and its field to a row, with 10 pixels before every pair after the first. The
    // caption's buddy takes the caption's mnemonic, so Alt with the marked letter moves focus to
    // that field.
    const auto labelled = [&](const QString& caption, QWidget* field, QWidget* buddy, int row) {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(buddy);
        if (rowLayouts[row]->count() > 0) rowLayouts[row]->addSpacing(10);
        rowLayouts[row]->addWidget(label);
        rowLayouts[row]->addWidget(field);
    };
    fromEdit_ = new QDateEdit(panel);
    toEdit_ = new QDateEdit(panel);
    SetUpPeriodEdits(*fromEdit_, *toEdit_);
    auto* period = new QWidget(panel);
    auto* periodLayout = new QHBoxLayout(period);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    periodLayout->addWidget(fromEdit_);
    periodLayout->addWidget(new QLabel(QStringLiteral("〜"), period));
    periodLayout->addWidget(toEdit_);
    // The period's caption gives focus to the start date.
    labelled(QStringLiteral("期間(&P)"), period, fromEdit_, 0);

    std::vector<QString> courses{kAll};
    for (const std::string& name : lunavel::CourseChoices())
        courses.push_back(QString::fromStdString(name));
    courseBox_ = Choices(panel, "cmbCourse", courses);
    std::vector<QString> surfaces;
    for (const std::string_view s : lunavel::SurfaceLabels())
        surfaces.push_back(Q(s));
    // The surface box holds the labels only, with no "すべて" item, and is stored and queried by
    // index.
    surfaceBox_ = Choices(panel, "cmbSurface", surfaces);
    std::vector<QString> distances;
    for (const lunavel::RangeChoice& band : lunavel::DistanceBands())
        distances.push_back(Q(band.label));
    distanceBox_ = Choices(panel, "cmbDistance", distances);
    std::vector<QString> classes{kAll};
    for (const std::string_view c : lunavel::ClassChoices())
        classes.push_back(Q(c));
    classBox_ = Choices(panel, "cmbClass", classes);
    typeBox_ =
        Choices(panel, "cmbType",
                {kAll, QStringLiteral("SS"), QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("D")});
    std::vector<QString> marks{kAll};
    for (const char* key : lunavel::kMarkKeys)
        marks.push_back(QString::fromUtf8(key));
    markBox_ = Choices(panel, "cmbMark", marks);
    std::vector<QString> popularity;
    for (const lunavel::RangeChoice& band : lunavel::PopularityBands())
        popularity.push_back(Q(band.label));
    popularityBox_ = Choices(panel, "cmbPopularity", popularity);
    std::vector<QString> groupings;
    for (const std::string_view g : lunavel::GroupingLabels())
        groupings.push_back(Q(g));
    groupingBox_ = Choices(panel, "cmbGrouping", groupings);
    // keyed puts "すべて" first and stores the chosen text; banded holds the band labels only, and
    // Query reads the band at the chosen index.
    const auto keyed = [&](const char* name, std::span<const std::string_view> keys) {
        std::vector<QString> items{kAll};
        for (const std::string_view key : keys)
            items.push_back(Q(key));
        return Choices(panel, name, items);
    };
    const auto banded = [&](const char* name, std::span<const lunavel::RangeChoice> bands) {
        std::vector<QString> items;
        for (const lunavel::RangeChoice& band : bands)
            items.push_back(Q(band.label));
        return Choices(panel, name, items);
    };
    goingBox_ = keyed("cmbGoing", lunavel::GoingChoices());
    runnersBox_ = banded("cmbRunners", lunavel::RunnersBands());
    std::vector<QString> frames;
    for (const std::string_view f : lunavel::FrameLabels())
        frames.push_back(Q(f));
    frameBox_ = Choices(panel, "cmbFrame", frames);
    styleBox_ = keyed("cmbStyle", lunavel::StyleChoices());
    changeBox_ = keyed("cmbChange", lunavel::ChangeChoices());
    // A name as the day's card gives it: typed, or chosen from those a grouping by it has found.
    const auto named = [&](const char* name, const QString& tip) {
        auto* box = new QComboBox(panel);
        box->setObjectName(QString::fromLatin1(name));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setPlaceholderText(kAll);
        box->lineEdit()->setClearButtonEnabled(true);
        box->setMinimumContentsLength(8);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setToolTip(tip);
        // Both leaving the line and picking an item call followNameFilter, which drops calls that
        // leave the names as the last query had them.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, &BacktestWindow::followNameFilter);
        connect(box, &QComboBox::activated, this, &BacktestWindow::followNameFilter);
        return box;
    };
    jockeyBox_ =
        named("cmbJockey", QStringLiteral("騎手名。集計を「騎手」にすると、見つかった騎手から選べます"));
    trainerBox_ = named("cmbTrainer",
                        QStringLiteral("調教師名。集計を「調教師」にすると、見つかった調教師から選べます"));

    labelled(QStringLiteral("競馬場(&K)"), courseBox_, courseBox_, 0);
    labelled(QStringLiteral("芝・ダ(&B)"), surfaceBox_, surfaceBox_, 0);
    labelled(QStringLiteral("距離(&D)"), distanceBox_, distanceBox_, 0);
    labelled(QStringLiteral("馬場状態(&W)"), goingBox_, goingBox_, 0);
    labelled(QStringLiteral("頭数(&H)"), runnersBox_, runnersBox_, 0);
    labelled(QStringLiteral("クラス(&L)"), classBox_, classBox_, 1);
    labelled(QStringLiteral("印(&M)"), markBox_, markBox_, 1);
    labelled(QStringLiteral("タイプ(&T)"), typeBox_, typeBox_, 1);
    labelled(QStringLiteral("人気(&N)"), popularityBox_, popularityBox_, 1);
    labelled(QStringLiteral("枠(&F)"), frameBox_, frameBox_, 1);
    labelled(QStringLiteral("脚質(&Y)"), styleBox_, styleBox_, 1);
    labelled(QStringLiteral("距離変化(&E)"), changeBox_, changeBox_, 1);
    labelled(QStringLiteral("騎手(&J)"), jockeyBox_, jockeyBox_, 2);
    labelled(QStringLiteral("調教師(&R)"), trainerBox_, trainerBox_, 2);
    rowLayouts[2]->addSpacing(16);
    labelled(QStringLiteral("集計(&G)"), groupingBox_, groupingBox_, 2);
    sourceBox_ = new QComboBox(panel);
    sourceBox_->setObjectName(QStringLiteral("cmbStats"));
    sourceBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sourceBox_->setToolTip(
        QStringLiteral("印を付けた統計。保存した分析のほかは、開催日を分析し直して検証します"));
    // FillSources runs while the box is still empty, so the remembered current data is empty and
    // index 0 is chosen.
    FillSources();
    labelled(QStringLiteral("統計(&A)"), sourceBox_, sourceBox_, 2);
    updateButton_ = new QPushButton(QStringLiteral("更新(&U)"), panel);
    updateButton_->setObjectName(QStringLiteral("btnUpdate"));
    updateButton_->setToolTip(QStringLiteral("取り込んだ開催日から結果を読み直します"));
    rowLayouts[2]->addSpacing(16);
    rowLayouts[2]->addWidget(updateButton_);
    for (QHBoxLayout* row : rowLayouts)
        row->addStretch(1);
    connect(updateButton_, &QPushButton::clicked, this, &BacktestWindow::updateResults);

    // These boxes rerun on any change; the name boxes instead go through followNameFilter, and the
    // period and the grouping need extra steps first.
    for (QComboBox* box : {courseBox_, surfaceBox_, distanceBox_, classBox_, typeBox_, markBox_,
                           popularityBox_, goingBox_, runnersBox_, frameBox_, styleBox_, changeBox_})
        connect(box, &QComboBox::currentIndexChanged, this, &BacktestWindow::runBacktest);
    // Another grouping has other keys: the return traced is its first group's again.
    connect(groupingBox_, &QComboBox::currentIndexChanged, this, [this] {
        seriesKey_.clear();
        runBacktest();
    });
    // LinkPeriod runs before the rerun, so each edit at once limits how far the other can go.
    for (QDateEdit* edit : {fromEdit_, toEdit_})
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            LinkPeriod();
            runBacktest();
        });
    connect(sourceBox_, &QComboBox::currentIndexChanged, this, &BacktestWindow::followChosenSource);
}

// Rebuilds the list of sources: the stored analysis with empty data, the bundled set, and each
// built set that has a readable period. The previous choice is found again by its data. Signals
// are blocked, so a choice that is gone falls back to index 0 without running followChosenSource,
// and chosenSet_ is cleared here instead.
void BacktestWindow::FillSources() {
    const QString current = sourceBox_->currentData().toString();
    const QSignalBlocker quiet(sourceBox_);
    sourceBox_->clear();
    sourceBox_->addItem(QStringLiteral("保存した分析（標準）"), QString());
    sourceBox_->addItem(QStringLiteral("同梱の統計"),
                        Q(lunavel::StatsSourceText({lunavel::StatsSource::Kind::Bundled, {}})));
    try {
        for (const lunavel::StatsSetSummary& set : lunavel::ListStatsSets(dataFolder_)) {
            // A set without a readable summary has no period to offer the days after.
            if (set.from.empty()) continue;
            sourceBox_->addItem(QStringLiteral("統計セット %1").arg(Q(set.name)),
                                Q(lunavel::StatsSourceText({lunavel::StatsSource::Kind::Built, set.name})));
        }
    } catch (const std::exception&) {
        // An unreadable Stats folder offers no sets; the stored analysis and the bundled set stand.
    }
    // findData gives −1 for a source no longer offered, which max turns into the stored analysis
    // at index 0.
    const int index = sourceBox_->findData(current);
    sourceBox_->setCurrentIndex(std::max(index, 0));
    if (index < 0) chosenSet_.reset();
}

// Text that ParseStatsSource does not accept gives a default-constructed StatsSource.
lunavel::StatsSource BacktestWindow::Source() const {
    return lunavel::ParseStatsSource(sourceBox_->currentData().toString().toStdString())
        .value_or(lunavel::StatsSource{});
}

// The order matters. LinkPeriod has capped the start at the current end date, so the edits are
// unlinked first; this lets OfferDaysAfterSet move the start past the current end and up to the
// library's last day. The period is then linked again before the run.
void BacktestWindow::followChosenSource() {
    ReadChosenSet();
    UnlinkPeriod();
    OfferDaysAfterSet();
    LinkPeriod();
    runBacktest();
}

// Does nothing before the library's period is known, when the edits have no range of days yet.
// Signals are blocked, so changing the limits never triggers a run.
void BacktestWindow::LinkPeriod() {
    if (dayCount_ == 0) return;
    const QSignalBlocker blockFrom(fromEdit_);
    const QSignalBlocker blockTo(toEdit_);
    fromEdit_->setMaximumDate(toEdit_->date());
    toEdit_->setMinimumDate(fromEdit_->date());
}

// Widens both edits back to the library's first and last day, whatever the other edit shows.
void BacktestWindow::UnlinkPeriod() {
    if (dayCount_ == 0) return;
    const QSignalBlocker blockFrom(fromEdit_);
    const QSignalBlocker blockTo(toEdit_);
    fromEdit_->setMaximumDate(DateOf(lastDate_));
    toEdit_->setMinimumDate(DateOf(firstDate_));
}

// Only a built set has a summary to read. When reading it fails, the user is warned, the list is
// rebuilt and the stored analysis is chosen quietly, and the steps that follow run with no set.
void BacktestWindow::ReadChosenSet() {
    chosenSet_.reset();
    const lunavel::StatsSource source = Source();
    if (source.kind != lunavel::StatsSource::Kind::Built) return;
    try {
        chosenSet_ = lunavel::ReadStatsSetSummary(dataFolder_, source.name);
    } catch (const std::exception& e) {
        MessageBoxes::warning(this, kTitle, QString::fromUtf8(e.what()));
        FillSources();
        const QSignalBlocker quiet(sourceBox_);
        sourceBox_->setCurrentIndex(0);
    }
}

void BacktestWindow::OfferDaysAfterSet() {
    if (!chosenSet_ || dayCount_ == 0) return;
    // A set judged on its own days flatters itself: a period that overlaps it starts the day after
    // it, when the library has such days; a period clear of the set stays as the user set it.
    const lunavel::BacktestQuery query = Query();
    const std::string start = lunavel::StartAfterStatsSet(query, *chosenSet_);
    const QDate after = DateOf(start);
    // The start moves only when StartAfterStatsSet gives a different, valid date that is no later
    // than the last day the end edit allows.
    if (start != query.from && after.isValid() && after <= toEdit_->maximumDate()) {
        const QSignalBlocker blockFrom(fromEdit_);
        const QSignalBlocker blockTo(toEdit_);
        // The new start is never before the library's first day, and an end that now falls before
        // the start is moved to the last day allowed.
        fromEdit_->setDate(std::max(after, fromEdit_->minimumDate()));
        if (toEdit_->date() < fromEdit_->date()) toEdit_->setDate(toEdit_->maximumDate());
    }
}

// Chooses the source stored at the last close. An index of 0 or less means either the stored
// analysis or a source no longer offered, and changes nothing. Signals are blocked, so no run
// starts before the update's own runBacktest.
void BacktestWindow::RestoreSource() {
    const int index =
        sourceBox_->findData(QString::fromStdString(lunavel::ReadTextSetting(settings_, kSection, "Stats")));
    if (index <= 0) return;
    {
        const QSignalBlocker quiet(sourceBox_);
        sourceBox_->setCurrentIndex(index);
    }
    ReadChosenSet();
    // A period kept from the last opening stands; the library's whole period gives way to the days
    // after the set, as when the set is chosen.
    if (lunavel::ReadTextSetting(settings_, kSection, "From").empty()) {
        UnlinkPeriod();
        OfferDaysAfterSet();
        LinkPeriod();
    }
}

// The overlap notice appears only when a built set is chosen and the library has days.
void BacktestWindow::ShowOverlap() {
    const std::string notice =
        chosenSet_ && dayCount_ > 0 ? lunavel::StatsOverlapNotice(Query(), *chosenSet_) : std::string();
    overlapLine_->setText(QString::fromStdString(notice));
    overlapLine_->setVisible(!notice.empty());
}

// Re-analyses the days with the chosen stats source on the worker. The folder, query and source
// are copied here, so the job never reads the widgets. outcome is shared between the job and its
// done step, which runs on the window's thread.
void BacktestWindow::RunWithSource() {
    SetBusy(true);
    statusBar()->showMessage(QStringLiteral("選んだ統計で開催日を分析し直しています..."));
    struct Outcome {
        std::optional<lunavel::BacktestResult> result;
        std::vector<std::string> skipped;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::filesystem::path folder = dataFolder_;
    const lunavel::BacktestQuery query = Query();
    const lunavel::StatsSource source = Source();
    lunavel::gui::BackgroundWork* work = work_;
    work_->Start(
        [outcome, folder, query, source, work] {
            lunavel::ResultsProgress progress;
            progress.step = [work](int done, int total) {
                // A share in whole percent, rounded down: 3 days done out of 8 gives 37. A total
                // of 0 gives 0 instead of a division by zero.
                work->Progress(total > 0 ? done * 100 / total : 0);
            };
            progress.cancelled = [work] { return work->Cancelled(); };
            outcome->result =
                lunavel::RunBacktestWithStats(folder, query, source, outcome->skipped, progress);
        },
        [this, outcome](std::exception_ptr error) {
            SetBusy(false);
            statusBar()->clearMessage();
            message_.clear();
            bool again = false;
            try {
                if (error) std::rethrow_exception(error);
                if (!outcome->result) {
                    result_ = {};
                    message_ =
                        "分析し直しを中止しました。条件を変えるか「更新」を押すと、もう一度分析します。";
                } else {
                    result_ = std::move(*outcome->result);
                    const bool traced =
                        std::any_of(result_.groups.begin(), result_.groups.end(),
                                    [this](const lunavel::BacktestGroup& g) { return g.key == seriesKey_; });
                    // The chosen group is gone under the new filters: the first group is traced instead.
                    again = !seriesKey_.empty() && !traced;
                    message_ = lunavel::BacktestEmptyMessage(result_, dayCount_);
                }
            } catch (const std::exception& e) {
                result_ = {};
                message_ = e.what();
            }
            // BackgroundWork clears its running state before this step runs, so Start accepts the
            // new run. Returning here keeps the result without the traced group from being drawn.
            if (again) {
                seriesKey_.clear();
                RunWithSource();
                return;
            }
            OfferNames();
            Render();
            // The skipped list is shown after Render, so the new figures are already on screen
            // behind the warning.
            if (!outcome->skipped.empty()) {
                QString list = QStringLiteral(
                    "分析し直せなかった開催日があります。その日は保存した分析で検証しました。\n");
                for (const std::string& problem : outcome->skipped)
                    list += QStringLiteral("\n") + QString::fromStdString(problem);
                MessageBoxes::warning(this, kTitle, list);
            }
            // Emitted on every path that reaches here: a finished run, a stopped run, or an error.
            emit analysisFinished();
        });
}

void BacktestWindow::RestoreFilters() {
    // No backtest runs before the first update has ended.
    RestoreChoice(*courseBox_, lunavel::ReadTextSetting(settings_, kSection, "Course"));
    surfaceBox_->setCurrentIndex(
        std::clamp(lunavel::ReadIntSetting(settings_, kSection, "Surface"), 0, surfaceBox_->count() - 1));
    RestoreChoice(*distanceBox_, lunavel::ReadTextSetting(settings_, kSection, "Distance"));
    RestoreChoice(*classBox_, lunavel::ReadTextSetting(settings_, kSection, "Class"));
    RestoreChoice(*typeBox_, lunavel::ReadTextSetting(settings_, kSection, "Type"));
    RestoreChoice(*markBox_, lunavel::ReadTextSetting(settings_, kSection, "Mark"));
    RestoreChoice(*popularityBox_, lunavel::ReadTextSetting(settings_, kSection, "Popularity"));
    RestoreChoice(*goingBox_, lunavel::ReadTextSetting(settings_, kSection, "Going"));
    RestoreChoice(*runnersBox_, lunavel::ReadTextSetting(settings_, kSection, "Runners"));
    RestoreChoice(*frameBox_, lunavel::ReadTextSetting(settings_, kSection, "Frame"));
    RestoreChoice(*styleBox_, lunavel::ReadTextSetting(settings_, kSection, "Style"));
    RestoreChoice(*changeBox_, lunavel::ReadTextSetting(settings_, kSection, "Change"));
    jockeyBox_->setEditText(QString::fromStdString(lunavel::ReadTextSetting(settings_, kSection, "Jockey")));
    trainerBox_->setEditText(
        QString::fromStdString(lunavel::ReadTextSetting(settings_, kSection, "Trainer")));
    const std::string by = lunavel::ReadTextSetting(settings_, kSection, "By");
    // The stored grouping is found by its core name; an unknown name leaves the box at its first
    // item.
    for (int g = 0; g < groupingBox_->count(); ++g)
        if (by == lunavel::GroupingName(static_cast<lunavel::BacktestGrouping>(g)))
            groupingBox_->setCurrentIndex(g);
}

// Writes the window's place, size and every filter to the settings section.
void BacktestWindow::SaveSettings() {
    const QPoint corner = lunavel::gui::CornerToStore(*this);
    lunavel::WriteIntSetting(settings_, kSection, "Top", corner.y());
    lunavel::WriteIntSetting(settings_, kSection, "Left", corner.x());
    // A maximized or full-screen window stores its normal size, so the next opening restores that
    // size.
    const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    lunavel::WriteIntSetting(settings_, kSection, "Width", size.width());
    lunavel::WriteIntSetting(settings_, kSection, "Height", size.height());
    // The period is stored only when the library's days are known; otherwise the values from the
    // last opening are kept.
    if (dayCount_ > 0) {
        // The library's own ends are stored as "": the period grows with the library.
        const std::string from = DateText(fromEdit_->date());
        const std::string to = DateText(toEdit_->date());
        lunavel::WriteTextSetting(settings_, kSection, "From", from == firstDate_ ? "" : from);
        lunavel::WriteTextSetting(settings_, kSection, "To", to == lastDate_ ? "" : to);
    }
    lunavel::WriteTextSetting(settings_, kSection, "Course", StoredChoice(*courseBox_));
    lunavel::WriteIntSetting(settings_, kSection, "Surface", surfaceBox_->currentIndex());
    lunavel::WriteTextSetting(settings_, kSection, "Distance", StoredChoice(*distanceBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Class", StoredChoice(*classBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Type", StoredChoice(*typeBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Mark", StoredChoice(*markBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Popularity", StoredChoice(*popularityBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Going", StoredChoice(*goingBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Runners", StoredChoice(*runnersBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Frame", StoredChoice(*frameBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Style", StoredChoice(*styleBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Change", StoredChoice(*changeBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Jockey", NameChoice(*jockeyBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Trainer", NameChoice(*trainerBox_));
    lunavel::WriteTextSetting(settings_, kSection, "Stats",
                              sourceBox_->currentData().toString().toStdString());
    lunavel::WriteTextSetting(
        settings_, kSection, "By",
        lunavel::GroupingName(static_cast<lunavel::BacktestGrouping>(groupingBox_->currentIndex())));
}

// Looks a filter box up by its object name, as BuildFilters set it.
QComboBox* BacktestWindow::Filter(const char* objectName) const {
    return findChild<QComboBox*>(QString::fromLatin1(objectName));
}

QString BacktestWindow::Message() const {
    return QString::fromStdString(message_);
}

lunavel::BacktestQuery BacktestWindow::Query() const {
    lunavel::BacktestQuery query;
    // With no days known, from and to keep the query's own defaults.
    if (dayCount_ > 0) {
        query.from = DateText(fromEdit_->date());
        query.to = DateText(toEdit_->date());
    }
    query.course = StoredChoice(*courseBox_);
    query.surface = surfaceBox_->currentIndex();
    const lunavel::RangeChoice& distance =
        lunavel::DistanceBands()[static_cast<std::size_t>(std::max(0, distanceBox_->currentIndex()))];
    query.minDistance = distance.min;
    query.maxDistance = distance.max;
    query.raceClass = StoredChoice(*classBox_);
    query.type = StoredChoice(*typeBox_);
    query.mark = StoredChoice(*markBox_);
    const lunavel::RangeChoice& popularity =
        lunavel::PopularityBands()[static_cast<std::size_t>(std::max(0, popularityBox_->currentIndex()))];
    query.minPopularity = popularity.min;
    query.maxPopularity = popularity.max;
    query.going = StoredChoice(*goingBox_);
    const lunavel::RangeChoice& runners =
        lunavel::RunnersBands()[static_cast<std::size_t>(std::max(0, runnersBox_->currentIndex()))];
    query.minRunners = runners.min;
    query.maxRunners = runners.max;
    // The frame is queried by its index in the box, where 0 is the box's first item.
    query.frame = std::max(0, frameBox_->currentIndex());
    query.style = StoredChoice(*styleBox_);
    query.change = StoredChoice(*changeBox_);
    query.jockey = NameChoice(*jockeyBox_);
    query.trainer = NameChoice(*trainerBox_);
    query.by = static_cast<lunavel::BacktestGrouping>(std::max(0, groupingBox_->currentIndex()));
    query.seriesKey = seriesKey_;
    return query;
}

void BacktestWindow::SetBusy(bool busy) {
    // Disabling the focused widget moves the focus away, so the widget that had it is remembered
    // and given the focus back if it is enabled again.
    if (busy) focusBeforeBusy_ = focusWidget();
    for (QWidget* w : std::initializer_list<QWidget*>{
             fromEdit_,     toEdit_,          courseBox_,     surfaceBox_, distanceBox_, classBox_,
             typeBox_,      markBox_,         popularityBox_, goingBox_,   runnersBox_,  frameBox_,
             styleBox_,     changeBox_,       jockeyBox_,     trainerBox_, groupingBox_, sourceBox_,
             updateButton_, updateNowButton_, table_})
        w->setEnabled(!busy);
    gauge_->setValue(0);
    gauge_->setVisible(busy);
    cancelButton_->setVisible(busy);
    if (busy) {
        // Copy and save are only disabled here; Render enables them again once there are groups
        // and no job runs.
        copyButton_->setEnabled(false);
        saveButton_->setEnabled(false);
    } else if (focusBeforeBusy_ != nullptr && focusBeforeBusy_->isEnabled()) {
        focusBeforeBusy_->setFocus();
    }
}

void BacktestWindow::updateResults() {
    // A second update, or an update while a re-analysis runs, is ignored.
    if (work_->Running()) return;
    SetBusy(true);
    statusBar()->showMessage(QStringLiteral("成績のデータベースを更新しています..."));
    auto outcome = std::make_shared<UpdateOutcome>();
    const std::filesystem::path folder = dataFolder_;
    lunavel::gui::BackgroundWork* work = work_;
    work_->Start(
        [outcome, folder, work] {
            lunavel::ResultsProgress progress;
            progress.step = [work](int done, int total) {
                work->Progress(total > 0 ? done * 100 / total : 0);
            };
            progress.cancelled = [work] { return work->Cancelled(); };
            const fs::path db = lunavel::ResultsDatabasePath(folder);
            // Checked before the update runs, because the update may create the file.
            const bool existed = fs::exists(db);
            outcome->update = lunavel::UpdateResults(folder, progress);
            outcome->period = lunavel::PeriodOfDays(lunavel::ListDays(folder));
            if (outcome->update.cancelled) {
                // A stopped first update leaves an empty database. One kept from before may be
                // empty too (stopped the same way last time): only a look at it tells.
                outcome->empty = !existed || !fs::exists(db);
                // The database is opened only when a kept file exists and there are days; a read
                // that fails leaves empty false.
                if (!outcome->empty && outcome->period.days > 0) {
                    try {
                        outcome->empty = lunavel::ResultsDayCount(folder) == 0;
                    } catch (const std::exception&) {
                        // Unreadable: the backtest that follows says why.
                    }
                }
            }
        },
        [this, outcome](std::exception_ptr error) {
            SetBusy(false);
            statusBar()->clearMessage();
            std::string problem;
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                problem = e.what();
            }
            // The update failed. Everything shown is cleared and the period is forgotten, so the
            // next update treats the period as new.
            if (!problem.empty()) {
                // A refused or unreadable database is left as it is; nothing is shown from it.
                databaseReady_ = false;
                resultsBuilt_ = false;
                dayCount_ = 0;
                result_ = {};
                message_ = problem;
                Render();
                MessageBoxes::critical(this, kTitle, QString::fromStdString(problem));
                emit updateFinished();
                return;
            }
            const lunavel::ResultsUpdate& update = outcome->update;
            // A database that exists is ready; it counts as built only when a cancel did not leave
            // it empty.
            databaseReady_ = std::filesystem::exists(lunavel::ResultsDatabasePath(dataFolder_));
            resultsBuilt_ = databaseReady_ && !outcome->empty;
            if (update.cancelled)
                statusBar()->showMessage(QStringLiteral("更新を中止しました。データベースは元のままです。"),
                                         lunavel::kConfirmationMilliseconds);
            // The period: the stored one at the first update, and the library's ends followed when
            // the period reached them.
            const bool firstRange = dayCount_ == 0;
            const QDate oldFirst = DateOf(firstDate_);
            const QDate oldLast = DateOf(lastDate_);
            // An end edit that sat on the old first or last day moves with the library's ends. The
            // library grows from one end to the next, and a start on the old first day follows the
            // new first day, while an end set before the old last day keeps its date, clamped into
            // the new range.
            const bool followFirst = firstRange || fromEdit_->date() == oldFirst;
            const bool followLast = firstRange || toEdit_->date() == oldLast;
            dayCount_ = outcome->period.days;
            firstDate_ = outcome->period.first;
            lastDate_ = outcome->period.last;
            if (dayCount_ > 0) {
                const QSignalBlocker blockFrom(fromEdit_);
                const QSignalBlocker blockTo(toEdit_);
                fromEdit_->setDateRange(DateOf(firstDate_), DateOf(lastDate_));
                toEdit_->setDateRange(DateOf(firstDate_), DateOf(lastDate_));
                QDate from = DateOf(firstDate_);
                QDate to = DateOf(lastDate_);
                if (firstRange) {
                    const QDate storedFrom = DateOf(lunavel::ReadTextSetting(settings_, kSection, "From"));
                    const QDate storedTo = DateOf(lunavel::ReadTextSetting(settings_, kSection, "To"));
                    // Stored dates are used only when they fall inside the library's range, and a
                    // stored end only when it is not before the start just chosen.
                    if (storedFrom.isValid() && storedFrom >= from && storedFrom <= to) from = storedFrom;
                    if (storedTo.isValid() && storedTo >= from && storedTo <= to) to = storedTo;
                } else {
                    if (!followFirst) from = std::clamp(fromEdit_->date(), from, to);
                    if (!followLast) to = std::clamp(toEdit_->date(), from, to);
                }
                fromEdit_->setDate(from);
                toEdit_->setDate(to);
                // The dates were set with signals blocked, so no runs started; linking them now
                // sets each edit's limit from the other.
                LinkPeriod();
            }
            message_.clear();
            // A false flag third argument is passed here; when results are not built, the message
            // comes from an empty result, and the update-now button appears next to it.
            if (!resultsBuilt_) message_ = lunavel::BacktestEmptyMessage({}, dayCount_, false);
            // Sets built meanwhile are offered; a set gone is no longer the source.
            FillSources();
            // The stored source is restored only at the first update, after FillSources has
            // offered the sets built in the meantime.
            if (firstRange) RestoreSource();
            runBacktest();
            if (!update.notice.empty())
                MessageBoxes::information(this, kTitle, QString::fromStdString(update.notice));
            if (!update.skipped.empty()) {
                QString list = QStringLiteral("読めなかった開催日があります。その日を除いて検証します。\n");
                for (const lunavel::SkippedDay& day : update.skipped)
                    list += QStringLiteral("\n%1: %2")
                                .arg(QString::fromStdString(day.key), QString::fromStdString(day.problem));
                MessageBoxes::warning(this, kTitle, list);
            }
            emit updateFinished();
        });
}

// Runs the backtest for the current query. It does nothing while a job runs or before the first
// show. With no built results, it draws the message the update left. With the stored analysis, it
// runs at once on the window's thread. With any other source, it only restarts the delay timer
// that later starts RunWithSource.
void BacktestWindow::runBacktest() {
    if (work_->Running() || !opened_) return;
    if (!resultsBuilt_) {
        // The message the update left stands: a refused database, or results not built yet.
        result_ = {};
        Render();
        return;
    }
    ShowOverlap();
    if (Source().kind != lunavel::StatsSource::Kind::Default) {
        statusBar()->showMessage(QStringLiteral("選んだ統計で開催日を分析し直します..."));
        analysisDelay_->start();
        return;
    }
    // Back to the stored analysis before a waiting run began: it is not wanted any more.
    if (analysisDelay_->isActive()) {
        analysisDelay_->stop();
        statusBar()->clearMessage();
    }
    message_.clear();
    try {
        // RunBacktest runs on the window's thread, so the window waits while it answers.
        result_ = lunavel::RunBacktest(dataFolder_, Query());
        const bool traced =
            std::any_of(result_.groups.begin(), result_.groups.end(),
                        [this](const lunavel::BacktestGroup& g) { return g.key == seriesKey_; });
        if (!seriesKey_.empty() && !traced) {
            // The chosen group is gone under the new filters: the first group is traced instead.
            seriesKey_.clear();
            // The second run queries with seriesKey_ cleared.
            result_ = lunavel::RunBacktest(dataFolder_, Query());
        }
        message_ = lunavel::BacktestEmptyMessage(result_, dayCount_);
    } catch (const std::exception& e) {
        result_ = {};
        message_ = e.what();
    }
    OfferNames();
    Render();
}

// Reruns only when the typed jockey or trainer differs from the names the shown result was queried
// with, so leaving the box unchanged, or picking the name it already holds, starts nothing.
void BacktestWindow::followNameFilter() {
    const lunavel::BacktestQuery query = Query();
    // Leaving the box unchanged is no new query.
    if (query.jockey == result_.query.jockey && query.trainer == result_.query.trainer) return;
    runBacktest();
}

// After a grouping by jockey or trainer, offers that box the names of the groups found, skipping
// "なし". The text typed is kept and no item is chosen, and signals are blocked, so refilling starts
// no run. For other groupings, or with no groups, the box keeps what it has.
void BacktestWindow::OfferNames() {
    QComboBox* box = result_.query.by == lunavel::BacktestGrouping::Jockey    ? jockeyBox_
                     : result_.query.by == lunavel::BacktestGrouping::Trainer ? trainerBox_
                                                                              : nullptr;
    if (box == nullptr || result_.groups.empty()) return;
    const QSignalBlocker quiet(box);
    const QString typed = box->currentText();
    box->clear();
    for (const lunavel::BacktestGroup& g : result_.groups)
        if (g.key != "なし") box->addItem(QString::fromStdString(g.key));
    box->setCurrentIndex(-1);
    box->setEditText(typed);
}

void BacktestWindow::Render() {
    // rendering_ makes followChosenRow ignore the selection changes that filling the table and
    // selectRow cause, so drawing never starts another run.
    rendering_ = true;
    QStringList headings;
    for (int c = 0; c < lunavel::kBacktestColumns; ++c)
        headings << QString::fromStdString(
            lunavel::BacktestHeading(static_cast<lunavel::BacktestColumn>(c), result_.intervalLevel));
    table_->setHorizontalHeaderLabels(headings);
    table_->clearContents();
    const std::vector<const lunavel::BacktestGroup*> rows = lunavel::BacktestTableGroups(result_);
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const lunavel::BacktestGroup& group = *rows[static_cast<std::size_t>(r)];
        // The total row is told apart by address, because BacktestTableGroups hands out pointers
        // into result_.
        const bool total = &group == &result_.total;
        for (int c = 0; c < lunavel::kBacktestColumns; ++c) {
            const auto column = static_cast<lunavel::BacktestColumn>(c);
            auto* item =
                new QTableWidgetItem(QString::fromStdString(lunavel::BacktestCellText(group, column)));
            item->setTextAlignment(
                column == lunavel::BacktestColumn::Key ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
            item->setToolTip(QString::fromStdString(lunavel::BacktestCellTip(group, column)));
            if (total) {
                // The foot of the table: set apart, and not a group whose return can be traced.
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setBackground(QColor(0xEE, 0xF1, 0xF5));
                // Only ItemIsEnabled is left, so the total row cannot be selected or traced.
                item->setFlags(Qt::ItemIsEnabled);
            }
            table_->setItem(r, c, item);
        }
        // The row of the group whose return is traced is selected, so the table shows which series
        // the picture draws.
        if (!total && group.key == result_.seriesKey) table_->selectRow(r);
    }
    rendering_ = false;
    messageLine_->setText(QString::fromStdString(message_));
    messageLine_->setVisible(!message_.empty());
    // The update-now button offers an update only when the library has days but no results are
    // built from them.
    updateNowButton_->setVisible(!resultsBuilt_ && dayCount_ > 0);
    const bool figures = resultsBuilt_ && dayCount_ > 0;
    const std::string comparison = lunavel::ComparisonText(result_);
    const std::string warning = lunavel::ManyGroupsWarning(result_);
    comparisonLine_->setText(QString::fromStdString(comparison));
    comparisonLine_->setVisible(figures && !comparison.empty());
    warningLine_->setText(QString::fromStdString(warning));
    warningLine_->setVisible(figures && !warning.empty());
    ticketLine_->setText(QString::fromStdString(lunavel::TicketHitsText(result_)));
    unknownLine_->setText(QString::fromStdString(lunavel::UnknownRunnersText(result_)));
    ticketLine_->setVisible(figures);
    unknownLine_->setVisible(figures);
    // Before the first update has ended nothing is known yet, not even that nothing passes.
    const QString pictureMessage = figures            ? QString()
                                   : message_.empty() ? QStringLiteral("成績を読み込んでいます...")
                                                      : QString::fromStdString(message_);
    rateChart_->SetResult(&result_, pictureMessage);
    returnChart_->SetResult(&result_, pictureMessage);
    // Nothing can be copied or saved while a job runs or when no group passed the filters.
    const bool any = !result_.groups.empty() && !work_->Running();
    copyButton_->setEnabled(any);
    saveButton_->setEnabled(any);
}

// Uses the current row as an index into result_.groups. A row at or past that count is ignored,
// and so is the row that is already traced, so choosing a row reruns only for a new group.
void BacktestWindow::followChosenRow() {
    if (rendering_) return;
    const int row = table_->currentRow();
    if (row < 0 || row >= static_cast<int>(result_.groups.size())) return;
    const std::string key = result_.groups[static_cast<std::size_t>(row)].key;
    if (key == result_.seriesKey) return;
    seriesKey_ = key;
    runBacktest();
}

void BacktestWindow::copyTable() {
    // Copying an empty result does nothing and shows no confirmation.
    if (result_.groups.empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(lunavel::BacktestTabText(result_)));
    statusBar()->showMessage(QStringLiteral("表をクリップボードにコピーしました。"),
                             lunavel::kConfirmationMilliseconds);
}

void BacktestWindow::saveTable() {
    if (result_.groups.empty()) return;
    // The dialog opens in the folder remembered under "Backtest", with a name proposed from the
    // query of the result being saved.
    const QString path = lunavel::gui::FileDialogs::getSaveFileName(
        this, QStringLiteral("成績検証の表をCSVファイルとして保存"),
        lunavel::gui::InRememberedFolder(
            settings_, "Backtest", QString::fromStdString(lunavel::ProposedBacktestFileName(result_.query))),
        lunavel::gui::FileDialogs::qtFilter(QStringLiteral("CSVファイル(*.csv)|*.csv")),
        QStringLiteral("csv"));
    if (path.isEmpty()) return;
    // The folder is remembered before writing, so even a failed write keeps the folder for the
    // next save.
    lunavel::gui::RememberFolder(settings_, "Backtest", path);
    try {
        // WriteFileAtomic writes the CSV bytes of the shown result; a failure is shown as an
        // error.
        lunavel::WriteFileAtomic(std::filesystem::path(path.toStdString()),
                                 lunavel::BacktestCsvBytes(result_));
        statusBar()->showMessage(QString::fromStdString(lunavel::WrittenMessage(
                                     "成績検証の表", QDir::toNativeSeparators(path).toStdString())),
                                 lunavel::kConfirmationMilliseconds);
    } catch (const std::exception& e) {
        MessageBoxes::critical(this, kTitle, QString::fromUtf8(e.what()));
    }
}

void BacktestWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show starts the update; later shows, such as after minimizing, start nothing.
    if (opened_) return;
    opened_ = true;
    updateResults();
}

void BacktestWindow::closeEvent(QCloseEvent* event) {
    // An update cut short is rolled back: the database stays as it was.
    analysisDelay_->stop();
    // Stopping the delay first keeps a waiting re-analysis from starting after the window has
    // begun to close. CancelAndWait then blocks until the worker has ended, before the settings
    // are written and the window is deleted.
    work_->CancelAndWait();
    SaveSettings();
    event->accept();
}
