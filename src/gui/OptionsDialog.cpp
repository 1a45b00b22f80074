#include "gui/OptionsDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

OptionsDialog::OptionsDialog(const OptionValues& current, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), values_(current) {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));

    // Page 1: display options.
    auto* displayPage = new QWidget;
    auto* grpBachu = new QGroupBox(QStringLiteral("馬柱の表示"));
    rad2sou = new QRadioButton(QStringLiteral("2走前まで表示(&T)"));
    rad2sou->setObjectName(QStringLiteral("rad2sou"));
    rad3sou = new QRadioButton(QStringLiteral("3走前まで表示(&H)"));
    rad3sou->setObjectName(QStringLiteral("rad3sou"));
    auto* bachuLayout = new QVBoxLayout(grpBachu);
    bachuLayout->addWidget(rad2sou);
    bachuLayout->addWidget(rad3sou);
    chkResize = new QCheckBox(QStringLiteral("予想時にウィンドウを自動リサイズ(&R)"));
    chkResize->setObjectName(QStringLiteral("chkResize"));
    auto* displayLayout = new QVBoxLayout(displayPage);
    displayLayout->addWidget(grpBachu);
    displayLayout->addSpacing(6);
    displayLayout->addWidget(chkResize);
    displayLayout->addStretch(1);

    // Page 2: proxy server.
    auto* proxyPage = new QWidget;
    auto* note = new QLabel(QStringLiteral(
        "プロキシサーバーの設定をしてください。(正常に接続できていれば設定する必要はありません)"));
    note->setWordWrap(true);
    txtAdress = new QLineEdit;
    txtAdress->setObjectName(QStringLiteral("txtAdress"));
    txtPort = new QSpinBox;
    txtPort->setObjectName(QStringLiteral("txtPort"));
    txtPort->setRange(0, 65535);
    txtPort->setSingleStep(1);
    txtPort->setMinimumWidth(90);
    QLabel* lblAdress = BuddyLabel(QStringLiteral("アドレス："), txtAdress);
    QLabel* lblPort = BuddyLabel(QStringLiteral("ポート："), txtPort);
    auto* serverLayout = new QFormLayout;
    serverLayout->addRow(lblAdress, txtAdress);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(txtPort);
    portRow->addStretch(1);
    serverLayout->addRow(lblPort, portRow);

    auto* grpAuth = new QGroupBox(QStringLiteral("認証(必要な場合のみ)"));
    txtID = new QLineEdit;
    txtID->setObjectName(QStringLiteral("txtID"));
    txtPass = new QLineEdit;
    txtPass->setObjectName(QStringLiteral("txtPass"));
    txtPass->setEchoMode(QLineEdit::Password);
    QLabel* lblID = BuddyLabel(QStringLiteral("ID："), txtID);
    QLabel* lblPass = BuddyLabel(QStringLiteral("パスワード："), txtPass);
    auto* authLayout = new QFormLayout(grpAuth);
    authLayout->addRow(lblID, txtID);
    authLayout->addRow(lblPass, txtPass);
    // The outer fields line up with those inside the frame.
    int labelWidth = 0;
    for (const QLabel* label : {lblAdress, lblPort, lblID, lblPass})
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    lblAdress->setMinimumWidth(labelWidth + authLayout->contentsMargins().left());
    lblPort->setMinimumWidth(labelWidth + authLayout->contentsMargins().left());
    lblID->setMinimumWidth(labelWidth);
    lblPass->setMinimumWidth(labelWidth);

    auto* proxyLayout = new QVBoxLayout(proxyPage);
    proxyLayout->addWidget(note);
    proxyLayout->addLayout(serverLayout);
    proxyLayout->addWidget(grpAuth);
    proxyLayout->addStretch(1);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(displayPage, QStringLiteral("表示の設定"));
    PageControl1->addTab(proxyPage, QStringLiteral("プロキシサーバーの設定"));
    PageControl1->setCurrentIndex(0);

    spSkinButton1 = new QPushButton(QStringLiteral("&OK"));
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    spSkinButton1->setDefault(true);
    spSkinButton1->setAutoDefault(true);
    spSkinButton2 = new QPushButton(QStringLiteral("キャンセル(&C)"));
    spSkinButton2->setObjectName(QStringLiteral("spSkinButton2"));
    spSkinButton2->setAutoDefault(false);
    connect(spSkinButton1, &QPushButton::clicked, this, &OptionsDialog::spSkinButton1Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(spSkinButton1);
    buttons->addWidget(spSkinButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    FormCreate(current);
}

void OptionsDialog::FormCreate(const OptionValues& current) {
    txtAdress->setText(current.proxyAddress);
    txtPort->setValue(current.proxyPort);
    txtID->setText(current.proxyUserID);
    txtPass->setText(current.proxyPassword);
    (current.show3Sou ? rad3sou : rad2sou)->setChecked(true);
    chkResize->setChecked(current.autoResize);

    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
    if (const QWidget* owner = parentWidget()) {
        const QRect main = owner->window()->frameGeometry();
        move(main.left() + main.width() / 2 - width() / 2, main.top() + main.height() / 2 - height() / 2);
    }
}

void OptionsDialog::spSkinButton1Click() {
    values_.proxyAddress = txtAdress->text();
    values_.proxyPort = txtPort->value();
    values_.proxyUserID = txtID->text();
    values_.proxyPassword = txtPass->text();
    values_.show3Sou = rad3sou->isChecked();
    values_.autoResize = chkResize->isChecked();
    accept();
}
