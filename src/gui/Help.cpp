/*
 * Finds the help pages shipped with the program and shows them in a window of its own, with back,
 * forward and contents buttons and Alt-key shortcuts. OpenHelp reuses the owner's first direct
 * HelpWindow child rather than making another. Web addresses come from the settings' "URL"
 * section, falling back to the default in the stored-settings table. Only http or https addresses
 * with a host are handed to the desktop's browser.
 */
#include "gui/Help.h"

#include <string>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/Dialogs.h"

namespace lunavel::gui {

namespace {

const QString kTitle = QStringLiteral("ルナヴェル");

// Takes the stored text, else the table's default for this name, else empty; surrounding blanks
// are trimmed so a hand-edited value still parses.
QString StoredWebAddress(lunavel::SettingsStore& settings, std::string_view name) {
    const lunavel::StoredSetting* row = lunavel::FindStoredSetting("URL", name);
    const std::string fallback = row ? std::string(row->defaultValue) : std::string();
    return QString::fromStdString(lunavel::ReadTextSetting(settings, "URL", name, fallback)).trimmed();
}

// TabFocus means a click leaves keyboard focus in the browser, while Tab can still reach the
// button.
QToolButton* NavigationButton(const QString& name, const QString& caption, const QString& hint,
                              QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

QString HelpIndexPath() {
    // The first folder holding index.html as a regular file wins; a directory of that name is
    // skipped.
    for (const char* dir : {LUNAVEL_DOCS_DIR, LUNAVEL_INSTALL_DOCS_DIR}) {
        const QString index = QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("index.html"));
        if (QFileInfo(index).isFile()) return index;
    }
    return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("ルナヴェル ヘルプ"));
    resize(760, 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    back_ = NavigationButton(QStringLiteral("btnBack"), QStringLiteral("← 戻る"),
                             QStringLiteral("前のページ (Alt+←)"), this);
    forward_ = NavigationButton(QStringLiteral("btnForward"), QStringLiteral("進む →"),
                                QStringLiteral("次のページ (Alt+→)"), this);
    auto* home = NavigationButton(QStringLiteral("btnHome"), QStringLiteral("目次"),
                                  QStringLiteral("目次のページ (Alt+Home)"), this);
    row->addWidget(back_);
    row->addWidget(forward_);
    row->addWidget(home);
    row->addStretch(1);
    column->addLayout(row);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    // Pages of the help stay here; web addresses leave for the browser.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Local files and relative links are loaded here, so they join the browser's back and
        // forward history.
        if (url.isLocalFile() || url.isRelative()) {
            browser_->setSource(url);
        } else {
            QDesktopServices::openUrl(url);
        }
    });
    column->addWidget(browser_, 1);

    // Both buttons start disabled because there is no history yet; from then on they follow
    // backwardAvailable and forwardAvailable.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(home, &QToolButton::clicked, browser_, &QTextBrowser::home);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    // The window title follows the page's document title, or stays plain when the page has none.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString page = browser_->documentTitle();
        setWindowTitle(page.isEmpty() ? QStringLiteral("ルナヴェル ヘルプ")
                                      : QStringLiteral("ルナヴェル ヘルプ - ") + page);
    });
    setFocusProxy(browser_);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // The modifiers must be exactly Alt, while Escape closes the window whatever the modifiers.
    // Unhandled keys go to QWidget, and the early return keeps them from being marked accepted.
    if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Left) {
        browser_->backward();
    } else if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Right) {
        browser_->forward();
    } else if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Home) {
        browser_->home();
    } else if (event->key() == Qt::Key_Escape) {
        close();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

HelpWindow* OpenHelp(QWidget* owner) {
    const QString index = HelpIndexPath();
    if (index.isEmpty()) {
        MessageBoxes::warning(owner, kTitle, QStringLiteral("ヘルプのページが見つかりません。"));
        return nullptr;
    }
    // Only a direct child of owner counts; without an owner, a new parentless window is made on
    // every call.
    auto* window = owner ? owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (window == nullptr) {
        window = new HelpWindow(owner);
        // Only a new window loads the contents page; an existing one keeps the page it already
        // shows.
        window->Browser()->setSource(QUrl::fromLocalFile(index));
    } else if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool OpenWebAddress(lunavel::SettingsStore& settings, std::string_view name) {
    const QUrl url(StoredWebAddress(settings, name), QUrl::StrictMode);
    // The settings file is plain text: a web address must not turn into a local file or program.
    const QString scheme = url.scheme().toLower();
    // StrictMode rejects malformed text, and addresses without a host, such as file: ones, are
    // refused before the scheme is checked.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

bool OpenWebAddressOrSay(QWidget* parent, lunavel::SettingsStore& settings, std::string_view name) {
    // The warning repeats the address so it can be opened by hand; it shows both for a refused
    // address and for a failed openUrl.
    if (OpenWebAddress(settings, name)) return true;
    MessageBoxes::warning(parent, kTitle,
                          QStringLiteral("Webブラウザでページを開けませんでした。\n"
                                         "次のアドレスをブラウザで開いてください。\n\n") +
                              StoredWebAddress(settings, name));
    return false;
}

}  // namespace lunavel::gui
