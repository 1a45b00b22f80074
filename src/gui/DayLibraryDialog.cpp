/*
 * Lists the race days stored in the data folder, lets the user filter them and open or remove one.
 * Reload reads the days and the current day's key into a cache, and Filter rebuilds the rows from
 * that cache for the search text. Each row carries its day's key, which SelectedKey reads back, so
 * the selection survives refiltering. Opening passes the key to the open_ callback and locks the
 * dialog through SetOpening until OpenEnded reports the result. Meanwhile reject cancels instead
 * of closing. Removing asks first, then forgets the day and its results and reloads. An event
 * filter routes keys between the search field and the list.
 */
#include "gui/DayLibraryDialog.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/results/results_db.h"
#include "core/text/strings.h"
#include "gui/Dialogs.h"

namespace {

using lunavel::gui::MessageBoxes;

// The caption of every message box this dialog shows.
const QString kTitle = QStringLiteral("ルナヴェル");

// ColCount is not a column; it is the column count and the bound of the per-column loops.
enum Column { ColDate, ColWeekday, ColCourses, ColRaces, ColMainRace, ColState, ColCount };

QString DateText(const std::string& yyyymmdd) {
    return QString::fromStdString(lunavel::SlashDate(yyyymmdd));
}

// The search matches the date as stored or as shown (with or without slashes), the courses and
// the name of any race of the day.
bool Matches(const lunavel::StoredDay& day, const QString& search) {
    if (search.isEmpty()) return true;
    const QString date = QString::fromStdString(day.date);
    QString plain = search;
    plain.remove(u'/');
    if (date.contains(plain) || QString::fromStdString(day.mainRace).contains(search, Qt::CaseInsensitive) ||
        QString::fromStdString(day.courses).contains(search))
        return true;
    return std::any_of(day.raceNames.begin(), day.raceNames.end(), [&](const std::string& name) {
        return QString::fromStdString(name).contains(search, Qt::CaseInsensitive);
    });
}

// Tooltip and message text: the stored problem, then the advice for unreadable days or for
// otherwise damaged ones.
QString DamagedText(const lunavel::StoredDay& day) {
    return QString::fromStdString(day.problem) + u'\n' +
           QString::fromUtf8(day.state == lunavel::DayState::Unreadable ? lunavel::kUnreadableDayAdvice
                                                                        : lunavel::kDamagedDayAdvice);
}

}  // namespace

DayLibraryDialog::DayLibraryDialog(std::filesystem::path dataFolder, OpenDay open,
                                   std::function<void()> cancel, QWidget* owner)
    : QDialog(owner), dataFolder_(std::move(dataFolder)), open_(std::move(open)), cancel_(std::move(cancel)) {
    setObjectName(QStringLiteral("frmDays"));
    setWindowTitle(QStringLiteral("開催日一覧"));
    resize(760, 420);

    auto* search = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("検索(&F):"), this);
    searchEdit_ = new QLineEdit(this);
    searchEdit_->setObjectName(QStringLiteral("edtSearch"));
    searchEdit_->setPlaceholderText(QStringLiteral("日付またはレース名"));
    searchEdit_->setClearButtonEnabled(true);
    label->setBuddy(searchEdit_);
    search->addWidget(label);
    search->addWidget(searchEdit_, 1);

    dayList_ = new QTreeWidget(this);
    dayList_->setObjectName(QStringLiteral("lstDays"));
    dayList_->setColumnCount(ColCount);
    dayList_->setHeaderLabels({QStringLiteral("日付"), QStringLiteral("曜日"), QStringLiteral("開催"),
                               QStringLiteral("レース数"), QStringLiteral("メインレース"),
                               QStringLiteral("状態")});
    dayList_->setRootIsDecorated(false);
    dayList_->setUniformRowHeights(true);
    dayList_->setAllColumnsShowFocus(true);
    dayList_->header()->setStretchLastSection(false);
    dayList_->header()->setSectionResizeMode(ColMainRace, QHeaderView::Stretch);
    dayList_->setColumnWidth(ColDate, 100);
    dayList_->setColumnWidth(ColWeekday, 44);
    dayList_->setColumnWidth(ColCourses, 140);
    dayList_->setColumnWidth(ColRaces, 70);
    dayList_->setColumnWidth(ColState, 60);

    openButton_ = new QPushButton(QStringLiteral("開く(&O)"), this);
    openButton_->setObjectName(QStringLiteral("btnOpen"));
    openButton_->setDefault(true);
    removeButton_ = new QPushButton(QStringLiteral("削除(&D)"), this);
    removeButton_->setObjectName(QStringLiteral("btnRemove"));
    closeButton_ = new QPushButton(QStringLiteral("閉じる"), this);
    closeButton_->setObjectName(QStringLiteral("btnClose"));
    // Moves while a day is being opened; its files are copied, not counted.
    busyBar_ = new QProgressBar(this);
    busyBar_->setObjectName(QStringLiteral("barOpening"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator instead of a percentage.
    busyBar_->setRange(0, 0);
    busyBar_->setTextVisible(false);
    busyBar_->setFixedSize(160, 14);
    busyBar_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(busyBar_);
    buttons->addStretch(1);
    buttons->addWidget(openButton_);
    buttons->addWidget(removeButton_);
    buttons->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(dayList_, 1);
    layout->addLayout(buttons);

    // Each keystroke refilters the cached days_; the library on disk is read only by Reload.
    connect(searchEdit_, &QLineEdit::textChanged, this, [this] { Filter(); });
    connect(dayList_, &QTreeWidget::itemActivated, this, [this] { openSelectedDay(); });
    connect(openButton_, &QPushButton::clicked, this, &DayLibraryDialog::openSelectedDay);
    connect(removeButton_, &QPushButton::clicked, this, &DayLibraryDialog::removeSelectedDay);
    connect(closeButton_, &QPushButton::clicked, this, &DayLibraryDialog::reject);
    // Both widgets are filtered so keys can be passed between them; see eventFilter.
    searchEdit_->installEventFilter(this);
    dayList_->installEventFilter(this);

    // Fills the list, selecting the first row, before focus goes to the search field.
    Reload();
    searchEdit_->setFocus();
}

void DayLibraryDialog::Reload() {
    days_ = lunavel::ListDays(dataFolder_);
    currentKey_ = lunavel::CurrentDayKey(dataFolder_);
    Filter();
}

// The selected key is taken before clear() destroys the items, then restored on the row with that
// key. If that day is filtered out, the first row is selected instead. With no rows, both buttons
// are disabled.
void DayLibraryDialog::Filter() {
    const std::string selected = SelectedKey();
    dayList_->clear();
    const QString search = searchEdit_->text().trimmed();
    for (const lunavel::StoredDay& day : days_) {
        if (!Matches(day, search)) continue;
        const bool damaged = day.state != lunavel::DayState::Ok;
        auto* item = new QTreeWidgetItem(dayList_);
        item->setText(ColDate, DateText(day.date));
        item->setText(ColWeekday, QString::fromStdString(day.weekday));
        item->setText(ColCourses, QString::fromStdString(day.courses));
        // A damaged day with no countable races shows an empty cell rather than 0.
        item->setText(ColRaces, damaged && day.races == 0 ? QString() : QString::number(day.races));
        item->setTextAlignment(ColRaces, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(ColMainRace, QString::fromStdString(day.mainRace));
        const bool current = day.key == currentKey_;
        // Only one state is shown, checked in order: unreadable, then damaged, then current. A
        // damaged current day therefore reads 破損, but it still gets the bold font below.
        item->setText(ColState, day.state == lunavel::DayState::Unreadable ? QStringLiteral("読めません")
                                : damaged                                  ? QStringLiteral("破損")
                                : current                                  ? QStringLiteral("表示中")
                                                                           : QString());
        // The key is kept in the date column's user role; SelectedKey and the selection restore in
        // Filter both read it there.
        item->setData(ColDate, Qt::UserRole, QString::fromStdString(day.key));
        if (damaged) {
            for (int c = 0; c < ColCount; ++c) {
                item->setToolTip(c, DamagedText(day));
                item->setForeground(c, QColor(0xB0, 0x00, 0x00));
            }
        }
        if (current) {
            QFont bold = dayList_->font();
            bold.setBold(true);
            for (int c = 0; c < ColCount; ++c)
                item->setFont(c, bold);
            if (!damaged)
                item->setToolTip(ColState, QStringLiteral("メインウインドウに表示している開催日です"));
        }
        if (day.key == selected) dayList_->setCurrentItem(item);
    }
    if (dayList_->currentItem() == nullptr && dayList_->topLevelItemCount() > 0)
        dayList_->setCurrentItem(dayList_->topLevelItem(0));
    const bool any = dayList_->currentItem() != nullptr;
    openButton_->setEnabled(any);
    removeButton_->setEnabled(any);
}

std::string DayLibraryDialog::SelectedKey() const {
    const QTreeWidgetItem* item = dayList_->currentItem();
    return item == nullptr ? std::string() : item->data(ColDate, Qt::UserRole).toString().toStdString();
}

// Damaged or unreadable days are refused with an explanation before open_ is ever called. opening_
// stops a second opening while one is running, for example from Enter in the field.
void DayLibraryDialog::openSelectedDay() {
    const std::string key = SelectedKey();
    if (key.empty()) return;
    const auto day = std::find_if(days_.begin(), days_.end(), [&](const auto& d) { return d.key == key; });
    if (day != days_.end() && day->state != lunavel::DayState::Ok) {
        MessageBoxes::warning(
            this, kTitle,
            (day->state == lunavel::DayState::Unreadable
                 ? QStringLiteral("この開催日を読む権限がないため、開けません。\n")
                 : QStringLiteral("この開催日はファイルが壊れているか削除されているため、開けません。\n")) +
                DamagedText(*day));
        return;
    }
    if (!open_ || opening_) return;
    SetOpening(true);
    // The QPointer turns null if the dialog is destroyed before the callback runs, so a late
    // result does not touch a dead window.
    const QPointer<DayLibraryDialog> alive(this);
    open_(key, [alive](bool opened) {
        if (alive) alive->OpenEnded(opened);
    });
}

// Success closes the dialog with accept. On failure the dialog unlocks and rereads the library,
// keeping the selection.
void DayLibraryDialog::OpenEnded(bool opened) {
    SetOpening(false);
    if (opened) {
        accept();
        return;
    }
    // The entry may have turned out damaged when its files were checked.
    Reload();
}

void DayLibraryDialog::SetOpening(bool opening) {
    opening_ = opening;
    searchEdit_->setEnabled(!opening);
    dayList_->setEnabled(!opening);
    // The buttons come back only if a row is selected, matching what Filter sets.
    openButton_->setEnabled(!opening && dayList_->currentItem() != nullptr);
    removeButton_->setEnabled(!opening && dayList_->currentItem() != nullptr);
    closeButton_->setText(opening ? QStringLiteral("中止") : QStringLiteral("閉じる"));
    busyBar_->setVisible(opening);
    if (!opening) searchEdit_->setFocus();
}

void DayLibraryDialog::reject() {
    // Esc and the close button stop the opening; the window stays until it has ended.
    if (opening_) {
        if (cancel_) cancel_();
        return;
    }
    QDialog::reject();
}

void DayLibraryDialog::removeSelectedDay() {
    const std::string key = SelectedKey();
    if (key.empty()) return;
    // The item is not null here: a non-empty key can only come from the current item.
    const QTreeWidgetItem* item = dayList_->currentItem();
    QString question = item->text(ColDate) + u' ' + item->text(ColCourses) +
                       QStringLiteral(" を開催日一覧から削除しますか？");
    // The current day gets an extra warning, since its data stays on screen after removal.
    if (key == currentKey_) {
        question += QStringLiteral(
            "\n\nこの開催日はいま表示しています。削除しても表示中のレースはそのまま見られますが、"
            "別の開催日に切り替えたあとは、書庫ファイルをもう一度読み込むまで開けなくなります。");
    }
    // Removing cannot be undone: Enter or a hasty key keeps the day.
    if (MessageBoxes::question(this, kTitle, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    try {
        // The results database follows in the same hold; a database that cannot is said, not fatal.
        const std::string problem = lunavel::ForgetDayAndResults(dataFolder_, key);
        // A non-empty problem means the day was removed but the results database was not updated;
        // it is reported as a warning.
        if (!problem.empty()) MessageBoxes::warning(this, kTitle, lunavel::gui::BoxText(problem));
    } catch (const std::exception& error) {
        MessageBoxes::critical(this, kTitle, QString::fromStdString(error.what()));
    }
    // Reloads whether removal succeeded, partly failed or threw, so the list shows what the
    // library holds now.
    Reload();
}

bool DayLibraryDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here; every other event goes the normal way.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == searchEdit_) {
        // The list is moved from the search field, so typing and choosing never change focus.
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The key is forwarded to the list, which moves its current item while the focus
                // stays in the field.
                QApplication::sendEvent(dayList_, event);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                openSelectedDay();
                return true;
            case Qt::Key_Delete:
                // With nothing after the cursor to delete, Delete means the chosen day, as on the list.
                if (key->modifiers() == Qt::NoModifier && !searchEdit_->hasSelectedText() &&
                    searchEdit_->cursorPosition() == searchEdit_->text().size()) {
                    removeSelectedDay();
                    return true;
                }
                break;
            default:
                break;
        }
    } else if (watched == dayList_) {
        // On the list, Delete always removes the selected day, whatever modifiers are held.
        if (key->key() == Qt::Key_Delete) {
            removeSelectedDay();
            return true;
        }
        // A printable key starts a search, as in the field.
        if (!key->text().isEmpty() && key->text().at(0).isPrint() && key->modifiers() == Qt::NoModifier) {
            searchEdit_->setFocus();
            // The same event is forwarded, so the key that started the search is not lost.
            QApplication::sendEvent(searchEdit_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
