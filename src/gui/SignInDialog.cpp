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

    providerBox_ = new QComboBox;
    providerBox_->setObjectName(QStringLiteral("cmbProvider"));
    providerBox_->addItems({QStringLiteral("BIGLOBE"), QStringLiteral("@nifty")});
    userIdEdit_ = new QLineEdit;
    userIdEdit_->setObjectName(QStringLiteral("txtID"));
    passwordEdit_ = new QLineEdit;
    passwordEdit_->setObjectName(QStringLiteral("txtPass"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    waitLabel_ = new QLabel(QStringLiteral("認証中です。しばらくお待ちください..."));
    waitLabel_->setObjectName(QStringLiteral("lblMes"));
    waitLabel_->setStyleSheet(QStringLiteral("color: #FF0000;"));
    waitLabel_->setVisible(false);
    securityNote_ =
        new QLabel(QStringLiteral("セキュリティソフトをお使いの方でうまくダウンロードができない場合はセキュリ"
                                  "ティソフトを切って、再度お試しください。"));
    securityNote_->setObjectName(QStringLiteral("Label1"));
    securityNote_->setWordWrap(true);
    okButton_ = new QPushButton(QStringLiteral("&OK"));
    okButton_->setObjectName(QStringLiteral("btnOK"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル(&C)"));
    cancelButton_->setObjectName(QStringLiteral("btnCancel"));

    auto* form = new QFormLayout;
    form->addRow(providerBox_);
    auto* idCaption = new QLabel(QStringLiteral("ID："));
    idCaption->setBuddy(userIdEdit_);
    auto* passwordCaption = new QLabel(QStringLiteral("PASS："));
    passwordCaption->setBuddy(passwordEdit_);
    form->addRow(idCaption, userIdEdit_);
    form->addRow(passwordCaption, passwordEdit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(waitLabel_);
    layout->addWidget(securityNote_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    connect(providerBox_, &QComboBox::currentIndexChanged, this, &SignInDialog::updateOkButton);
    connect(userIdEdit_, &QLineEdit::textChanged, this, &SignInDialog::updateOkButton);
    connect(passwordEdit_, &QLineEdit::textChanged, this, &SignInDialog::updateOkButton);
    connect(okButton_, &QPushButton::clicked, this, &SignInDialog::signIn);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    LoadStoredSignIn();
}

void SignInDialog::LoadStoredSignIn() {
    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
    if (const QWidget* owner = parentWidget()) {
        const QRect main = owner->window()->frameGeometry();
        move(main.left() + main.width() / 2 - width() / 2, main.top() + main.height() / 2 - height() / 2);
    }
    const lunavel::SettingsStore& settings = *context_.settings;
    const QSignalBlocker quietBox(providerBox_);
    const int provider = lunavel::ReadIntSetting(settings, "Data", "Provider", -1);
    providerBox_->setCurrentIndex(provider >= 0 && provider < providerBox_->count() ? provider : -1);
    userIdEdit_->setText(QString::fromStdString(lunavel::ReadTextSetting(settings, "Data", "UserID", "")));
    try {
        const QSignalBlocker quietPass(passwordEdit_);
        passwordEdit_->setText(
            QString::fromStdString(lunavel::LoadSignInPassword(settings, context_.keyring)));
    } catch (const std::exception& error) {
        // The box stays empty; the user types the password again.
        MessageBoxes::critical(this, kTitle, QString::fromStdString(error.what()));
    }
    updateOkButton();
}

void SignInDialog::updateOkButton() {
    okButton_->setEnabled(!providerBox_->currentText().isEmpty() && !userIdEdit_->text().isEmpty() &&
                          !passwordEdit_->text().isEmpty());
}

void SignInDialog::KeepSettingsPrivate() const {
    // The settings hold the sign-in values: readable by their owner only.
    if (!context_.settingsFile.isEmpty() && QFile::exists(context_.settingsFile))
        QFile::setPermissions(context_.settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SignInDialog::signIn() {
    waitLabel_->setVisible(true);
    okButton_->setCursor(Qt::WaitCursor);
    repaint();
    QCoreApplication::processEvents();

    // Saved before any network work, so a failed sign-in keeps them.
    lunavel::SettingsStore& settings = *context_.settings;
    KeepSettingsPrivate();
    lunavel::WriteIntSetting(settings, "Data", "Provider", providerBox_->currentIndex());
    lunavel::WriteTextSetting(settings, "Data", "UserID", userIdEdit_->text().toStdString());
    lunavel::SaveSignInPassword(settings, context_.keyring, passwordEdit_->text().toStdString());
    KeepSettingsPrivate();

    auto download = std::make_unique<DownloadDialog>(context_, this);
    bool signedIn = false;
    try {
        signedIn =
            download->Authenticate(providerBox_->currentText(), userIdEdit_->text(), passwordEdit_->text());
    } catch (const std::exception& error) {
        MessageBoxes::critical(this, kTitle, QString::fromStdString(error.what()));
    }
    okButton_->unsetCursor();
    if (!signedIn) {
        waitLabel_->setVisible(false);
        return;
    }
    hide();
    download->exec();
    download.reset();
    accept();
}
