/*
 * A secondary window that shows bet tickets as read-only text in a fixed-pitch memo, with a status
 * line above the status bar's width. Outside code fills both through SetBetText. The Save and Copy
 * actions sit in the menus and, as separate tool buttons, on the toolbar, and both routes call the
 * same slots. Saving proposes a name taken from the status text, remembers the chosen folder and
 * writes the memo as CP932 lines ended with CR LF. The window's corner comes from and goes to the
 * settings section frmKaime, and show and hide events report its shown state through shownChanged.
 */
#include "gui/BetWindow.h"

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFont>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "core/betting/bets.h"
#include "core/fileio.h"
#include "core/session/window_commands.h"
#include "core/text/cp932.h"
#include "gui/Dialogs.h"
#include "gui/Folders.h"
#include "gui/WindowPlacement.h"

namespace {

// The toolbar's icon size in logical pixels; the pixmaps behind the icons are twice as large.
constexpr int kIconSize = 24;

// Icons are painted at twice their size so they stay sharp on high-density screens.
QPixmap IconCanvas() {
    QPixmap pixmap(kIconSize * 2, kIconSize * 2);
    // Transparent, so only the painted shapes cover the toolbar behind the icon.
    pixmap.fill(Qt::transparent);
    // With a ratio of 2.0, the 48 by 48 device pixels span logical coordinates 0 to 24, so the
    // painting code below draws in a 24-unit space.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

QIcon SaveIcon() {
    QPixmap pixmap = IconCanvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A floppy disk: body, shutter and label.
    QPainterPath body;
    // The outline has a cut top-right corner, from (17.5, 3.5) to (20.5, 6.5).
    body.moveTo(3.5, 3.5);
    body.lineTo(17.5, 3.5);
    body.lineTo(20.5, 6.5);
    body.lineTo(20.5, 20.5);
    body.lineTo(3.5, 20.5);
    body.closeSubpath();
    p.setPen(QPen(QColor(0x1f, 0x2f, 0x6b), 1.0));
    p.setBrush(QColor(0x3a, 0x56, 0xb8));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd8, 0xde, 0xf0));
    p.drawRect(QRectF(7, 4, 9, 6));
    // A slot in the body's colour is drawn inside the light shutter that was just painted.
    p.setBrush(QColor(0x3a, 0x56, 0xb8));
    p.drawRect(QRectF(12.5, 5, 2.5, 4));
    p.setBrush(Qt::white);
    // The white label, ruled below with two thin lines.
    p.drawRoundedRect(QRectF(6, 13, 12, 6.5), 1, 1);
    p.setPen(QPen(QColor(0x9a, 0xa6, 0xc8), 0.8));
    p.drawLine(QPointF(8, 15.2), QPointF(16, 15.2));
    p.drawLine(QPointF(8, 17.3), QPointF(16, 17.3));
    return QIcon(pixmap);
}

QIcon CopyIcon() {
    QPixmap pixmap = IconCanvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Two sheets of paper, the front one with lines of text.
    const auto sheet = [&p](const QRectF& r, const QColor& fill) {
        // The pen is set on every call because the text lines drawn after both sheets use a
        // different pen; the back sheet is drawn first so that the front one covers it.
        p.setPen(QPen(QColor(0x1f, 0x2f, 0x6b), 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(r, 1.2, 1.2);
    };
    sheet(QRectF(3.5, 3.5, 11, 14), QColor(0xd8, 0xde, 0xf0));
    sheet(QRectF(9.5, 7.5, 11, 14), Qt::white);
    p.setPen(QPen(QColor(0x3a, 0x56, 0xb8), 1.0));
    for (const double y : {11.0, 13.5, 16.0, 18.5})
        p.drawLine(QPointF(12, y), QPointF(18, y));
    return QIcon(pixmap);
}

std::filesystem::path ToPath(const QString& name) {
    // Passing UTF-16 keeps non-ASCII file names intact on their way into the filesystem path.
    return std::filesystem::path(name.toStdU16String());
}

}  // namespace

BetWindow::BetWindow(lunavel::SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
    setObjectName(QStringLiteral("frmKaime"));
    setWindowTitle(QStringLiteral("買い目の詳細"));

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The tickets are laid out in columns of spaces, so the font must be fixed-pitch.
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(10);
    memo_->setFont(font);
    setCentralWidget(memo_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("spSkinStatusPanel1"));
    // A stretch of 1 lets the label take the status bar's spare width.
    statusBar()->addWidget(statusLabel_, 1);

    saveAction_ = new QAction(QStringLiteral("テキストファイルとして保存(&S)..."), this);
    saveAction_->setObjectName(QStringLiteral("mnuSave"));
    saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The actions get their icons here, before the tool buttons below copy them with icon().
    saveAction_->setIcon(SaveIcon());
    connect(saveAction_, &QAction::triggered, this, &BetWindow::saveAsText);

    closeAction_ = new QAction(QStringLiteral("買い目の詳細を閉じる(&X)"), this);
    closeAction_->setObjectName(QStringLiteral("mnuClose"));
    // This action only hides the window, so the window and its text remain and can be shown again.
    closeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(closeAction_, &QAction::triggered, this, &BetWindow::hideWindow);

    copyAction_ = new QAction(QStringLiteral("選択範囲をコピー(&C)"), this);
    copyAction_->setObjectName(QStringLiteral("mnuCopy"));
    copyAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copyAction_->setIcon(CopyIcon());
    connect(copyAction_, &QAction::triggered, this, &BetWindow::copySelection);

    selectAllAction_ = new QAction(QStringLiteral("すべて選択(&A)"), this);
    selectAllAction_->setObjectName(QStringLiteral("mnuAll"));
    selectAllAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(selectAllAction_, &QAction::triggered, this, &BetWindow::selectAllText);

    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    fileMenu->addAction(saveAction_);
    fileMenu->addSeparator();
    fileMenu->addAction(closeAction_);
    QMenu* editMenu = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    editMenu->addAction(copyAction_);
    editMenu->addAction(selectAllAction_);

    QToolBar* toolBar = addToolBar(QStringLiteral("ツールバー"));
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(kIconSize, kIconSize));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Fixed in place: the toolbar cannot be moved or floated, and its toggle action is disabled so
    // it cannot be hidden from the context menu.
    toolBar->toggleViewAction()->setEnabled(false);

    saveButton_ = new QToolButton(toolBar);
    saveButton_->setObjectName(QStringLiteral("btnSave"));
    saveButton_->setText(QStringLiteral("保存"));
    saveButton_->setToolTip(QStringLiteral("テキストファイルとして保存 (Ctrl+S)"));
    saveButton_->setIcon(saveAction_->icon());
    saveButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    saveButton_->setAutoRaise(true);
    connect(saveButton_, &QToolButton::clicked, this, &BetWindow::saveAsText);
    toolBar->addWidget(saveButton_);

    copyButton_ = new QToolButton(toolBar);
    copyButton_->setObjectName(QStringLiteral("btnEdit"));
    copyButton_->setText(QStringLiteral("選択範囲をコピー"));
    copyButton_->setToolTip(QStringLiteral("選択範囲をコピー (Ctrl+C)"));
    copyButton_->setIcon(copyAction_->icon());
    copyButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copyButton_->setAutoRaise(true);
    connect(copyButton_, &QToolButton::clicked, this, &BetWindow::copySelection);
    toolBar->addWidget(copyButton_);

    resize(560, 520);
    // This runs after the default size of 560 by 520 is set, so the stored placement is applied on
    // top of that default.
    RestorePlace(settings);
}

void BetWindow::RestorePlace(lunavel::SettingsStore& settings) {
    lunavel::gui::PlaceWindow(*this, settings, "frmKaime");
}

void BetWindow::SetBetText(const QString& statusText, const QString& memoText) {
    statusLabel_->setText(statusText);
    memo_->setPlainText(memoText);
}

QString BetWindow::memoText() const {
    return memo_->toPlainText();
}

QString BetWindow::statusText() const {
    return statusLabel_->text();
}

void BetWindow::SaveGeometryTo(lunavel::SettingsStore& settings) const {
    // Only the corner is stored. The size is not saved.
    lunavel::WriteIntSetting(settings, "frmKaime", "Left", lunavel::gui::CornerToStore(*this).x());
    lunavel::WriteIntSetting(settings, "frmKaime", "Top", lunavel::gui::CornerToStore(*this).y());
}

void BetWindow::SaveMemoTo(const QString& path) const {
    // The memo's lines, each ended with CR LF; an empty memo has no lines.
    const std::vector<std::string> lines = lunavel::SplitLines(memo_->toPlainText().toStdString());
    std::vector<std::string> encoded;
    encoded.reserve(lines.size());
    for (const std::string& line : lines)
        encoded.push_back(lunavel::EncodeCp932(line));
    // The encoded text goes through WriteFileAtomic, and any error from it or from encoding
    // reaches the catch below.
    lunavel::WriteFileAtomic(ToPath(path), lunavel::JoinCrLf(encoded));
}

void BetWindow::saveAsText() {
    // The proposed file name is derived from the status line's text.
    const std::string proposed = lunavel::ProposedBetFileName(statusLabel_->text().toStdString());
    const QString path = lunavel::gui::FileDialogs::getSaveFileName(
        this, QStringLiteral("買い目をテキストファイルとして保存"),
        lunavel::gui::InRememberedFolder(settings_, "BetText", QString::fromStdString(proposed)),
        lunavel::gui::FileDialogs::qtFilter(QStringLiteral("テキストファイル(*.txt)|*.txt")),
        QStringLiteral("txt"));
    // An empty path means the dialog was cancelled, so nothing is remembered or written.
    if (path.isEmpty()) return;
    // The folder is remembered before the write, so it is kept even when writing then fails.
    lunavel::gui::RememberFolder(settings_, "BetText", path);
    try {
        SaveMemoTo(path);
        // The confirmation stays in the status bar for kConfirmationMilliseconds.
        statusBar()->showMessage(QString::fromStdString(lunavel::WrittenMessage(
                                     "買い目", QDir::toNativeSeparators(path).toStdString())),
                                 lunavel::kConfirmationMilliseconds);
    } catch (const std::exception& e) {
        // On failure, the exception's text is shown in a critical box, and no status message is
        // shown.
        lunavel::gui::MessageBoxes::critical(this, QStringLiteral("ルナヴェル"), QString::fromUtf8(e.what()));
    }
}

void BetWindow::hideWindow() {
    hide();
}

void BetWindow::copySelection() {
    // This copies only what is selected in the memo. With no selection, nothing is copied.
    memo_->copy();
}

void BetWindow::selectAllText() {
    memo_->selectAll();
}

void BetWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The signal fires only when ProgramShowChanged returns true, and it carries shown_ as that
    // call leaves it.
    if (lunavel::gui::ProgramShowChanged(*event, shown_)) emit shownChanged(shown_);
}

void BetWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // This is the same check as in showEvent, so showing and hiding both report through one
    // signal.
    if (lunavel::gui::ProgramShowChanged(*event, shown_)) emit shownChanged(shown_);
}
