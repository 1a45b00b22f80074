#pragma once

#include <filesystem>
#include <functional>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/settings/settings.h"
#include "gui/DownloadDialog.h"
#include "gui/OptionsDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The context of the main window's download: its settings, proxy and data folder, the desktop
// keyring, the settings file's host, CA file and time-out from the settings, and its import.
DownloadContext MakeDownloadContext(lunavel::SettingsStore& settings, const OptionValues& proxy,
                                    const std::filesystem::path& dataFolder,
                                    std::function<void(const QString& path)> importArchive);

// The sign-in dialog: provider, user ID and password. Provider and user ID are saved before any
// network work; the password only after a successful sign-in and only when "パスワードを保存する" is
// ticked. The sign-in runs on a worker: OK cannot start a second one and Cancel stops it. A successful
// sign-in shows the download dialog, a failed one leaves this dialog open for another try.
class SignInDialog : public QDialog {
    Q_OBJECT

public:
    SignInDialog(const DownloadContext& context, QWidget* parent);
    ~SignInDialog() override;

    QComboBox* ProviderBox() const { return providerBox_; }
    QLineEdit* IdEdit() const { return userIdEdit_; }
    QLineEdit* PassEdit() const { return passwordEdit_; }
    QCheckBox* KeepPasswordBox() const { return keepPasswordBox_; }
    QLabel* WaitLabel() const { return waitLabel_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    // A sign-in runs.
    bool SigningIn() const { return signingIn_; }

signals:
    // A sign-in ended without the download dialog: false after a failure (shown) or a cancellation.
    void signInFailed();

public slots:
    // OK is enabled while provider, ID and password are all filled in and no sign-in runs.
    void updateOkButton();
    // Saves provider and ID and starts the sign-in; on success the download dialog follows.
    void signIn();
    // While a sign-in runs, a close (Cancel, Esc) stops it and happens when it has stopped.
    void done(int result) override;

private:
    // Size and place over the main window; provider, ID and password as stored.
    void LoadStoredSignIn();
    void KeepSettingsPrivate() const;
    void FinishSignIn(bool signedIn);
    void SetInputsEnabled(bool enabled);

    DownloadContext context_;
    QPointer<DownloadDialog> download_;  // the dialog of the running sign-in
    bool signingIn_ = false;
    bool closeWhenStopped_ = false;
    int closeResult_ = Rejected;
    QComboBox* providerBox_ = nullptr;
    QLineEdit* userIdEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* keepPasswordBox_ = nullptr;
    QLabel* waitLabel_ = nullptr;
    QLabel* securityNote_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
