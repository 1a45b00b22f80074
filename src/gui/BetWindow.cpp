#include "gui/BetWindow.h"

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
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
#include "core/text/cp932.h"
#include "gui/Dialogs.h"
#include "gui/Folders.h"
#include "gui/WindowPlacement.h"

namespace {

constexpr int kIconSize = 24;

// Icons are painted at twice their size so they stay sharp on high-density screens.
QPixmap IconCanvas() {
    QPixmap pixmap(kIconSize * 2, kIconSize * 2);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

QIcon SaveIcon() {
    QPixmap pixmap = IconCanvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A floppy disk: body, shutter and label.
    QPainterPath body;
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
    p.setBrush(QColor(0x3a, 0x56, 0xb8));
    p.drawRect(QRectF(12.5, 5, 2.5, 4));
    p.setBrush(Qt::white);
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
    return std::filesystem::path(name.toStdU16String());
}

}  // namespace

BetWindow::BetWindow(lunavel::SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
    setObjectName(QStringLiteral("frmKaime"));
    setWindowTitle(QStringLiteral("買い目の詳細"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The tickets are laid out in columns of spaces, so the font must be fixed-pitch.
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(10);
    Memo1->setFont(font);
    setCentralWidget(Memo1);

    spSkinStatusPanel1 = new QLabel(this);
    spSkinStatusPanel1->setObjectName(QStringLiteral("spSkinStatusPanel1"));
    statusBar()->addWidget(spSkinStatusPanel1, 1);

    mnuSave = new QAction(QStringLiteral("テキストファイルとして保存(&S)..."), this);
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    mnuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSave->setIcon(SaveIcon());
    connect(mnuSave, &QAction::triggered, this, &BetWindow::mnuSaveClick);

    mnuClose = new QAction(QStringLiteral("買い目の詳細を閉じる(&X)"), this);
    mnuClose->setObjectName(QStringLiteral("mnuClose"));
    mnuClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(mnuClose, &QAction::triggered, this, &BetWindow::mnuCloseClick);

    mnuCopy = new QAction(QStringLiteral("選択範囲をコピー(&C)"), this);
    mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
    mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuCopy->setIcon(CopyIcon());
    connect(mnuCopy, &QAction::triggered, this, &BetWindow::mnuCopyClick);

    mnuAll = new QAction(QStringLiteral("すべて選択(&A)"), this);
    mnuAll->setObjectName(QStringLiteral("mnuAll"));
    mnuAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(mnuAll, &QAction::triggered, this, &BetWindow::mnuAllClick);

    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    fileMenu->addAction(mnuSave);
    fileMenu->addSeparator();
    fileMenu->addAction(mnuClose);
    QMenu* editMenu = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    editMenu->addAction(mnuCopy);
    editMenu->addAction(mnuAll);

    QToolBar* toolBar = addToolBar(QStringLiteral("ツールバー"));
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(kIconSize, kIconSize));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->toggleViewAction()->setEnabled(false);

    btnSave = new QToolButton(toolBar);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setText(QStringLiteral("保存"));
    btnSave->setToolTip(QStringLiteral("テキストファイルとして保存 (Ctrl+S)"));
    btnSave->setIcon(mnuSave->icon());
    btnSave->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSave->setAutoRaise(true);
    connect(btnSave, &QToolButton::clicked, this, &BetWindow::mnuSaveClick);
    toolBar->addWidget(btnSave);

    btnEdit = new QToolButton(toolBar);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setText(QStringLiteral("選択範囲をコピー"));
    btnEdit->setToolTip(QStringLiteral("選択範囲をコピー (Ctrl+C)"));
    btnEdit->setIcon(mnuCopy->icon());
    btnEdit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnEdit->setAutoRaise(true);
    connect(btnEdit, &QToolButton::clicked, this, &BetWindow::mnuCopyClick);
    toolBar->addWidget(btnEdit);

    resize(560, 520);
    FormCreate(settings);
}

void BetWindow::FormCreate(lunavel::SettingsStore& settings) {
    lunavel::gui::PlaceWindow(*this, settings, "frmKaime");
}

void BetWindow::SetBetText(const QString& statusText, const QString& memoText) {
    spSkinStatusPanel1->setText(statusText);
    Memo1->setPlainText(memoText);
}

QString BetWindow::memoText() const {
    return Memo1->toPlainText();
}

QString BetWindow::statusText() const {
    return spSkinStatusPanel1->text();
}

void BetWindow::SaveGeometryTo(lunavel::SettingsStore& settings) const {
    lunavel::WriteIntSetting(settings, "frmKaime", "Left", x());
    lunavel::WriteIntSetting(settings, "frmKaime", "Top", y());
}

void BetWindow::SaveMemoTo(const QString& path) const {
    // The memo's lines, each ended with CR LF; an empty memo has no lines.
    const std::vector<std::string> lines = lunavel::SplitLines(Memo1->toPlainText().toStdString());
    std::vector<std::string> encoded;
    encoded.reserve(lines.size());
    for (const std::string& line : lines)
        encoded.push_back(lunavel::EncodeCp932(line));
    lunavel::WriteFileAtomic(ToPath(path), lunavel::JoinCrLf(encoded));
}

void BetWindow::mnuSaveClick() {
    const std::string proposed = lunavel::ProposedBetFileName(spSkinStatusPanel1->text().toStdString());
    const QString path = lunavel::gui::FileDialogs::getSaveFileName(
        this, QStringLiteral("買い目をテキストファイルとして保存"),
        lunavel::gui::InRememberedFolder(settings_, "BetText", QString::fromStdString(proposed)),
        lunavel::gui::FileDialogs::qtFilter(QStringLiteral("テキストファイル(*.txt)|*.txt")),
        QStringLiteral("txt"));
    if (path.isEmpty()) return;
    lunavel::gui::RememberFolder(settings_, "BetText", path);
    try {
        SaveMemoTo(path);
    } catch (const std::exception& e) {
        lunavel::gui::MessageBoxes::critical(this, QStringLiteral("ルナヴェル"), QString::fromUtf8(e.what()));
    }
}

void BetWindow::mnuCloseClick() {
    hide();
}

void BetWindow::mnuCopyClick() {
    Memo1->copy();
}

void BetWindow::mnuAllClick() {
    Memo1->selectAll();
}

void BetWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (lunavel::gui::ProgramShowChanged(*event, shown_)) emit shownChanged(shown_);
}

void BetWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (lunavel::gui::ProgramShowChanged(*event, shown_)) emit shownChanged(shown_);
}
