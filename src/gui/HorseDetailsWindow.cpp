#include "gui/HorseDetailsWindow.h"

#include <exception>
#include <string>

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>

#include "core/session/race_session.h"
#include "core/settings/settings.h"
#include "core/text/strings.h"
#include "gui/Dialogs.h"
#include "gui/WindowPlacement.h"

namespace {

constexpr int kWidth = 606;
constexpr int kHeight = 466;
constexpr int kPanelHeight = 330;
constexpr int kRowHeight = 18;
constexpr int kLineStep = 15;  // the record labels stand 15 px apart
constexpr int kRecordTop = 157;

const QString kErrorTitle = QStringLiteral("ルナヴェル");

// "ＭＳ Ｐゴシック" and "ＭＳ ゴシック" at 12 pixels: the proportional and the fixed-pitch face.
QFont UiFont(bool fixed, int pixels = 12) {
    QFont font(fixed ? QStringLiteral("IPAGothic") : QStringLiteral("IPAPGothic"));
    if (fixed) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    font.setPixelSize(pixels);
    return font;
}

// A caption of the picture: its text, right-aligned just before the value label at (x, y).
struct Caption {
    const char* text;
    int x;
    int y;
};

// The captions beside the value labels, as the picture of the upper part carries them.
constexpr Caption kCaptions[] = {
    {"産地", 71, 66},        {"生産者", 71, 81},        {"馬主", 71, 96},          {"調教師", 71, 112},
    {"父", 274, 66},         {"母", 274, 81},           {"母父", 274, 96},         {"母母", 274, 112},
    {"総賞金", 472, 66},     {"本賞金", 472, 81},       {"全成績", 92, 157},       {"全芝", 92, 172},
    {"全ダート", 92, 187},   {"芝重", 92, 202},         {"ダート重", 92, 217},     {"芝右回り", 92, 232},
    {"芝左回り", 92, 247},   {"ダート右回り", 92, 262}, {"ダート左回り", 92, 277}, {"直線成績", 92, 292},
    {"芝～1000m", 269, 157}, {"芝～1200m", 269, 172},   {"芝～1400m", 269, 187},   {"芝～1600m", 269, 202},
    {"芝～1800m", 269, 217}, {"芝～2000m", 269, 232},   {"芝～2200m", 269, 247},   {"芝2201m～", 269, 262},
    {"ダ～1000m", 446, 157}, {"ダ～1200m", 446, 172},   {"ダ～1400m", 446, 187},   {"ダ～1600m", 446, 202},
    {"ダ～1800m", 446, 217}, {"ダ～2000m", 446, 232},   {"ダ～2200m", 446, 247},   {"ダ2201m～", 446, 262},
    {"連対脚質", 274, 292},
};

// Where each value label stands (top-left), in the order of HorseDetails::labels, and its width.
struct Place {
    int x;
    int y;
    int width;
};

std::vector<Place> LabelPlaces() {
    std::vector<Place> places = {
        {177, 22, 80},  {259, 22, 120},  {71, 66, 140},   {71, 81, 140},  {71, 96, 150},
        {71, 112, 150}, {472, 66, 120},  {472, 81, 120},  {274, 66, 140}, {274, 81, 140},
        {274, 96, 140}, {274, 112, 140}, {274, 292, 170},
    };
    for (int i = 0; i < 10; ++i)
        places.push_back({92, kRecordTop + kLineStep * i, 76});
    for (const int x : {269, 446})
        for (int i = 0; i < 8; ++i)
            places.push_back({x, kRecordTop + kLineStep * i, 76});
    return places;
}

// The upper part: its own picture — the title band, the framed groups and the captions.
class DetailsPanel : public QWidget {
public:
    explicit DetailsPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        // The picture never changes: drawn once per size and pixel ratio, then only copied.
        const qreal ratio = devicePixelRatioF();
        if (picture_.size() != size() * ratio || picture_.devicePixelRatio() != ratio) {
            picture_ = QPixmap(size() * ratio);
            picture_.setDevicePixelRatio(ratio);
            DrawPicture();
        }
        QPainter(this).drawPixmap(0, 0, picture_);
    }

private:
    void DrawPicture() {
        QPainter p(&picture_);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 0, height());
        background.setColorAt(0.0, QColor(0xf7, 0xf4, 0xea));
        background.setColorAt(1.0, QColor(0xe9, 0xe2, 0xcc));
        p.fillRect(rect(), background);

        // Title band behind the chooser and the white sex / age / mark texts.
        QLinearGradient band(0, 8, 0, 44);
        band.setColorAt(0.0, QColor(0x2f, 0x6b, 0x3f));
        band.setColorAt(1.0, QColor(0x1b, 0x45, 0x27));
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRoundedRect(QRectF(6, 8, width() - 12, 36), 6, 6);
        p.setPen(QColor(0xd8, 0xc2, 0x6a));
        p.setFont(UiFont(false, 13));
        p.drawText(QRect(420, 8, width() - 434, 36), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("詳細情報"));

        // Framed groups: profile, pedigree, prize money, records.
        const auto frame = [&p](const QRectF& r, const QString& title) {
            p.setPen(QPen(QColor(0xb4, 0xa5, 0x7a), 1.0));
            p.setBrush(QColor(255, 255, 255, 150));
            p.drawRoundedRect(r, 5, 5);
            p.setPen(QColor(0x6b, 0x55, 0x1e));
            p.setFont(UiFont(false, 11));
            p.drawText(QRectF(r.x() + 8, r.y() + 1, r.width() - 16, 13), Qt::AlignLeft | Qt::AlignVCenter,
                       title);
        };
        frame(QRectF(8.5, 50.5, 212, 82), QStringLiteral("プロフィール"));
        frame(QRectF(226.5, 50.5, 190, 82), QStringLiteral("血統"));
        frame(QRectF(422.5, 50.5, 175, 82), QStringLiteral("賞金"));
        frame(QRectF(8.5, 138.5, 589, 176), QStringLiteral("成績"));

        // Column heads over the three record columns: each count is three characters (18 px) wide,
        // its last digit 12-18 px from the label's left edge, and its head is centred over that digit.
        p.setPen(QColor(0x6b, 0x55, 0x1e));
        p.setFont(UiFont(false, 9));
        static const char* const kHeads[] = {"1着", "2着", "3着", "着外"};
        for (const int x : {92, 269, 446}) {
            for (int j = 0; j < 4; ++j)
                p.drawText(QRect(x + 18 * j + 15 - 12, 143, 24, 12), Qt::AlignCenter,
                           QString::fromUtf8(kHeads[j]));
        }
        // Thin rules between the record lines keep the long rows readable.
        p.setPen(QPen(QColor(0xd9, 0xcf, 0xb0), 1.0));
        for (int i = 0; i <= 10; ++i) {
            const double y = kRecordTop + kLineStep * i - 1.5;
            p.drawLine(QPointF(14, y), QPointF(width() - 14, y));
        }

        p.setPen(QColor(0x33, 0x2b, 0x16));
        p.setFont(UiFont(false));
        for (const Caption& c : kCaptions)
            p.drawText(QRect(c.x - 92, c.y, 86, kLineStep - 1), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromUtf8(c.text));
    }

    QPixmap picture_;
};

}  // namespace

namespace lunavel::gui {

// A value label that keeps its whole text (text()) but draws it cut with "…" where it is wider than
// the label; the whole text is then its tooltip.
class ValueLabel : public QLabel {
public:
    explicit ValueLabel(QWidget* parent) : QLabel(parent) {}

    void SetValue(const QString& text) {
        setText(text);
        setToolTip(Fits() ? QString() : text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setToolTip(Fits() ? QString() : text());
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        const QRect area = contentsRect();
        painter.drawText(area, static_cast<int>(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }

private:
    bool Fits() const { return fontMetrics().horizontalAdvance(text()) <= contentsRect().width(); }
};

}  // namespace lunavel::gui

HorseDetailsWindow::HorseDetailsWindow(lunavel::RaceSession& session, lunavel::SettingsStore& settings,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      session_(session) {
    setObjectName(QStringLiteral("frmSyosai"));
    setWindowTitle(QStringLiteral("詳細情報"));
    // Larger only: the upper part is laid out for this size, and the table takes what is added.
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);

    auto* panel = new DetailsPanel(this);
    panel_ = panel;
    panel->setObjectName(QStringLiteral("pnlUpper"));
    panel->setGeometry(0, 0, kWidth, kPanelHeight);

    horseChooser_ = new QComboBox(panel);
    horseChooser_->setObjectName(QStringLiteral("cmbBamei"));
    horseChooser_->setGeometry(15, 17, 150, 20);
    horseChooser_->setFont(UiFont(true));
    connect(horseChooser_, &QComboBox::activated, this, &HorseDetailsWindow::showChosenHorse);

    const std::vector<Place> places = LabelPlaces();
    for (std::size_t k = 0; k < details_.labels.size(); ++k) {
        const lunavel::HorseDetails::Label& source = details_.labels[k];
        auto* label = new lunavel::gui::ValueLabel(panel);
        label->setObjectName(QString::fromStdString(source.legacyName));
        // Record labels line their counts up in the fixed-pitch face.
        const bool record =
            source.legacyName.size() > 3 && source.legacyName[3] >= '0' && source.legacyName[3] <= '9';
        label->setFont(UiFont(record));
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(places[k].x, places[k].y, places[k].width, kLineStep - 1);
        if (k < 2) {
            QPalette white = label->palette();
            white.setColor(QPalette::WindowText, Qt::white);
            label->setPalette(white);
        }
        labels_.push_back(label);
    }

    pastGrid_ = new QTableWidget(lunavel::kPastRows, lunavel::kPastColumns, this);
    pastGrid_->setObjectName(QStringLiteral("Grid2"));
    pastGrid_->setGeometry(0, kPanelHeight, kWidth, kHeight - kPanelHeight);
    pastGrid_->setFont(UiFont(false));
    pastGrid_->setShowGrid(false);
    pastGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pastGrid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pastGrid_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    pastGrid_->setWordWrap(false);
    // The columns follow their texts (FitColumns); one the user narrowed cuts at its edge.
    pastGrid_->setTextElideMode(Qt::ElideNone);
    pastGrid_->verticalHeader()->hide();
    pastGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    pastGrid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = pastGrid_->horizontalHeader();
    header->setFont(UiFont(false));
    header->setFixedHeight(kRowHeight);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    QStringList heads;
    for (const std::string_view text : lunavel::kPastColumnHeaders)
        heads << QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    pastGrid_->setHorizontalHeaderLabels(heads);
    for (int c = 0; c < lunavel::kPastColumns; ++c) {
        if (QTableWidgetItem* head = pastGrid_->horizontalHeaderItem(c))
            head->setTextAlignment(Qt::AlignCenter);
    }
    for (int r = 0; r < lunavel::kPastRows; ++r) {
        for (int c = 0; c < lunavel::kPastColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            // Column 0 holds the row headers: drawn like the header row.
            if (c == 0) item->setBackground(palette().button());
            pastGrid_->setItem(r, c, item);
        }
    }

    RestoreLayout(settings);
    Render();
}

void HorseDetailsWindow::RestoreLayout(lunavel::SettingsStore& settings) {
    for (int c = 0; c < lunavel::kPastColumns; ++c)
        pastGrid_->setColumnWidth(c, lunavel::kPastColumnWidths[static_cast<std::size_t>(c)]);
    lunavel::gui::PlaceWindow(*this, settings, "frmDetail");
}

void HorseDetailsWindow::FitColumns() {
    // As wide as the widest text and the header, never narrower than the column's usual width, so
    // dates with their course, race names, 斤量 and ペース are whole at any font and scale.
    for (int c = 0; c < lunavel::kPastColumns; ++c) {
        pastGrid_->resizeColumnToContents(c);
        const int usual = lunavel::kPastColumnWidths[static_cast<std::size_t>(c)];
        if (pastGrid_->columnWidth(c) < usual) pastGrid_->setColumnWidth(c, usual);
    }
}

void HorseDetailsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panel_->resize(width(), kPanelHeight);
    pastGrid_->setGeometry(0, kPanelHeight, width(), height() - kPanelHeight);
}

QLabel* HorseDetailsWindow::Label(const QString& name) const {
    for (QLabel* label : labels_)
        if (label->objectName() == name) return label;
    return nullptr;
}

void HorseDetailsWindow::OpenHorseDetails(int n, bool show) {
    horseChooser_->clear();
    static const std::vector<lunavel::TBachu> kNone;
    const std::vector<lunavel::TBachu>& forms = session_.RaceShown() ? session_.Shown().RunnerForms : kNone;
    for (std::size_t k = 0; k < forms.size(); ++k) {
        const std::string entry = lunavel::PadLeft(std::to_string(k + 1), 2) + " " + forms[k].HorseName;
        horseChooser_->addItem(QString::fromStdString(entry));
    }
    if (n >= 1 && n <= horseChooser_->count()) {
        horseChooser_->setCurrentIndex(n - 1);
        FillHorseDetails(n - 1);
    } else {
        // No such runner (a race of no runners): nothing of the horse shown before stays.
        details_ = lunavel::HorseDetails();
        Render();
    }
    if (show) {
        // Restored too when it was minimised, as every window a command opens.
        lunavel::gui::BringToFront(*this);
    }
}

void HorseDetailsWindow::showChosenHorse() {
    try {
        FillHorseDetails(horseChooser_->currentIndex());
    } catch (const std::exception& error) {
        lunavel::gui::MessageBoxes::critical(this, kErrorTitle, lunavel::gui::BoxText(error.what()));
    }
}

void HorseDetailsWindow::FillHorseDetails(int i) {
    // The chooser names the runners of the race it was built for; a position beyond the shown race
    // has no horse line of its own.
    if (!session_.RaceShown() || i < 0 || i >= session_.Shown().RunnerCount()) return;
    try {
        lunavel::FillHorseDetails(details_, session_.Shown(), i + 1);
    } catch (...) {
        Render();
        throw;
    }
    Render();
}

void HorseDetailsWindow::Render() {
    for (std::size_t k = 0; k < labels_.size(); ++k)
        labels_[k]->SetValue(QString::fromStdString(details_.labels[k].text));
    for (int r = 0; r < lunavel::kPastRows; ++r) {
        const lunavel::PastRow& row = details_.rows[static_cast<std::size_t>(r)];
        const std::string_view colour = lunavel::PastRowColor(row.kind);
        for (int c = 0; c < lunavel::kPastColumns; ++c) {
            QTableWidgetItem* item = pastGrid_->item(r, c);
            item->setText(QString::fromStdString(row.cells[static_cast<std::size_t>(c)]));
            Qt::Alignment align = Qt::AlignVCenter;
            switch (lunavel::PastCellAlignment(r + 1, c)) {
                case lunavel::CellAlignment::Left:
                    align |= Qt::AlignLeft;
                    break;
                case lunavel::CellAlignment::Center:
                    align |= Qt::AlignHCenter;
                    break;
                case lunavel::CellAlignment::Right:
                    align |= Qt::AlignRight;
                    break;
            }
            item->setTextAlignment(align);
            const bool coloured = c >= 1 && !colour.empty();
            item->setForeground(
                coloured ? QBrush(QColor(QString::fromUtf8(colour.data(), static_cast<int>(colour.size()))))
                         : QBrush(Qt::black));
        }
    }
    FitColumns();
    // The current cell goes back to the top-left corner, and the table scrolls there.
    pastGrid_->clearSelection();
    pastGrid_->setCurrentIndex(QModelIndex());
    pastGrid_->horizontalScrollBar()->setValue(0);
    pastGrid_->verticalScrollBar()->setValue(0);
}

void HorseDetailsWindow::SaveGeometryTo(lunavel::SettingsStore& settings) const {
    lunavel::WriteIntSetting(settings, "frmDetail", "Left", lunavel::gui::CornerToStore(*this).x());
    lunavel::WriteIntSetting(settings, "frmDetail", "Top", lunavel::gui::CornerToStore(*this).y());
}

void HorseDetailsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (lunavel::gui::ProgramShowChanged(*event, shown_)) emit shownChanged(shown_);
}

void HorseDetailsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (lunavel::gui::ProgramShowChanged(*event, shown_)) emit shownChanged(shown_);
}
