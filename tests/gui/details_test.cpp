// The horse details window over the main window: opened by a name click on the right horse after a
// sort, following the shown race on horse 1 while visible, the chooser, the colours and alignments
// of the past-race table, an error while filling, and its place stored at close.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

#include "core/data/layout.h"
#include "core/session/race_session.h"
#include "core/views/details.h"
#include "gui/Dialogs.h"
#include "gui/HorseDetailsWindow.h"
#include "gui/MainWindow.h"
#include "gui/RaceGridModel.h"
#include "gui/RaceGridView.h"
#include "gui_test_support.h"

using lunavel::gui::MessageBoxes;
using lunavel::gui::RaceGridModel;
using lunavel::test::GuiSandbox;
using lunavel::test::HorseOrder;

namespace {

constexpr int kNameColumn = static_cast<int>(lunavel::GridColumn::HorseName);
constexpr int kPopularityColumn = static_cast<int>(lunavel::GridColumn::Popularity);

QAbstractItemModel& Model(MainWindow& window) {
    return *window.Grid()->model();
}

void ClickHeader(MainWindow& window, int column) {
    QHeaderView* header = window.Grid()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A click on the horse name of a grid row (the name is the middle line of its cell).
void ClickName(MainWindow& window, int row) {
    QAbstractItemView* grid = window.Grid();
    const QRect rect = grid->visualRect(Model(window).index(row, kNameColumn));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rect.topLeft() + QPoint(12, rect.height() / 2));
}

// What the core fills for horse number `horse` of the shown race from its horse line.
lunavel::HorseDetails Expected(lunavel::RaceSession& session, int horse) {
    lunavel::HorseDetails details;
    const auto k = static_cast<std::size_t>(horse - 1);
    const auto first = static_cast<std::size_t>(session.Day.FirstRunnerOf(session.ShownRace()));
    lunavel::FillHorseDetails(details, session.Day.UmaLine[first + k],
                              lunavel::RunnerProfileText(session.Shown().runners[k]));
    return details;
}

// The window shows exactly the labels and table cells of `expected`.
bool Shows(HorseDetailsWindow& window, const lunavel::HorseDetails& expected) {
    for (const auto& label : expected.labels) {
        QLabel* shown = window.Label(QString::fromStdString(label.legacyName));
        if (shown == nullptr || shown->text() != QString::fromStdString(label.text)) {
            qWarning() << "label" << label.legacyName.c_str() << (shown ? shown->text() : QString("missing"));
            return false;
        }
    }
    for (int r = 0; r < lunavel::kPastRows; ++r) {
        for (int c = 0; c < lunavel::kPastColumns; ++c) {
            const std::string& text =
                expected.rows[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)];
            if (window.PastGrid()->item(r, c)->text() != QString::fromStdString(text)) {
                qWarning() << "cell" << r + 1 << c << window.PastGrid()->item(r, c)->text();
                return false;
            }
        }
    }
    return true;
}

QString Stored(const GuiSandbox& sandbox, const QString& key) {
    return QSettings(sandbox.SettingsPath(), QSettings::IniFormat).value(key).toString();
}

}  // namespace

class DetailsTest : public QObject {
    Q_OBJECT

private slots:
    void nameClickOpensHorseAfterSort();
    void followsShownRaceOnlyWhileVisible();
    void chooserPickRefills();
    void tableLayoutAndColours();
    void strictFieldErrorKeepsEarlierLabels();
    void placeStoredAtClose();
    void resizableWithColumnsFittingTheirTexts();
    void longNamesKeepTheirWholeText();
    void clearedOnARaceWithoutRunners();
};

void DetailsTest::nameClickOpensHorseAfterSort() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    QVERIFY(!details.isVisible());
    QVERIFY(!window.DetailsShown());

    ClickHeader(window, kPopularityColumn);
    const std::vector<int> order = HorseOrder(window);
    QVERIFY(order[0] != 1);
    ClickName(window, 0);

    QVERIFY(details.isVisible());
    QVERIFY(window.DetailsShown());
    QCOMPARE(details.windowTitle(), QStringLiteral("詳細情報"));
    QCOMPARE(details.size(), QSize(606, 466));
    QCOMPARE(details.Chooser()->count(), window.Session().Shown().RunnerCount());
    QCOMPARE(details.Chooser()->currentIndex(), order[0] - 1);
    const QString entry =
        QString::number(order[0]).rightJustified(2, QLatin1Char(' ')) + QLatin1Char(' ') +
        QString::fromStdString(
            window.Session().Shown().RunnerForms[static_cast<std::size_t>(order[0] - 1)].HorseName);
    QCOMPARE(details.Chooser()->currentText(), entry);
    QVERIFY(Shows(details, Expected(window.Session(), order[0])));
    QVERIFY(!details.Label(QStringLiteral("lblTiti"))->text().isEmpty());

    // A second name: the same window, now on that horse.
    ClickName(window, 2);
    QCOMPARE(details.Chooser()->currentIndex(), order[2] - 1);
    QVERIFY(Shows(details, Expected(window.Session(), order[2])));
}

void DetailsTest::followsShownRaceOnlyWhileVisible() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    lunavel::RaceSession& session = window.Session();
    details.OpenHorseDetails(3, true);
    QCOMPARE(details.Chooser()->currentIndex(), 2);

    // Find the next race with another runner count, so a stale chooser shows.
    int race = 1;
    while (session.Day.RunnerCountOf(race) == session.Day.RunnerCountOf(0))
        ++race;
    window.ShowRace(race);
    QCOMPARE(details.Chooser()->count(), session.Day.RunnerCountOf(race));
    QCOMPARE(details.Chooser()->currentIndex(), 0);
    QVERIFY(Shows(details, Expected(session, 1)));

    // Hidden, it no longer follows: the chooser and the texts stay those of the race it showed.
    const lunavel::HorseDetails shown = Expected(session, 1);
    details.close();
    QVERIFY(!details.isVisible());
    QVERIFY(!window.DetailsShown());
    window.ShowRace(0);
    QCOMPARE(details.Chooser()->count(), session.Day.RunnerCountOf(race));
    QVERIFY(Shows(details, shown));

    // Opened again by a name click, the chooser is rebuilt for the shown race.
    ClickName(window, 0);
    QVERIFY(details.isVisible());
    QCOMPARE(details.Chooser()->count(), session.Day.RunnerCountOf(0));
}

void DetailsTest::chooserPickRefills() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    details.OpenHorseDetails(1, true);
    QVERIFY(Shows(details, Expected(window.Session(), 1)));

    details.Chooser()->setCurrentIndex(4);
    emit details.Chooser()->activated(4);
    QVERIFY(Shows(details, Expected(window.Session(), 5)));
    QCOMPARE(details.Label(QStringLiteral("lblSeinen"))->text(),
             QString::fromStdString(lunavel::RunnerProfileText(window.Session().Shown().runners[4])));
}

void DetailsTest::tableLayoutAndColours() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    QTableWidget* grid = details.PastGrid();
    QCOMPARE(grid->columnCount(), 17);
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->horizontalHeaderItem(16)->text(), QStringLiteral("1（2）着馬"));
    QCOMPARE(grid->horizontalHeaderItem(13)->text(), QStringLiteral("体重　"));
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("5走前"));
    QCOMPARE(grid->item(4, 0)->text(), QStringLiteral("1走前"));
    // Never narrower than the usual widths (wider where a text needs it).
    for (int c = 0; c < 17; ++c)
        QVERIFY(grid->columnWidth(c) >= lunavel::kPastColumnWidths[static_cast<std::size_t>(c)]);

    // Every runner of every race: a row's colour and alignments follow its kind; the sample day
    // has local-course rows and rows without a time, so both colours are seen.
    lunavel::RaceSession& session = window.Session();
    int local = 0;
    int noTime = 0;
    for (int race = 0; race < session.Day.RaceCount; ++race) {
        window.ShowRace(race);
        QCOMPARE(session.ShownRace(), race);
        for (int horse = 1; horse <= session.Shown().RunnerCount(); ++horse) {
            details.OpenHorseDetails(horse, false);
            const lunavel::HorseDetails expected = Expected(session, horse);
            for (int r = 0; r < lunavel::kPastRows; ++r) {
                const lunavel::PastRow& row = expected.rows[static_cast<std::size_t>(r)];
                local += row.kind == lunavel::PastRowKind::LocalCourse;
                noTime += row.kind == lunavel::PastRowKind::NoTime;
                const QColor colour = row.kind == lunavel::PastRowKind::LocalCourse ? QColor(0x80, 0, 0)
                                      : row.kind == lunavel::PastRowKind::NoTime    ? QColor(0x80, 0x80, 0x80)
                                                                                    : QColor(Qt::black);
                QCOMPARE(grid->item(r, 0)->foreground().color(), QColor(Qt::black));
                QCOMPARE(grid->item(r, 0)->textAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
                for (int c = 1; c < 17; ++c)
                    QCOMPARE(grid->item(r, c)->foreground().color(), colour);
                QCOMPARE(grid->item(r, 1)->textAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
                QCOMPARE(grid->item(r, 15)->textAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
                QCOMPARE(grid->item(r, 16)->textAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
            }
        }
    }
    QVERIFY(local > 0);
    QVERIFY(noTime > 0);
    QVERIFY(grid->selectedItems().isEmpty());
}

void DetailsTest::strictFieldErrorKeepsEarlierLabels() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    // Horse 2 of the first race gets a main prize that is no number.
    QFile file(sandbox.DataFolderText() + QStringLiteral("/mol_uma.md2"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const qsizetype second = bytes.indexOf('\n') + 1;
    QVERIFY(second > 0);
    bytes.replace(second + lunavel::layout::Uma::MainPrize.pos - 1, 10, "12x4567890");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    details.OpenHorseDetails(1, true);
    const QString honSyokin = details.Label(QStringLiteral("lblHonSyokin"))->text();
    const QString titi = details.Label(QStringLiteral("lblTiti"))->text();

    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    details.Chooser()->setCurrentIndex(1);
    emit details.Chooser()->activated(1);
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("12x4567890")));
    // Set before the error: horse 2's; after it: still horse 1's.
    QCOMPARE(details.Label(QStringLiteral("lblSeinen"))->text(),
             QString::fromStdString(lunavel::RunnerProfileText(window.Session().Shown().runners[1])));
    QCOMPARE(details.Label(QStringLiteral("lblHonSyokin"))->text(), honSyokin);
    QCOMPARE(details.Label(QStringLiteral("lblTiti"))->text(), titi);
    QVERIFY(details.isVisible());
}

void DetailsTest::placeStoredAtClose() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    details.OpenHorseDetails(1, true);
    details.move(details.x() + 31, details.y() + 17);
    const QPoint place = details.pos();
    sandbox.CloseWindow();
    QCOMPARE(Stored(sandbox, QStringLiteral("frmDetail/Left")), QString::number(place.x()));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmDetail/Top")), QString::number(place.y()));

    // The next start puts it there again.
    MainWindow& again = sandbox.StartWindow();
    QCOMPARE(again.DetailsWindow()->pos(), place);
}

void DetailsTest::resizableWithColumnsFittingTheirTexts() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    details.OpenHorseDetails(1, true);
    QTableWidget* grid = details.PastGrid();

    // Larger by the user: the table takes the room; never smaller than its laid-out size.
    details.resize(900, 640);
    QCOMPARE(details.size(), QSize(900, 640));
    QCOMPARE(grid->geometry(), QRect(0, 330, 900, 310));
    details.resize(400, 300);
    QCOMPARE(details.size(), QSize(606, 466));

    // Every text of every runner's table (dates with their course, race names, 斤量, ペース …) is
    // whole in its column: as wide as the text and the cell's margins.
    const QFontMetrics metrics(grid->font());
    lunavel::RaceSession& session = window.Session();
    int cells = 0;
    for (int race = 0; race < session.Day.RaceCount; ++race) {
        window.ShowRace(race);
        for (int horse = 1; horse <= session.Shown().RunnerCount(); ++horse) {
            details.OpenHorseDetails(horse, false);
            for (int r = 0; r < lunavel::kPastRows; ++r) {
                for (int c = 0; c < lunavel::kPastColumns; ++c) {
                    const QString text = grid->item(r, c)->text();
                    if (text.isEmpty()) continue;
                    ++cells;
                    QVERIFY2(metrics.horizontalAdvance(text) + 6 <= grid->columnWidth(c),
                             qPrintable(QStringLiteral("column %1: %2").arg(c).arg(text)));
                }
            }
        }
    }
    QVERIFY(cells > 1000);
}

void DetailsTest::longNamesKeepTheirWholeText() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    // Horse 1 of the first race gets an owner's name of the field's whole 40 bytes (20 × ア).
    QFile file(sandbox.DataFolderText() + QStringLiteral("/mol_uma.md2"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    bytes.replace(lunavel::layout::Uma::OwnerName.pos - 1, 40, QByteArray("\x83\x41").repeated(20));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    MainWindow& window = sandbox.StartWindow();
    HorseDetailsWindow& details = *window.DetailsWindow();
    lunavel::RaceSession& session = window.Session();
    // Every label of every runner: a text wider than its label has the whole text as its tooltip;
    // one that fits has none.
    int cut = 0;
    for (int race = 0; race < session.Day.RaceCount; ++race) {
        window.ShowRace(race);
        for (int horse = 1; horse <= session.Shown().RunnerCount(); ++horse) {
            details.OpenHorseDetails(horse, false);
            for (const auto& source : Expected(session, horse).labels) {
                const QLabel* label = details.Label(QString::fromStdString(source.legacyName));
                const QString text = QString::fromStdString(source.text);
                QCOMPARE(label->text(), text);
                const bool fits =
                    label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
                QCOMPARE(label->toolTip(), fits ? QString() : text);
                cut += !fits;
            }
        }
    }
    QVERIFY(cut > 0);
    window.ShowRace(0);
    details.OpenHorseDetails(1, false);
    const QString owner = QString(20, QChar(0x30A2));
    QCOMPARE(details.Label(QStringLiteral("lblBanusi"))->toolTip(), owner);
}

void DetailsTest::clearedOnARaceWithoutRunners() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    // The last race of the day claims no runners.
    QFile file(sandbox.DataFolderText() + QStringLiteral("/mol_den1.md2"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    QVERIFY(bytes.endsWith('\n'));
    const qsizetype last = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    bytes.replace(last + lunavel::layout::Den1::RunnerCount.pos - 1, 2, "00");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();
    HorseDetailsWindow& details = *window.DetailsWindow();
    details.OpenHorseDetails(1, true);
    QVERIFY(!details.Label(QStringLiteral("lblTiti"))->text().isEmpty());
    QVERIFY(!details.PastGrid()->item(4, 1)->text().isEmpty());

    window.ShowRace(session.Day.RaceCount - 1);
    QCOMPARE(session.ShownRace(), session.Day.RaceCount - 1);
    QCOMPARE(session.Shown().RunnerCount(), 0);
    QVERIFY(details.isVisible());
    QCOMPARE(details.Chooser()->count(), 0);
    QVERIFY(Shows(details, lunavel::HorseDetails()));
}

QTEST_MAIN(DetailsTest)
#include "details_test.moc"
