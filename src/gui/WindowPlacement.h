#pragma once

#include <string_view>

class QWidget;

namespace lunavel {
class SettingsStore;
}

namespace lunavel::gui {

// Moves a top-level window to its stored place (section "Left" and "Top"), centred on the primary
// screen's available area when none is stored, and keeps all of it on a screen (shrinking it where it
// is larger), so its title bar and toolbar can always be reached. Call after the window has its size.
void PlaceWindow(QWidget& window, const lunavel::SettingsStore& settings, std::string_view section);

// Keeps the window where it is when all of it lies on a screen; otherwise moves it (and shrinks it
// where it is larger than the screen's available area) so that it does.
void KeepOnScreen(QWidget& window);

}  // namespace lunavel::gui
