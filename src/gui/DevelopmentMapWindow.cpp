/*
 * A fixed-size window showing a development map chart on the left and a legend of runner colours
 * and names on the right. RebuildMap builds the entries from the shown race's runner forms, or
 * from none when no race is shown, in normal or pattern mode. It fills both the legend labels and
 * the chart, and runs on each show and each toggle of the pattern check box. A right click on the
 * chart, the legend or the box also toggles the box, through the event filter. The box state is
 * read from settings at construction and saved, with the window's corner, on close. The window
 * deletes itself when closed.
 */
#include "gui/DevelopmentMapWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>

#include "core/session/race_session.h"
#include "core/settings/settings.h"
#include "core/views/map.h"
#include "gui/Artwork.h"
#include "gui/Dialogs.h"
#include "gui/MapChart.h"
#include "gui/Printing.h"
#include "gui/WindowPlacement.h"

using lunavel::gui::MessageBoxes;

namespace {

// With the 180-pixel legend beside it, the window is 730 by 550 pixels.
constexpr int kChartSize = 550;
constexpr int kLegendWidth = 180;

// The legend panel's own background: a pale sky with the panel's caption.
class LegendPanel : public QWidget {
public:
    explicit LegendPanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("spSkinPanel1"));
        setFixedSize(kLegendWidth, kChartSize);
    }

protected:
    // A vertical gradient, a blue line at the left edge and the bold caption 出走馬 at the top.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(0xEE, 0xF4, 0xFC));
        sky.setColorAt(1, QColor(0xD6, 0xE4, 0xF5));
        painter.fillRect(rect(), sky);
        painter.setPen(QColor(0x00, 0x80, 0xFF));
        painter.drawLine(0, 0, 0, height());
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x1A, 0x3F, 0x7A));
        painter.drawText(QRect(15, 12, width() - 30, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("出走馬"));
    }
};

// Labels start hidden; RebuildMap shows only as many as there are entries.
QLabel* LegendLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    label->setFont(font);
    label->hide();
    return label;
}

}  // namespace

DevelopmentMapWindow::DevelopmentMapWindow(const lunavel::RaceSession& session,
                                           lunavel::SettingsStore& settings, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      session_(session),
      settings_(settings) {
    setObjectName(QStringLiteral("frmGraph"));
    setWindowTitle(QStringLiteral("展開マップ"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The chart keeps its 50 pixels per unit on both axes, so the window is as high as the chart.
    setFixedSize(kChartSize + kLegendWidth, kChartSize);

    chart_ = new lunavel::gui::MapChart(this);
    chart_->move(0, 0);
    legend_ = new LegendPanel(this);
    legend_->move(kChartSize, 0);

    // 18 legend rows, 12 pixels apart from y 36, so the last row sits at y 240, above the check
    // box at 311.
    for (int k = 0; k < 18; ++k) {
        auto* colour = LegendLabel(QStringLiteral("lblIro%1").arg(k), legend_);
        colour->setText(QStringLiteral("■"));
        // A grey shadow, as on paper, so a white square shows on the pale panel.
        auto* shadow = new QGraphicsDropShadowEffect(colour);
        shadow->setBlurRadius(0);
        shadow->setOffset(1, 1);
        shadow->setColor(QColor(0x99, 0x99, 0x99));
        colour->setGraphicsEffect(shadow);
        colour->move(15, 36 + 12 * k);
        legendColours_[static_cast<std::size_t>(k)] = colour;
        auto* name = LegendLabel(QStringLiteral("lblBamei%1").arg(k), legend_);
        name->move(k <= 8 ? 31 : 29, 36 + 12 * k);
        legendNames_[static_cast<std::size_t>(k)] = name;
    }

    patternBox_ = new QCheckBox(QStringLiteral("展開パターンで表示(&P)"), legend_);
    patternBox_->setObjectName(QStringLiteral("radPattern"));
    patternBox_->move(14, 311);
    auto* hint = new QLabel(QStringLiteral("※右クリックでも切り替え可"), legend_);
    hint->setObjectName(QStringLiteral("Label1"));
    hint->setStyleSheet(QStringLiteral("color: #808080;"));
    hint->move(17, 336);
    printButton_ = new QPushButton(QStringLiteral("印刷(&P)"), legend_);
    printButton_->setObjectName(QStringLiteral("btnPrint"));
    printButton_->setGeometry(41, 439, 100, 27);
    closeButton_ = new QPushButton(QStringLiteral("閉じる(&C)"), legend_);
    closeButton_->setObjectName(QStringLiteral("btnClose"));
    closeButton_->setGeometry(41, 476, 100, 27);
    closeButton_->setDefault(true);

    connect(patternBox_, &QCheckBox::toggled, this, &DevelopmentMapWindow::switchPatternView);
    connect(printButton_, &QPushButton::clicked, this, &DevelopmentMapWindow::printMap);
    // Closing goes through closeEvent, which saves the settings, and then WA_DeleteOnClose deletes
    // the window.
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    // A right click on the chart, the legend or the check box switches the view.
    for (QWidget* target : {static_cast<QWidget*>(chart_), legend_, static_cast<QWidget*>(patternBox_)})
        target->installEventFilter(this);

    lunavel::gui::PlaceWindow(
        *this, settings_, "frmGraph",
        owner != nullptr ? std::optional(lunavel::gui::CentredOver(*owner, *this)) : std::nullopt);
    // Checking the box here, if the stored value is true, emits toggled and rebuilds the map
    // before the window is shown.
    patternBox_->setChecked(lunavel::ReadBoolSetting(settings_, "frmGraph", "ShowPattern"));
}

bool DevelopmentMapWindow::PatternView() const {
    return patternBox_->isChecked();
}

void DevelopmentMapWindow::RebuildMap() {
    // A static empty vector, so the conditional expression can bind to a lasting reference when no
    // race is shown.
    static const std::vector<lunavel::TBachu> kNone;
    const std::vector<lunavel::MapEntry> entries =
        lunavel::BuildMap(session_.RaceShown() ? session_.Shown().RunnerForms : kNone, PatternView());
    // Every label is hidden first, so rows left over from a race with more runners disappear.
    for (std::size_t k = 0; k < legendColours_.size(); ++k) {
        legendColours_[k]->hide();
        legendNames_[k]->hide();
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const QColor colour = lunavel::gui::ToQColor(entries[k].colour);
        // The ■ glyph takes the entry's colour through a style sheet; the drop shadow stays grey.
        legendColours_[k]->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexRgb)));
        legendColours_[k]->show();
        legendNames_[k]->setText(QString::fromStdString(entries[k].legend));
        // Resizes the name label to fit its new text.
        legendNames_[k]->adjustSize();
        legendNames_[k]->show();
    }
    chart_->SetMap(entries, PatternView());
}

void DevelopmentMapWindow::switchPatternView() {
    RebuildMap();
}

void DevelopmentMapWindow::printMap() {
    QPrinter printer(QPrinter::HighResolution);
    // A cancelled print dialog returns without printing.
    if (!lunavel::gui::PrintDialogs::exec(printer, this)) return;
    // The print dialog has asked before a file is replaced.
    const QString problem = lunavel::gui::PrintPages(printer, true, [this](QPagedPaintDevice& device) {
        return lunavel::gui::PrintMapPage(device, session_, PatternView());
    });
    // A non-empty string from PrintPages is a failure message and is shown to the user.
    if (!problem.isEmpty()) MessageBoxes::critical(this, windowTitle(), problem);
}

void DevelopmentMapWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rebuilt on every show, so a reopened window reflects the race shown at that moment, not the
    // one at construction.
    RebuildMap();
}

void DevelopmentMapWindow::closeEvent(QCloseEvent* event) {
    // The stored corner is the one CornerToStore gives, which PlaceWindow reads back at the next
    // construction under the same section.
    lunavel::WriteIntSetting(settings_, "frmGraph", "Top", lunavel::gui::CornerToStore(*this).y());
    lunavel::WriteIntSetting(settings_, "frmGraph", "Left", lunavel::gui::CornerToStore(*this).x());
    lunavel::WriteBoolSetting(settings_, "frmGraph", "ShowPattern", PatternView());
    // Closing is never refused; the settings are already written by this point.
    event->accept();
}

bool DevelopmentMapWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        patternBox_->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
