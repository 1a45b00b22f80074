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

ProgressWindow::ProgressWindow(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("ルナヴェル"));
    // Closing frees the window, so the next walk starts with a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);

    message_ = new QLabel(QStringLiteral("一括処理中です。しばらくお待ちください..."), this);
    message_->setObjectName(QStringLiteral("Label1"));
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setTextVisible(false);
    gauge_->setFixedHeight(18);
    abortButton_ = new QPushButton(QStringLiteral("中止する(&A)"), this);
    abortButton_->setObjectName(QStringLiteral("btnAbort"));
    abortButton_->setMinimumWidth(96);
    abortButton_->setDefault(true);
    connect(abortButton_, &QPushButton::clicked, this, &ProgressWindow::abortRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(abortButton_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addWidget(message_);
    column->addWidget(gauge_);
    column->addLayout(buttons);

    setFixedSize(QSize(std::max(320, sizeHint().width()), sizeHint().height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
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
