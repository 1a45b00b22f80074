/*
 * Builds statistics sets from the imported race days, lists the sets already built, removes them
 * and picks the set used for scoring, with each slow step run through one BackgroundWork. On its
 * first show the dialog lists the library's days on the worker, and that result decides whether
 * the period edits and the build button come on. A build checks the name, the period and an
 * existing set on the window's thread, then runs the results update and the set build on the
 * worker. Removal is also a worker job, working from a copy of the setting. SetBusy switches the
 * controls around every job, and `sets_` backs the table rows that ChosenSet maps a selection to.
 */
#include "gui/StatsSetDialog.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <optional>

#include "PeriodEdits.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/settings/settings.h"
#include "gui/BackgroundWork.h"
#include "gui/Dialogs.h"
#include "gui/StatsSourceBox.h"

using lunavel::gui::MessageBoxes;

namespace {

using lunavel::gui::DateOf;
using lunavel::gui::DateText;
using lunavel::gui::SetUpPeriodEdits;

// Used both as the window title and as the title of every message box the dialog shows.
const QString kTitle = QStringLiteral("統計セット");

// What the worker found of the library: its stored days' range.
using DaysOutcome = lunavel::StoredPeriod;

// What a build did: the update of the database, and the set (none when stopped).
struct BuildOutcome {
    lunavel::ResultsUpdate update;
    // The finish callback reads an empty summary with no exception as a stop by the user, and a
    // filled one as a finished build.
    std::optional<lunavel::StatsSetSummary> summary;
};

// Every cell is centred vertically on top of the given horizontal alignment; setItem hands the new
// item to the table, which then owns it.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

}  // namespace

StatsSetDialog::StatsSetDialog(const std::filesystem::path& dataFolder, lunavel::SettingsStore& settings,
                               QWidget* parent)
    : QDialog(parent), dataFolder_(dataFolder), settings_(settings) {
    setObjectName(QStringLiteral("frmStatsSets"));
    setWindowTitle(kTitle);
    // One job at a time: Running() guards build and removal, and the destructor and reject() wait
    // on this object.
    work_ = new lunavel::gui::BackgroundWork(this);

    // A new set: its name and period, the build with its progress, the summary after it.
    auto* buildGroup = new QGroupBox(QStringLiteral("取り込んだ開催日の成績から統計セットを作る"), this);
    nameEdit_ = new QLineEdit(buildGroup);
    nameEdit_->setObjectName(QStringLiteral("txtName"));
    nameEdit_->setPlaceholderText(QStringLiteral("例: 2010年前半"));
    fromEdit_ = new QDateEdit(buildGroup);
    toEdit_ = new QDateEdit(buildGroup);
    SetUpPeriodEdits(*fromEdit_, *toEdit_);
    // Usable once the library's range is known.
    fromEdit_->setEnabled(false);
    toEdit_->setEnabled(false);
    auto* nameCaption = new QLabel(QStringLiteral("名前(&N)："), buildGroup);
    nameCaption->setBuddy(nameEdit_);
    auto* periodCaption = new QLabel(QStringLiteral("期間(&P)："), buildGroup);
    periodCaption->setBuddy(fromEdit_);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(fromEdit_);
    periodRow->addWidget(new QLabel(QStringLiteral("〜"), buildGroup));
    periodRow->addWidget(toEdit_);
    periodRow->addStretch(1);
    auto* fields = new QFormLayout;
    fields->addRow(nameCaption, nameEdit_);
    fields->addRow(periodCaption, periodRow);

    buildButton_ = new QPushButton(QStringLiteral("作成(&B)"), buildGroup);
    buildButton_->setObjectName(QStringLiteral("btnBuild"));
    buildButton_->setToolTip(QStringLiteral("成績のデータベースを更新してから、期間の成績を集計します"));
    // Stays off until ListDaysOnWorker finds at least one day and SetBusy(false) turns it on.
    buildButton_->setEnabled(false);
    gauge_ = new QProgressBar(buildGroup);
    gauge_->setObjectName(QStringLiteral("prgBuild"));
    // The worker reports whole percents, so 0 to 100 covers a full phase.
    gauge_->setRange(0, 100);
    gauge_->hide();
    cancelButton_ = new QPushButton(QStringLiteral("中止(&C)"), buildGroup);
    cancelButton_->setObjectName(QStringLiteral("btnCancel"));
    cancelButton_->setToolTip(QStringLiteral("作成を中止 (データベースと統計セットは元のまま)"));
    // Not auto-default, so Enter goes to the build button, which SetBusy makes the default while
    // the dialog is not busy.
    cancelButton_->setAutoDefault(false);
    cancelButton_->hide();
    auto* buildRow = new QHBoxLayout;
    buildRow->addWidget(buildButton_);
    buildRow->addWidget(gauge_, 1);
    buildRow->addWidget(cancelButton_);
    buildRow->addStretch(0);
    stateLine_ = new QLabel(buildGroup);
    stateLine_->setObjectName(QStringLiteral("lblState"));
    stateLine_->setWordWrap(true);

    auto* buildLayout = new QVBoxLayout(buildGroup);
    buildLayout->addLayout(fields);
    buildLayout->addLayout(buildRow);
    buildLayout->addWidget(stateLine_);

    // The built sets, the summary of the chosen one, and the set in use.
    auto* setsGroup = new QGroupBox(QStringLiteral("作った統計セット"), this);
    // Six columns, matching the six labels and the columns 0 to 5 that FillSets writes.
    setsTable_ = new QTableWidget(0, 6, setsGroup);
    setsTable_->setObjectName(QStringLiteral("grdSets"));
    setsTable_->setHorizontalHeaderLabels({QStringLiteral("名前"), QStringLiteral("期間"),
                                           QStringLiteral("開催日"), QStringLiteral("出走"),
                                           QStringLiteral("ファイル"), QStringLiteral("30走以上の欄")});
    setsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    setsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    setsTable_->setTabKeyNavigation(false);
    setsTable_->verticalHeader()->hide();
    setsTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* setsCaption = new QLabel(QStringLiteral("一覧(&L)："), setsGroup);
    setsCaption->setBuddy(setsTable_);
    summaryText_ = new QPlainTextEdit(setsGroup);
    summaryText_->setObjectName(QStringLiteral("txtSummary"));
    summaryText_->setReadOnly(true);
    summaryText_->setTabChangesFocus(true);
    summaryText_->setPlaceholderText(QStringLiteral("一覧で選んだ統計セットの概要をここに表示します。"));
    // Fixed at seven text lines plus 12 pixels, so a long summary scrolls instead of growing the
    // window.
    summaryText_->setFixedHeight(summaryText_->fontMetrics().lineSpacing() * 7 + 12);
    sourceBox_ = new StatsSourceBox(dataFolder_, setsGroup);
    sourceBox_->setObjectName(QStringLiteral("cmbStatsSource"));
    auto* sourceCaption = new QLabel(QStringLiteral("得点に使う統計(&U)："), setsGroup);
    sourceCaption->setBuddy(sourceBox_);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourceCaption);
    sourceRow->addWidget(sourceBox_, 1);
    removeButton_ = new QPushButton(QStringLiteral("削除(&D)"), setsGroup);
    removeButton_->setObjectName(QStringLiteral("btnRemove"));
    removeButton_->setToolTip(QStringLiteral("一覧で選んだ統計セットを削除します"));
    removeButton_->setAutoDefault(false);
    removeButton_->setEnabled(false);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(setsTable_, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(removeButton_);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    auto* setsLayout = new QVBoxLayout(setsGroup);
    setsLayout->addWidget(setsCaption);
    setsLayout->addLayout(listRow, 1);
    setsLayout->addWidget(summaryText_);
    setsLayout->addLayout(sourceRow);

    closeButton_ = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    closeButton_->setObjectName(QStringLiteral("btnClose"));
    closeButton_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildGroup);
    layout->addWidget(setsGroup, 1);
    layout->addLayout(buttons);

    setTabOrder(nameEdit_, fromEdit_);
    setTabOrder(fromEdit_, toEdit_);
    setTabOrder(toEdit_, buildButton_);
    setTabOrder(buildButton_, cancelButton_);
    setTabOrder(cancelButton_, setsTable_);
    setTabOrder(setsTable_, removeButton_);
    setTabOrder(removeButton_, summaryText_);
    setTabOrder(summaryText_, sourceBox_);
    setTabOrder(sourceBox_, closeButton_);

    connect(buildButton_, &QPushButton::clicked, this, &StatsSetDialog::buildSet);
    connect(nameEdit_, &QLineEdit::returnPressed, this, &StatsSetDialog::buildSet);
    // Cancel goes straight to the job, which the build's cancelled callback then sees through
    // Cancelled().
    connect(cancelButton_, &QPushButton::clicked, work_, &lunavel::gui::BackgroundWork::Cancel);
    connect(closeButton_, &QPushButton::clicked, this, &StatsSetDialog::reject);
    connect(work_, &lunavel::gui::BackgroundWork::progressChanged, gauge_, &QProgressBar::setValue);
    connect(setsTable_, &QTableWidget::itemSelectionChanged, this, &StatsSetDialog::showChosenSet);
    connect(removeButton_, &QPushButton::clicked, this, &StatsSetDialog::removeSet);
    // Emits the chosen entry's text only when the user picks an entry, since activated is not sent
    // for a Fill or any other programmatic change.
    connect(sourceBox_, &QComboBox::activated, this,
            [this] { emit sourceChosen(QString::fromStdString(sourceBox_->ChosenText())); });

    // Only a source of the Built kind names a set, so only then is its row preselected; any other
    // source leaves the table without a selection.
    const std::string inUse = lunavel::ReadTextSetting(settings_, "Statistics", "Source");
    sourceBox_->Fill(inUse);
    const std::optional<lunavel::StatsSource> source = lunavel::ParseStatsSource(inUse);
    FillSets(source && source->kind == lunavel::StatsSource::Kind::Built ? source->name : std::string());
    // Never smaller than 620 by 520 pixels, even when the size hint is smaller.
    resize(sizeHint().expandedTo(QSize(620, 520)));
}

StatsSetDialog::~StatsSetDialog() {
    // A build still running stops before the window's members go; nothing is written then.
    work_->CancelAndWait();
}

// The days are listed once, on the first show; opened_ keeps a later show from starting another
// listing.
void StatsSetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (opened_) return;
    opened_ = true;
    nameEdit_->setFocus();
    ListDaysOnWorker();
}

void StatsSetDialog::reject() {
    work_->CancelAndWait();
    QDialog::reject();
}

void StatsSetDialog::ListDaysOnWorker() {
    stateLine_->setText(QStringLiteral("取り込んだ開催日を調べています..."));
    // Shared by the worker and the finish callback. The folder is copied so that the worker never
    // reads the dialog's members.
    auto outcome = std::make_shared<DaysOutcome>();
    const std::filesystem::path folder = dataFolder_;
    work_->Start([outcome, folder] { *outcome = lunavel::PeriodOfDays(lunavel::ListDays(folder)); },
                 [this, outcome](std::exception_ptr error) {
                     stateLine_->clear();
                     try {
                         // An error shows its text, but the outcome is still applied below; it
                         // keeps its default value when the job threw before assigning it.
                         if (error) std::rethrow_exception(error);
                     } catch (const std::exception& e) {
                         stateLine_->setText(QString::fromUtf8(e.what()));
                     }
                     dayCount_ = outcome->days;
                     if (dayCount_ > 0) {
                         // The whole library by default.
                         for (QDateEdit* edit : {fromEdit_, toEdit_})
                             edit->setDateRange(DateOf(outcome->first), DateOf(outcome->last));
                         fromEdit_->setDate(DateOf(outcome->first));
                         toEdit_->setDate(DateOf(outcome->last));
                     } else if (!error) {
                         stateLine_->setText(QStringLiteral(
                             "取り込んだ開催日がありません。MOLデータを読み込むと、その日の成績から"
                             "統計セットを作れます。"));
                     }
                     // Nothing marked the dialog busy before this job; this call is what enables
                     // the period edits and the build button once dayCount_ is known.
                     SetBusy(false);
                     emit daysListed();
                 });
}

void StatsSetDialog::SetBusy(bool busy, bool stoppable) {
    // The focus is remembered only when entering busy, and restored on leaving busy if that widget
    // is still enabled.
    if (busy) focusBeforeBusy_ = focusWidget();
    const bool days = dayCount_ > 0;
    nameEdit_->setEnabled(!busy);
    fromEdit_->setEnabled(!busy && days);
    toEdit_->setEnabled(!busy && days);
    buildButton_->setEnabled(!busy && days);
    buildButton_->setDefault(!busy && days);
    setsTable_->setEnabled(!busy);
    // Remove needs a chosen row, so clearing the selection turns it off again.
    removeButton_->setEnabled(!busy && ChosenSet() != nullptr);
    sourceBox_->setEnabled(!busy);
    // Every switch resets the gauge, so a new job starts from zero.
    gauge_->setValue(0);
    gauge_->setVisible(busy && stoppable);
    cancelButton_->setVisible(busy && stoppable);
    // A stoppable job puts the focus on Cancel, so the user can stop it from the keyboard.
    if (busy && stoppable) {
        cancelButton_->setFocus();
    } else if (focusBeforeBusy_ != nullptr && focusBeforeBusy_->isEnabled()) {
        focusBeforeBusy_->setFocus();
    }
}

void StatsSetDialog::buildSet() {
    // Enter in the name edit also lands here, so a running job or an empty library must make this
    // a no-op.
    if (work_->Running() || dayCount_ <= 0) return;
    const QString typed = nameEdit_->text().trimmed();
    const std::string name = typed.toStdString();
    // The trimmed name is checked; any problem text stops the build and returns the focus to the
    // name.
    if (const std::string problem = lunavel::StatsSetNameProblem(name); !problem.empty()) {
        MessageBoxes::warning(this, kTitle, QString::fromStdString(problem));
        nameEdit_->setFocus();
        return;
    }
    if (fromEdit_->date() > toEdit_->date()) {
        MessageBoxes::warning(this, kTitle, QStringLiteral("期間の始めが終わりより後になっています。"));
        fromEdit_->setFocus();
        return;
    }
    bool replace = false;
    // An existing name needs a Yes (No is the default); the answer travels to BuildStatsSet as
    // `replace`.
    if (lunavel::StatsSetExists(dataFolder_, name)) {
        const auto answer = MessageBoxes::question(
            this, kTitle,
            QStringLiteral("統計セット %1 はもうあります。作り直して置き換えますか？").arg(typed),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
        replace = true;
    }
    // The period goes to the worker as text, taken from the edits now on the window's thread.
    const lunavel::StatsPeriod period{DateText(fromEdit_->date()), DateText(toEdit_->date())};

    SetBusy(true);
    stateLine_->setText(QStringLiteral("成績のデータベースを更新しています..."));
    auto outcome = std::make_shared<BuildOutcome>();
    const std::filesystem::path folder = dataFolder_;
    lunavel::gui::BackgroundWork* work = work_;
    work_->Start(
        [this, outcome, folder, work, name, period, replace] {
            lunavel::ResultsProgress progress;
            // The same callbacks serve both phases. Example: done 3 of total 12 reports 25; a
            // total of 0 reports 0 and avoids dividing by zero.
            progress.step = [work](int done, int total) {
                work->Progress(total > 0 ? done * 100 / total : 0);
            };
            progress.cancelled = [work] { return work->Cancelled(); };
            outcome->update = lunavel::UpdateResults(folder, progress);
            // A stop during the update leaves the summary empty, so the set build never starts and
            // the finish reports a stop.
            if (outcome->update.cancelled) return;
            // The window is alive while the job runs: its end waits for the job.
            QMetaObject::invokeMethod(
                this, [this] { stateLine_->setText(QStringLiteral("統計を集計しています...")); },
                Qt::QueuedConnection);
            outcome->summary = lunavel::BuildStatsSet(folder, name, period, replace, progress);
        },
        [this, outcome, name](std::exception_ptr error) {
            // Error, stop and success are told apart in that order. The update's notice and its
            // skipped days are shown afterwards in every case, even after an error.
            SetBusy(false);
            std::string problem;
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                problem = e.what();
            }
            if (!problem.empty()) {
                stateLine_->setText(QStringLiteral("統計セットは作りませんでした。"));
                MessageBoxes::critical(this, kTitle, lunavel::gui::BoxText(problem));
            } else if (!outcome->summary) {
                stateLine_->setText(
                    QStringLiteral("作成を中止しました。成績のデータベースと統計セットは元のままです。"));
            } else {
                built_ = true;
                stateLine_->setText(
                    QStringLiteral("統計セット %1 を作りました。").arg(QString::fromStdString(name)));
                // The source box is refilled from the setting so the new set appears among its
                // choices.
                sourceBox_->Fill(lunavel::ReadTextSetting(settings_, "Statistics", "Source"));
                // Selects the new set's row; the summary is then set from the build's own result.
                FillSets(name);
                summaryText_->setPlainText(
                    QString::fromStdString(lunavel::StatsSummaryText(*outcome->summary)));
            }
            if (!outcome->update.notice.empty())
                MessageBoxes::information(this, kTitle, QString::fromStdString(outcome->update.notice));
            if (!outcome->update.skipped.empty()) {
                // One line per skipped day, as its key, a colon and the reason.
                QString list = QStringLiteral("読めなかった開催日があります。その日を除いて集計しました。\n");
                for (const lunavel::SkippedDay& day : outcome->update.skipped)
                    list += QStringLiteral("\n%1: %2")
                                .arg(QString::fromStdString(day.key), QString::fromStdString(day.problem));
                MessageBoxes::warning(this, kTitle, list);
            }
            emit buildFinished();
        });
}

void StatsSetDialog::FillSets(const std::string& current) {
    // When listing fails the table ends up empty and the error goes to the state line.
    try {
        sets_ = lunavel::ListStatsSets(dataFolder_);
    } catch (const std::exception& e) {
        sets_.clear();
        stateLine_->setText(QString::fromUtf8(e.what()));
    }
    // Blocks itemSelectionChanged during the refill; showChosenSet runs once at the end instead.
    const QSignalBlocker quiet(setsTable_);
    setsTable_->clearContents();
    setsTable_->setRowCount(static_cast<int>(sets_.size()));
    int chosen = -1;
    const Qt::Alignment right = Qt::AlignRight;
    for (int r = 0; r < setsTable_->rowCount(); ++r) {
        const lunavel::StatsSetSummary& set = sets_[static_cast<std::size_t>(r)];
        setsTable_->setItem(r, 0, Cell(QString::fromStdString(set.name), Qt::AlignLeft));
        // An empty start date marks a set whose summary could not be read: only its name and a
        // note are shown, and the count columns stay blank.
        if (set.from.empty()) {
            setsTable_->setItem(r, 1, Cell(QStringLiteral("概要を読めません"), Qt::AlignLeft));
        } else {
            setsTable_->setItem(
                r, 1, Cell(QString::fromStdString(lunavel::StatsSetPeriodText(set)), Qt::AlignLeft));
            setsTable_->setItem(r, 2, Cell(QString::number(set.days), right));
            setsTable_->setItem(r, 3, Cell(QString::number(set.runs), right));
            setsTable_->setItem(r, 4, Cell(QString::number(set.files), right));
            // Shows the cells with at least 30 runs over all cells, e.g. "120 / 300".
            setsTable_->setItem(r, 5, Cell(QStringLiteral("%1 / %2").arg(set.cells30).arg(set.cells), right));
        }
        if (set.name == current) chosen = r;
    }
    // A name with no matching row leaves nothing selected, which clears the summary and turns off
    // Remove.
    if (chosen >= 0) setsTable_->selectRow(chosen);
    showChosenSet();
}

// Uses the row of the first selected item. The pointer points into `sets_`, so it is valid only
// until the next FillSets replaces the list.
const lunavel::StatsSetSummary* StatsSetDialog::ChosenSet() const {
    const QList<QTableWidgetItem*> chosen = setsTable_->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.first()->row();
    // The bounds check covers a selection that does not match `sets_`, such as the empty table
    // left after a failed listing.
    if (row < 0 || row >= static_cast<int>(sets_.size())) return nullptr;
    return &sets_[static_cast<std::size_t>(row)];
}

void StatsSetDialog::showChosenSet() {
    const lunavel::StatsSetSummary* chosen = ChosenSet();
    // Removal is offered only for a chosen set and only while no job runs.
    removeButton_->setEnabled(chosen != nullptr && !work_->Running());
    if (chosen == nullptr) {
        summaryText_->clear();
        return;
    }
    const lunavel::StatsSetSummary& set = *chosen;
    summaryText_->setPlainText(set.from.empty()
                                   ? QStringLiteral("統計セット %1 の概要（summary.txt）を読めません。")
                                         .arg(QString::fromStdString(set.name))
                                   : QString::fromStdString(lunavel::StatsSummaryText(set)));
}

void StatsSetDialog::removeSet() {
    const lunavel::StatsSetSummary* chosen = ChosenSet();
    if (work_->Running() || chosen == nullptr) return;
    const std::string name = chosen->name;
    const QString shown = QString::fromStdString(name);
    // A set in use is refused before the user is asked anything.
    if (const std::string problem = lunavel::StatsSetInUseProblem(name, settings_); !problem.empty()) {
        MessageBoxes::warning(this, kTitle, QString::fromStdString(problem));
        return;
    }
    const auto answer = MessageBoxes::question(
        this, kTitle,
        QStringLiteral("統計セット %1 を削除しますか？ セットのファイルはすべて消え、元に戻せません。")
            .arg(shown),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;

    // The removal waits for the data folder's hold, as a build does: never on the window's thread.
    SetBusy(true, false);
    stateLine_->setText(QStringLiteral("統計セット %1 を削除しています...").arg(shown));
    const std::filesystem::path folder = dataFolder_;
    // The worker reads a copy of the setting: the window's settings are not for another thread.
    auto settings = std::make_shared<lunavel::MemorySettingsStore>();
    settings->Write("Statistics", "Source", lunavel::ReadTextSetting(settings_, "Statistics", "Source"));
    work_->Start(
        [folder, name, settings] { lunavel::RemoveStatsSet(folder, name, *settings); },
        [this, name, shown](std::exception_ptr error) {
            SetBusy(false);
            std::string problem;
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                problem = e.what();
            }
            if (problem.empty()) {
                stateLine_->setText(QStringLiteral("統計セット %1 を削除しました。").arg(shown));
            } else {
                stateLine_->setText(QStringLiteral("統計セット %1 は削除しませんでした。").arg(shown));
                MessageBoxes::critical(this, kTitle, lunavel::gui::BoxText(problem));
            }
            // The source box is refilled because the removal may change which sets it offers.
            sourceBox_->Fill(lunavel::ReadTextSetting(settings_, "Statistics", "Source"));
            // After a removal nothing is selected; after a failure the same set stays selected.
            FillSets(problem.empty() ? std::string() : name);
            emit removeFinished();
        });
}
