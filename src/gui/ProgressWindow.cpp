#include "gui/ProgressWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(bool& batchAbort, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      batchAbort_(batchAbort),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("ルナヴェル"));
    // Closing frees the window, so the next walk starts with a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);

    Label1 = new QLabel(QStringLiteral("一括処理中です。しばらくお待ちください..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setFixedHeight(18);
    btnAbort = new QPushButton(QStringLiteral("中止する(&A)"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setMinimumWidth(96);
    btnAbort->setDefault(true);
    connect(btnAbort, &QPushButton::clicked, this, &ProgressWindow::btnAbortClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAbort);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addWidget(Label1);
    column->addWidget(Gauge1);
    column->addLayout(buttons);

    setFixedSize(QSize(std::max(320, sizeHint().width()), sizeHint().height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ProgressWindow::btnAbortClick() {
    batchAbort_ = true;
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // The walk ends the window itself; a close from the window system would bring the main window
    // back in the middle of the walk, so only the abort button stops it.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (mainWindow_ != nullptr) mainWindow_->showNormal();
}
