#pragma once

#include <optional>
#include <string_view>

#include <QPoint>
#include <QSize>

class QEvent;
class QWidget;

namespace lunavel {
class SettingsStore;
}

namespace lunavel::gui {

// Moves a top-level window to its stored place (section "Left" and "Top"); when none is stored, to
// `defaultCorner`, or centred on the primary screen's available area without one. All of it is then
// kept on a screen (shrinking it where it is larger), so its title bar and toolbar can always be
// reached. Call after the window has its size.
void PlaceWindow(QWidget& window, const lunavel::SettingsStore& settings, std::string_view section,
                 std::optional<QPoint> defaultCorner = std::nullopt);

// The top-left corner that centres a window of `window`'s size over `owner`.
QPoint CentredOver(const QWidget& owner, const QWidget& window);

// Gives the window the client size `size` as an automatic fit does: the frame's top stays where it
// is and the height stops at the screen's foot (not under `minHeight`), and the whole frame stays on
// the screen.
void FitToSize(QWidget& window, QSize size, int minHeight);

// The place to store as "Left" and "Top": the frame's top-left corner, brought onto a screen, so a
// stored Top is never above it.
QPoint CornerToStore(const QWidget& window);

// Shows the window (restored when minimised), raises it over the others and activates it, as a
// command that opens a window does when the window is already open but covered.
void BringToFront(QWidget& window);

// Esc closes the window (a window that lives for the whole run is only hidden by that).
void CloseOnEscape(QWidget& window);

// Follows the program's own shows and hides of a window, given its show and hide events: restoring
// it from the taskbar is no new show. True when `event` changes `shown`, which then holds the new
// state.
bool ProgramShowChanged(const QEvent& event, bool& shown);

}  // namespace lunavel::gui
