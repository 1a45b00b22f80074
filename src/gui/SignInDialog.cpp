#include "gui/SignInDialog.h"

#include <exception>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/download/password.h"
#include "gui/Dialogs.h"
#include "gui/QtSettingsStore.h"

using lunavel::gui::MessageBoxes;

namespace {

const QString kTitle = QStringLiteral("ルナヴェル");

std::string SettingOrDefault(const lunavel::SettingsStore& settings, std::string_view name) {
    return lunavel::ReadTextSetting(settings, "Data", name,
                                    lunavel::FindStoredSetting("Data", name)->defaultValue);
}

}  // namespace

DownloadContext MakeDownloadContext(lunavel::SettingsStore& settings, const OptionValues& proxy,
                                    const std::filesystem::path& dataFolder,
                                    std::function<void(const QString& path)> importArchive) {
    // One keyring connection for the program's life; it fails quietly where none runs.
    static lunavel::SecretServiceKeyring keyring;
    DownloadContext context;
    context.settings = &settings;
    context.keyring = &keyring;
    if (const auto* file = dynamic_cast<const QtSettingsStore*>(&settings))
        context.settingsFile = file->location();
    context.environment.http.ProxyAddress = proxy.proxyAddress.toStdString();
    context.environment.http.ProxyPort = proxy.proxyPort;
    context.environment.http.ProxyUserID = proxy.proxyUserID.toStdString();
    context.environment.http.ProxyPassword = proxy.proxyPassword.toStdString();
    context.environment.http.CaFile = SettingOrDefault(settings, "CAFile");
    context.environment.settingsHost = SettingOrDefault(settings, "SettingsHost");
    context.environment.programFolder = dataFolder;
    context.importArchive = std::move(importArchive);
    return context;
}

SignInDialog::SignInDialog(const DownloadContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(context) {
    setObjectName(QStringLiteral("frmNinsyo"));
    setWindowTitle(QStringLiteral("ユーザー認証"));

    cmbProvider = new QComboBox;
    cmbProvider->setObjectName(QStringLiteral("cmbProvider"));
    cmbProvider->addItems({QStringLiteral("BIGLOBE"), QStringLiteral("@nifty")});
    txtID = new QLineEdit;
    txtID->setObjectName(QStringLiteral("txtID"));
    txtPass = new QLineEdit;
    txtPass->setObjectName(QStringLiteral("txtPass"));
    txtPass->setEchoMode(QLineEdit::Password);
    lblMes = new QLabel(QStringLiteral("認証中です。しばらくお待ちください..."));
    lblMes->setObjectName(QStringLiteral("lblMes"));
    lblMes->setStyleSheet(QStringLiteral("color: #FF0000;"));
    lblMes->setVisible(false);
    Label1 =
        new QLabel(QStringLiteral("セキュリティソフトをお使いの方でうまくダウンロードができない場合はセキュリ"
                                  "ティソフトを切って、再度お試しください。"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    btnOK = new QPushButton(QStringLiteral("&OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル(&C)"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* form = new QFormLayout;
    form->addRow(cmbProvider);
    auto* lblID = new QLabel(QStringLiteral("ID："));
    lblID->setBuddy(txtID);
    auto* lblPass = new QLabel(QStringLiteral("PASS："));
    lblPass->setBuddy(txtPass);
    form->addRow(lblID, txtID);
    form->addRow(lblPass, txtPass);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblMes);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(cmbProvider, &QComboBox::currentIndexChanged, this, &SignInDialog::cmbProviderChange);
    connect(txtID, &QLineEdit::textChanged, this, &SignInDialog::cmbProviderChange);
    connect(txtPass, &QLineEdit::textChanged, this, &SignInDialog::cmbProviderChange);
    connect(btnOK, &QPushButton::clicked, this, &SignInDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void SignInDialog::FormCreate() {
    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
    if (const QWidget* owner = parentWidget()) {
        const QRect main = owner->window()->frameGeometry();
        move(main.left() + main.width() / 2 - width() / 2, main.top() + main.height() / 2 - height() / 2);
    }
    const lunavel::SettingsStore& settings = *context_.settings;
    const QSignalBlocker quietBox(cmbProvider);
    const int provider = lunavel::ReadIntSetting(settings, "Data", "Provider", -1);
    cmbProvider->setCurrentIndex(provider >= 0 && provider < cmbProvider->count() ? provider : -1);
    txtID->setText(QString::fromStdString(lunavel::ReadTextSetting(settings, "Data", "UserID", "")));
    try {
        const QSignalBlocker quietPass(txtPass);
        txtPass->setText(QString::fromStdString(lunavel::LoadSignInPassword(settings, context_.keyring)));
    } catch (const std::exception& error) {
        // The box stays empty; the user types the password again.
        MessageBoxes::critical(this, kTitle, QString::fromStdString(error.what()));
    }
    cmbProviderChange();
}

void SignInDialog::cmbProviderChange() {
    btnOK->setEnabled(!cmbProvider->currentText().isEmpty() && !txtID->text().isEmpty() &&
                      !txtPass->text().isEmpty());
}

void SignInDialog::KeepSettingsPrivate() const {
    // The settings hold the sign-in values: readable by their owner only.
    if (!context_.settingsFile.isEmpty() && QFile::exists(context_.settingsFile))
        QFile::setPermissions(context_.settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SignInDialog::btnOKClick() {
    lblMes->setVisible(true);
    btnOK->setCursor(Qt::WaitCursor);
    repaint();
    QCoreApplication::processEvents();

    // Saved before any network work, so a failed sign-in keeps them.
    lunavel::SettingsStore& settings = *context_.settings;
    KeepSettingsPrivate();
    lunavel::WriteIntSetting(settings, "Data", "Provider", cmbProvider->currentIndex());
    lunavel::WriteTextSetting(settings, "Data", "UserID", txtID->text().toStdString());
    lunavel::SaveSignInPassword(settings, context_.keyring, txtPass->text().toStdString());
    KeepSettingsPrivate();

    auto frmDownload = std::make_unique<DownloadDialog>(context_, this);
    bool signedIn = false;
    try {
        signedIn = frmDownload->Authenticate(cmbProvider->currentText(), txtID->text(), txtPass->text());
    } catch (const std::exception& error) {
        MessageBoxes::critical(this, kTitle, QString::fromStdString(error.what()));
    }
    btnOK->unsetCursor();
    if (!signedIn) {
        lblMes->setVisible(false);
        return;
    }
    hide();
    frmDownload->exec();
    frmDownload.reset();
    accept();
}
