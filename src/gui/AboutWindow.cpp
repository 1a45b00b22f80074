/*
 * Draws and runs the program's borderless about window, which also serves as the start-up splash.
 * The constructor paints the picture once with Picture, cuts the window to the picture's opaque
 * pixels through PictureRegion, lays two white labels over it and centres it on a screen.
 * ShowSplash shows it opaque at once and leaves it to close itself. ShowAbout fades it in on a 1
 * ms timer that steps the alpha through NextFadeAlpha, and blocks in a local event loop until the
 * window emits closed. A click, Esc, Return, Enter or Space, losing activation, or another window
 * of the program taking focus all close it, and closeEvent stops the fade before it emits closed.
 */
#include "gui/AboutWindow.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The picture's size in pixels; the constructor's setFixedSize gives the window the same size.
constexpr int kPictureWidth = 421;
constexpr int kPictureHeight = 164;

// Makes a centred white label that keeps the picture visible behind it and lets clicks pass
// through to the window.
QLabel* WhiteLabel(const QString& text, int pointSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Clicks go through to the window, which closes on any click on its picture.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

// Uses the parent's screen, or the primary screen when there is no parent, and leaves the window
// where it is when there is no screen. On a 1920 × 1080 screen at (0, 0) the 421 × 164 window goes
// to (960 − 210, 540 − 82) = (750, 458).
void CentreOnScreen(QWidget* window, const QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    window->move(area.left() + area.width() / 2 - window->width() / 2,
                 area.top() + area.height() / 2 - window->height() / 2);
}

}  // namespace

AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), picture_(Picture()) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The window is exactly the picture's 421 × 164, so the picture's pixels and the window's
    // pixels match one for one.
    setFixedSize(picture_.size());
    // Esc and Enter close it as a click does.
    setFocusPolicy(Qt::StrongFocus);

    versionLabel_ = WhiteLabel(QStringLiteral("Version 1.03"), 10, this);
    versionLabel_->setObjectName(QStringLiteral("lblVersion"));
    // Both labels span the full width and sit below the rule the picture draws at y 106.5.
    versionLabel_->setGeometry(0, 112, width(), 18);
    makerLabel_ = WhiteLabel(QStringLiteral("Copyright (C) Lunavel Project"), 9, this);
    makerLabel_->setObjectName(QStringLiteral("lblMaker"));
    makerLabel_->setGeometry(0, 132, width(), 16);

    // Cut the window to its picture; a picture without opaque pixels keeps the rectangle.
    const QRegion region = PictureRegion(picture_);
    setMask(region.isEmpty() ? QRegion(rect()) : region);

    fadeTimer_ = new QTimer(this);
    // With an interval of 1 ms and steps of 20, the fade from 0 takes 13 ticks: 0, 20, …, 220,
    // 240, then 255.
    fadeTimer_->setInterval(1);
    connect(fadeTimer_, &QTimer::timeout, this, &AboutWindow::StepFade);

    // Another window of the program becoming active also counts as losing activation, for window
    // systems that never activate a window shown without user input.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        // Only a window that is non-null, is not this one, and takes focus while this one is
        // visible closes it; a null focus, meaning no window of the program is active, leaves it
        // open.
        if (focus && isVisible() && focus != windowHandle()) close();
    });

    CentreOnScreen(this, parent);
}

AboutWindow* AboutWindow::ShowSplash() {
    // The splash has no parent and deletes itself on close, so the pointer returned is valid only
    // until the splash closes.
    auto* splash = new AboutWindow(nullptr);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // Paints at once instead of waiting for the event loop, so the picture is on screen while
    // start-up work still holds the thread.
    splash->repaint();
    return splash;
}

void AboutWindow::ShowAbout(QWidget* parent) {
    // The QPointer becomes null if the window is deleted on close during show or activation. The
    // check before exec relies on that, so the local loop is never entered when no closed signal
    // is left to end it.
    QPointer<AboutWindow> about = new AboutWindow(parent);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowModality(Qt::ApplicationModal);
    // The fade starts before show, so the first frame on screen is already fully transparent.
    about->StartFade();
    QEventLoop loop;
    // Connected before show, so a close that happens during show still quits the loop.
    connect(about, &AboutWindow::closed, &loop, &QEventLoop::quit);
    about->show();
    about->activateWindow();
    about->setFocus();
    if (about && about->isVisible()) loop.exec();
}

QImage AboutWindow::Picture() {
    // Drawn on a premultiplied ARGB image and first filled with transparent, so every pixel
    // outside the rounded plate keeps alpha 0 and falls outside the mask.
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The plate: deep indigo, lighter towards the moon.
    const QRectF plate(0.5, 0.5, kPictureWidth - 1.0, kPictureHeight - 1.0);
    QPainterPath platePath;
    platePath.addRoundedRect(plate, 24, 24);
    QLinearGradient night(0, 0, 0, kPictureHeight);
    night.setColorAt(0.0, QColor(0x2a, 0x2f, 0x8c));
    night.setColorAt(0.55, QColor(0x1a, 0x1d, 0x5e));
    night.setColorAt(1.0, QColor(0x0e, 0x10, 0x3a));
    p.fillPath(platePath, night);
    // The glow is centred near the crescent's disc at (80, 64), so the plate is lightest around
    // the moon.
    QRadialGradient glow(QPointF(82, 66), 120);
    glow.setColorAt(0.0, QColor(0x6c, 0x78, 0xe0, 110));
    glow.setColorAt(1.0, QColor(0x6c, 0x78, 0xe0, 0));
    p.fillPath(platePath, glow);
    p.setPen(QPen(QColor(0x8c, 0x96, 0xf0, 160), 1.0));
    p.drawPath(platePath);

    // Stars.
    p.setPen(Qt::NoPen);
    const struct {
        double x, y, r;
    } stars[] = {{150, 24, 1.4}, {188, 14, 1.0}, {262, 22, 1.6}, {318, 12, 1.0}, {372, 30, 1.3},
                 {398, 70, 1.0}, {28, 120, 1.1}, {126, 98, 1.0}, {40, 28, 1.2},  {350, 98, 0.9}};
    for (const auto& star : stars) {
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawEllipse(QPointF(star.x, star.y), star.r, star.r);
    }

    // The crescent: a full disc with a smaller disc taken out of it.
    QPainterPath moon;
    moon.addEllipse(QPointF(80, 64), 42, 42);
    QPainterPath bite;
    bite.addEllipse(QPointF(100, 52), 36, 36);
    // Taking the offset disc out of the full disc leaves the crescent's lit edge on the lower
    // left.
    const QPainterPath crescent = moon.subtracted(bite);
    QLinearGradient moonlight(40, 30, 100, 110);
    moonlight.setColorAt(0.0, QColor(0xff, 0xf6, 0xc8));
    moonlight.setColorAt(1.0, QColor(0xf0, 0xc8, 0x5a));
    p.fillPath(crescent, moonlight);

    // The name.
    QFont nameFont(QStringLiteral("IPAPGothic"));
    nameFont.setPixelSize(40);
    nameFont.setBold(true);
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(140, 24, 270, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ルナヴェル"));
    QFont latinFont(QStringLiteral("DejaVu Serif"));
    latinFont.setPixelSize(20);
    latinFont.setItalic(true);
    latinFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(latinFont);
    p.setPen(QColor(0xc8, 0xd0, 0xff));
    p.drawText(QRectF(144, 72, 270, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lunavel"));

    // A thin rule above the version and maker lines.
    p.setPen(QPen(QColor(0xc8, 0xd0, 0xff, 90), 1.0));
    // The rule runs from x 110 to 311 at y 106.5, centred on the 421-wide picture, above the
    // version label at y 112.
    p.drawLine(QPointF(110, 106.5), QPointF(kPictureWidth - 110, 106.5));
    return image;
}

QRegion AboutWindow::PictureRegion(const QImage& picture) {
    // An image that is null, or has no alpha channel, gives its whole rectangle as the region.
    if (picture.isNull() || !picture.hasAlphaChannel()) return QRegion(picture.rect());
    // Half-covered edge pixels count as outside, so the cut edge follows the drawn edge.
    const QImage mask = picture.createAlphaMask(Qt::ThresholdAlphaDither);
    return QRegion(QBitmap::fromImage(mask));
}

int AboutWindow::NextFadeAlpha(int alpha) {
    // 215 becomes 235, 235 becomes 255, and any value of 235 or more, including values above 255,
    // becomes 255.
    return alpha < 235 ? alpha + 20 : 255;
}

void AboutWindow::StartFade() {
    alpha_ = 0;
    setWindowOpacity(0.0);
    fadeTimer_->start();
}

void AboutWindow::StepFade() {
    alpha_ = NextFadeAlpha(alpha_);
    setWindowOpacity(alpha_ / 255.0);
    // NextFadeAlpha lands exactly on 255, so this equality always ends the fade.
    if (alpha_ == 255) fadeTimer_->stop();
}

void AboutWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode copies the picture's alpha as it is onto the translucent window, instead of
    // blending it over whatever was there before.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, picture_);
}

void AboutWindow::mousePressEvent(QMouseEvent* event) {
    // Accepted, so the press does not travel on to a parent before the window closes.
    event->accept();
    close();
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            close();
            return;
        default:
            // Any other key goes to QWidget's default handling.
            QWidget::keyPressEvent(event);
    }
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // Stopping the timer first means no fade step changes the opacity after the window has closed.
    fadeTimer_->stop();
    QWidget::closeEvent(event);
    // ShowAbout's local event loop quits on this signal.
    emit closed();
}

bool AboutWindow::event(QEvent* event) {
    // Losing activation closes a visible window; the event is still passed to QWidget afterwards.
    if (event->type() == QEvent::WindowDeactivate && isVisible()) close();
    return QWidget::event(event);
}
