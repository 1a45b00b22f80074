#pragma once

#include <string_view>

#include <QString>
#include <QWidget>

#include "core/settings/settings.h"

class QTextBrowser;
class QToolButton;

// The help pages that come with the program, shown in its own help window, and the web addresses it
// opens in the browser.
namespace lunavel::gui {

// index.html of the help pages: the source tree's copy when the program runs from a build, else the
// installed copy; empty when neither exists.
QString HelpIndexPath();

// `frmHelp`: the help pages in a browser of the program's own, with back, forward and contents, so
// help opens where no web browser is installed. Links between the pages stay in the window; web
// addresses go to the browser.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    QTextBrowser* Browser() const { return browser_; }
    QToolButton* BackButton() const { return back_; }
    QToolButton* ForwardButton() const { return forward_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* browser_;
    QToolButton* back_;
    QToolButton* forward_;
};

// The help window of `owner` shown on its contents page, raised and active (made on the first call);
// when the pages are missing, a message box says so and null is returned.
HelpWindow* OpenHelp(QWidget* owner);

// Opens the web address stored under section "URL" (name "Support", "Portal" or "Home"; the table's
// default when not stored). Only http and https addresses are opened; false otherwise or on failure.
bool OpenWebAddress(lunavel::SettingsStore& settings, std::string_view name);

// OpenWebAddress, and when no browser opens, a message box over `parent` says so with the address.
bool OpenWebAddressOrSay(QWidget* parent, lunavel::SettingsStore& settings, std::string_view name);

}  // namespace lunavel::gui
