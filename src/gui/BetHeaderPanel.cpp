#include "gui/BetHeaderPanel.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/betting/bets.h"

namespace lunavel::gui {

namespace {

constexpr int kPictureWidth = 226;
constexpr int kPictureHeight = 64;
constexpr int kGap = 4;
constexpr int kCaptionTop = 2;
constexpr int kLineHeight = 15;
// Rows of the pictures with three lines and with two.
constexpr std::array<int, 3> kRows3{18, 33, 48};
constexpr std::array<int, 2> kRows2{22, 42};

const QColor kCaption(0xFF, 0xFF, 0xFF);
const QColor kArrow(0xCF, 0xE2, 0xFF);

struct Place {
    int picture;
    int x;
    int y;
    int width;
    bool count;  // a number of tickets: drawn in yellow
};

// Where each of the 19 labels sits, by picture and position inside it.
constexpr std::array<Place, 19> kPlaces{{
    {0, 160, kCaptionTop, 60, true},  // lblKai0: 9点
    {0, 24, kRows2[0], 26, false},    // lblKai1: ◎
    {0, 66, kRows2[0], 156, false},   // lblKai2
    {0, 24, kRows2[1], 26, false},    // lblKai3: ○
    {0, 66, kRows2[1], 156, false},   // lblKai4
    {1, 160, kCaptionTop, 60, true},  // lblKai5: 10点
    {1, 24, kRows2[0], 26, false},    // lblKai6
    {1, 66, kRows2[0], 156, false},   // lblKai7
    {1, 24, kRows2[1], 26, false},    // lblKai8
    {1, 66, kRows2[1], 156, false},   // lblKai9
    {2, 160, kCaptionTop, 60, true},  // lblKai10
    {2, 42, kRows3[0], 180, false},   // lblKai11: 1着
    {2, 42, kRows3[1], 180, false},   // lblKai12: 2着
    {2, 42, kRows3[2], 180, false},   // lblKai13: 3着
    {3, 160, kCaptionTop, 60, true},  // lblkai14
    {3, 42, kRows3[0], 180, false},   // lblKai15: 2着
    {3, 42, kRows3[1], 180, false},   // lblKai16: 1着
    {3, 42, kRows3[2], 180, false},   // lblKai17: 3着
    {2, 6, kCaptionTop, 40, false},   // lblKai18: 3連複 / 3連単
}};

QString LabelName(int i) {
    // The window definition spells the fifteenth label with a small k.
    return i == 14 ? QStringLiteral("lblkai14") : QStringLiteral("lblKai%1").arg(i);
}

QFont PanelFont(int pixels, bool bold) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

KaiPicture::KaiPicture(int number, QWidget* parent) : QWidget(parent), number_(number) {
    setObjectName(QStringLiteral("kai%1").arg(number));
    setFixedSize(kPictureWidth, kPictureHeight);
}

void KaiPicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
    gradient.setColorAt(0, QColor(0x3F, 0x86, 0xDB));
    gradient.setColorAt(1, QColor(0x1A, 0x4C, 0x9A));
    painter.setPen(QPen(QColor(0x12, 0x3A, 0x78), 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(frame, 7, 7);
    // A lighter band under the caption line.
    painter.setPen(QPen(QColor(255, 255, 255, 70), 1));
    painter.drawLine(QPointF(6, 17.5), QPointF(width() - 6, 17.5));

    const auto text = [&](int x, int y, const QString& s, const QColor& colour, int pixels = 11,
                          bool bold = false) {
        painter.setFont(PanelFont(pixels, bold));
        painter.setPen(colour);
        painter.drawText(QRect(x, y, width() - x, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, s);
    };
    switch (number_) {
        case 0:
        case 1:
            text(8, kCaptionTop,
                 number_ == 0 ? QStringLiteral("馬連(流し) 買い目数") : QStringLiteral("馬単(流し) 買い目数"),
                 kCaption);
            for (const int y : kRows2) {
                text(8, y, QStringLiteral("軸"), kArrow, 12);
                text(50, y, QStringLiteral("⇒"), kArrow, 12);
            }
            break;
        case 2:
            text(46, kCaptionTop, QStringLiteral("(ﾌｫｰﾒｰｼｮﾝ) 買い目数"), kCaption);
            text(8, kRows3[0], QStringLiteral("1着⇒"), kArrow);
            text(8, kRows3[1], QStringLiteral("2着⇒"), kArrow);
            text(8, kRows3[2], QStringLiteral("3着⇒"), kArrow);
            break;
        default:
            // Headed as the third picture is, where the bet word is a label of its own.
            text(6, kCaptionTop, QStringLiteral("3連単"), Qt::white, 12, true);
            text(46, kCaptionTop, QStringLiteral("(ﾌｫｰﾒｰｼｮﾝ) 買い目数"), kCaption);
            text(8, kRows3[0], QStringLiteral("2着⇒"), kArrow);
            text(8, kRows3[1], QStringLiteral("1着⇒"), kArrow);
            text(8, kRows3[2], QStringLiteral("3着⇒"), kArrow);
            break;
    }
}

BetHeaderPanel::BetHeaderPanel(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < 4; ++i) {
        auto* picture = new KaiPicture(i, this);
        picture->move(i * (kPictureWidth + kGap), 0);
        picture->hide();
        pictures_[static_cast<std::size_t>(i)] = picture;
    }
    // Made after the pictures, the labels stand above them. (Raising them at every race repainted
    // every label and the pictures beneath, changed or not.)
    for (int i = 0; i < 19; ++i) {
        const Place& place = kPlaces[static_cast<std::size_t>(i)];
        auto* label = new QLabel(this);
        label->setObjectName(LabelName(i));
        label->setFont(PanelFont(12, true));
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setStyleSheet(place.count ? QStringLiteral("color: #FFE45C;")
                                         : QStringLiteral("color: #FFFFFF;"));
        label->setAlignment((place.count ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setGeometry(place.picture * (kPictureWidth + kGap) + place.x, place.y, place.width,
                           kLineHeight);
        label->hide();
        labels_[static_cast<std::size_t>(i)] = label;
    }
}

void BetHeaderPanel::Show(const BetPanel& panel) {
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        pictures_[i]->setVisible(panel.pictureVisible[i]);
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        labels_[i]->setText(QString::fromStdString(panel.labelText[i]));
        labels_[i]->setVisible(panel.labelVisible[i]);
    }
}

QSize BetHeaderPanel::sizeHint() const {
    return {4 * kPictureWidth + 3 * kGap, kPictureHeight};
}

QSize BetHeaderPanel::minimumSizeHint() const {
    return {0, kPictureHeight};
}

}  // namespace lunavel::gui
