#include "gui/WindowPlacement.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QWidget>

#include "core/settings/placement.h"
#include "core/settings/settings.h"

namespace lunavel::gui {

namespace {

ScreenRect ToScreenRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// The screens' available areas, the primary screen's first.
std::vector<ScreenRect> AvailableAreas() {
    std::vector<ScreenRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) areas.push_back(ToScreenRect(primary->availableGeometry()));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) areas.push_back(ToScreenRect(screen->availableGeometry()));
    }
    return areas;
}

// What the window manager adds around the window: known once the manager has framed the shown
// window. Before that a generous frame is reckoned (the thickest borders in use, a title bar at least
// the style's height), so the real one still lands on the screen.
lunavel::FrameMargins Margins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    if (frame != inner) {
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    }
    constexpr int kBorder = 8;
    constexpr int kTitleBar = 31;
    return {kBorder, std::max(kTitleBar, window.style()->pixelMetric(QStyle::PM_TitleBarHeight)), kBorder,
            kBorder};
}

// Moves the window, its frame's top-left corner at `corner` (as move() and pos() take it), so that
// its whole frame lies on a screen. The core reckons it: a stored corner may be any int.
void Fit(QWidget& window, QPoint corner) {
    const ScreenRect fitted = FitCornerOnScreens({corner.x(), corner.y(), window.width(), window.height()},
                                                 Margins(window), AvailableAreas());
    if (fitted.width != window.width() || fitted.height != window.height())
        window.resize(fitted.width, fitted.height);
    window.move(fitted.left, fitted.top);
}

}  // namespace

void PlaceWindow(QWidget& window, const lunavel::SettingsStore& settings, std::string_view section,
                 std::optional<QPoint> defaultCorner) {
    if (!defaultCorner) {
        ScreenRect area{0, 0, 1024, 768};
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            area = ToScreenRect(primary->availableGeometry());
        // Centred by the window's own size, as its stored place has always been reckoned.
        const ScreenRect centred = CentredOn(area, window.width(), window.height());
        defaultCorner = QPoint(centred.left, centred.top);
    }
    const int left = lunavel::ReadIntSetting(settings, section, "Left", defaultCorner->x());
    const int top = lunavel::ReadIntSetting(settings, section, "Top", defaultCorner->y());
    Fit(window, QPoint(left, top));
}

QPoint CentredOver(const QWidget& owner, const QWidget& window) {
    const ScreenRect centred = CentredOn(ToScreenRect(owner.geometry()), window.width(), window.height());
    return {centred.left, centred.top};
}

void FitToSize(QWidget& window, QSize size, int minHeight) {
    const lunavel::FrameMargins margins = Margins(window);
    const QRect inner = window.geometry();
    const ScreenRect fitted =
        FitToNewSize(ToScreenRect(inner), size.width(), size.height(), minHeight, margins, AvailableAreas());
    // The client area as it is now: the frame's top stays unless the screen's foot needs otherwise.
    window.setGeometry(fitted.left, fitted.top, fitted.width, fitted.height);
}

QPoint CornerToStore(const QWidget& window) {
    const ScreenRect stored = lunavel::CornerToStore(ToScreenRect(window.frameGeometry()), AvailableAreas());
    return {stored.left, stored.top};
}

void BringToFront(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

void CloseOnEscape(QWidget& window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

bool ProgramShowChanged(const QEvent& event, bool& shown) {
    const bool showing = event.type() == QEvent::Show;
    if (event.spontaneous() || showing == shown) return false;
    shown = showing;
    return true;
}

}  // namespace lunavel::gui
