/*
 * Builds the download context from the settings and proxy options, then runs the sign-in dialog
 * that feeds it. The dialog loads the stored provider, ID and password when built, and OK writes
 * provider and ID before handing the credentials to a new DownloadDialog's Authenticate. That
 * dialog reports back through a queued authenticated signal to FinishSignIn, which on success
 * stores the password and runs the download dialog modally. Cancel during a sign-in is deferred by
 * done: the flags signingIn_, closeWhenStopped_ and closeResult_ carry the close over to
 * FinishSignIn, which performs it once the worker has stopped.
 */
#include "gui/SignInDialog.h"

#include <exception>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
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

// The fallback is the default registered for the same name in the "Data" section, so the setting's
// value and its default come from one place.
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
    // Only a settings store backed by a QtSettingsStore has a file; otherwise settingsFile stays
    // empty and KeepSettingsPrivate leaves file permissions alone.
    if (const auto* file = dynamic_cast<const QtSettingsStore*>(&settings))
        context.settingsFile = file->location();
    context.environment.http.ProxyAddress = proxy.proxyAddress.toStdString();
    context.environment.http.ProxyPort = proxy.proxyPort;
    context.environment.http.ProxyUserID = proxy.proxyUserID.toStdString();
    context.environment.http.ProxyPassword = proxy.proxyPassword.toStdString();
    context.environment.http.CaFile = SettingOrDefault(settings, "CAFile");
    context.environment.settingsHost = SettingOrDefault(settings, "SettingsHost");
    // A zero or negative stored time-out falls back to the library default, e.g. a stored 0 gives
    // kDefaultLowSpeedSeconds.
    const int timeout =
        lunavel::ReadIntSetting(settings, "Data", "TimeoutSeconds", lunavel::kDefaultLowSpeedSeconds);
    context.environment.http.lowSpeedSeconds = timeout > 0 ? timeout : lunavel::kDefaultLowSpeedSeconds;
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
    keepPasswordBox_ = new QCheckBox(QStringLiteral("パスワードを保存する"));
    keepPasswordBox_->setObjectName(QStringLiteral("chkSavePass"));
    auto* keepPlace =
        new QLabel(QStringLiteral("パスワードはデスクトップのキーリングに保存されます。キーリングが"
                                  "使えないときは、暗号化してデータフォルダに保存されます。"));
    keepPlace->setObjectName(QStringLiteral("lblSavePass"));
    keepPlace->setWordWrap(true);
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
    auto* providerCaption = new QLabel(QStringLiteral("プロバイダー："));
    providerCaption->setBuddy(providerBox_);
    form->addRow(providerCaption, providerBox_);
    auto* idCaption = new QLabel(QStringLiteral("ID："));
    idCaption->setBuddy(userIdEdit_);
    auto* passwordCaption = new QLabel(QStringLiteral("PASS："));
    passwordCaption->setBuddy(passwordEdit_);
    form->addRow(idCaption, userIdEdit_);
    form->addRow(passwordCaption, passwordEdit_);
    form->addRow(QString(), keepPasswordBox_);
    form->addRow(QString(), keepPlace);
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

    // Runs last, once every widget is in the layout, because it sizes the dialog from the finished
    // layout's size hint.
    LoadStoredSignIn();
}

SignInDialog::~SignInDialog() {
    // Closed under a running sign-in (the window going): it stops on its own.
    if (download_ != nullptr) download_->CancelWork();
}

void SignInDialog::LoadStoredSignIn() {
    adjustSize();
    // The width is at least 360 pixels; the height is whatever the layout asks for, and the size
    // is then fixed.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
    if (const QWidget* owner = parentWidget()) {
        const QRect main = owner->window()->frameGeometry();
        // Centres on the owner's top-level window, whose frame geometry covers the whole main
        // window even when the parent is a child widget.
        move(main.left() + main.width() / 2 - width() / 2, main.top() + main.height() / 2 - height() / 2);
    }
    lunavel::SettingsStore& settings = *context_.settings;
    // Blocks the box's signals while it is filled, so updateOkButton runs once at the end rather
    // than on each change.
    const QSignalBlocker quietBox(providerBox_);
    const int provider = lunavel::ReadIntSetting(settings, "Data", "Provider", -1);
    // A stored index outside the list, e.g. 2 with two providers, leaves no provider chosen, so
    // the box's text is empty and OK stays disabled.
    providerBox_->setCurrentIndex(provider >= 0 && provider < providerBox_->count() ? provider : -1);
    userIdEdit_->setText(QString::fromStdString(lunavel::ReadTextSetting(settings, "Data", "UserID", "")));
    // The box is ticked when a password entry is stored in the settings.
    keepPasswordBox_->setChecked(!lunavel::ReadTextSetting(settings, "Data", "Password", "").empty());
    try {
        const QSignalBlocker quietPass(passwordEdit_);
        passwordEdit_->setText(QString::fromStdString(
            lunavel::LoadSignInPassword(settings, context_.keyring, context_.environment.programFolder)));
        // A password stored the old way has just been stored anew.
        KeepSettingsPrivate();
    } catch (const std::exception& error) {
        // The box stays empty; the user types the password again.
        MessageBoxes::critical(this, kTitle, QString::fromStdString(error.what()));
    }
    updateOkButton();
}

// Disabled whenever a sign-in runs, so no second click can reach signIn.
void SignInDialog::updateOkButton() {
    okButton_->setEnabled(!signingIn_ && !providerBox_->currentText().isEmpty() &&
                          !userIdEdit_->text().isEmpty() && !passwordEdit_->text().isEmpty());
}

void SignInDialog::KeepSettingsPrivate() const {
    // The settings hold the sign-in values: readable by their owner only.
    if (!context_.settingsFile.isEmpty() && QFile::exists(context_.settingsFile))
        QFile::setPermissions(context_.settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SignInDialog::SetInputsEnabled(bool enabled) {
    providerBox_->setEnabled(enabled);
    userIdEdit_->setEnabled(enabled);
    passwordEdit_->setEnabled(enabled);
    keepPasswordBox_->setEnabled(enabled);
    updateOkButton();
}

void SignInDialog::signIn() {
    // A second OK while one runs (or a click queued behind the first) does nothing.
    if (signingIn_ || providerBox_->currentIndex() < 0) return;
    signingIn_ = true;
    SetInputsEnabled(false);
    waitLabel_->setVisible(true);
    okButton_->setCursor(Qt::WaitCursor);

    // Provider and ID are saved before any network work, so a failed sign-in keeps them; the
    // password only after a successful one.
    lunavel::SettingsStore& settings = *context_.settings;
    // Called before the writes for a file that already exists, and again after them for one that
    // the writes create.
    KeepSettingsPrivate();
    lunavel::WriteIntSetting(settings, "Data", "Provider", providerBox_->currentIndex());
    lunavel::WriteTextSetting(settings, "Data", "UserID", userIdEdit_->text().toStdString());
    KeepSettingsPrivate();

    // Each sign-in gets a fresh download dialog; FinishSignIn deletes it or runs it.
    download_ = new DownloadDialog(context_, this);
    // Queued: the download dialog's own loop must not run inside its worker's end.
    connect(download_, &DownloadDialog::authenticated, this, &SignInDialog::FinishSignIn,
            Qt::QueuedConnection);
    // The dialog gets the provider's caption text, not its index.
    download_->Authenticate(providerBox_->currentText(), userIdEdit_->text(), passwordEdit_->text());
}

void SignInDialog::FinishSignIn(bool signedIn) {
    // Cleared first, so the done and accept calls below reach QDialog::done instead of being
    // deferred again.
    signingIn_ = false;
    okButton_->unsetCursor();
    waitLabel_->setVisible(false);
    // A local guarded pointer takes the dialog, and download_ is cleared so that the destructor
    // and done no longer cancel work that has ended.
    QPointer<DownloadDialog> download = download_;
    download_ = nullptr;
    // A cancellation wins over the result: even a successful sign-in closes without storing the
    // password or showing the download.
    if (closeWhenStopped_ || !signedIn) {
        // Deferred deletion, as this slot runs from a queued signal that the download dialog
        // emitted.
        if (download != nullptr) download->deleteLater();
        if (closeWhenStopped_) {
            done(closeResult_);
            return;
        }
        SetInputsEnabled(true);
        emit signInFailed();
        return;
    }
    try {
        // Runs only after a successful sign-in; whether the password is kept depends on the box's
        // tick.
        lunavel::KeepPasswordAfterSignIn(*context_.settings, context_.keyring,
                                         context_.environment.programFolder, true,
                                         keepPasswordBox_->isChecked(), passwordEdit_->text().toStdString());
        KeepSettingsPrivate();
    } catch (const std::exception& error) {
        // Not kept; the download goes on and the password is typed again next time.
        MessageBoxes::warning(this, kTitle, QString::fromStdString(error.what()));
    }
    // Hidden before the modal download dialog runs, so only that dialog shows; accept then closes
    // this one after the download dialog returns.
    hide();
    if (download != nullptr) {
        download->exec();
        delete download;
    }
    accept();
}

void SignInDialog::done(int result) {
    if (signingIn_) {
        // Cancel (or Esc) during the sign-in stops it; the dialog closes when it has stopped, and no
        // download dialog follows.
        closeWhenStopped_ = true;
        closeResult_ = result;
        // Cancel is disabled so that it cannot be pressed again while the stop is pending; the
        // stored result is the one done passes on later.
        cancelButton_->setEnabled(false);
        if (download_ != nullptr) download_->CancelWork();
        return;
    }
    QDialog::done(result);
}
