#pragma once

#include <filesystem>
#include <functional>

#include <QDialog>
#include <QString>

#include "core/settings/settings.h"
#include "gui/DownloadDialog.h"
#include "gui/OptionsDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The context of the main window's download: its settings, proxy and data folder, the desktop
// keyring, the settings file's host and CA file from the settings, and its import.
DownloadContext MakeDownloadContext(lunavel::SettingsStore& settings, const OptionValues& proxy,
                                    const std::filesystem::path& dataFolder,
                                    std::function<void(const QString& path)> importArchive);

// The sign-in dialog: provider, user ID and password, saved before any network work; a successful
// sign-in shows the download dialog, a failed one leaves this dialog open for another try.
class SignInDialog : public QDialog {
    Q_OBJECT

public:
    SignInDialog(const DownloadContext& context, QWidget* parent);

    QComboBox* ProviderBox() const { return providerBox_; }
    QLineEdit* IdEdit() const { return userIdEdit_; }
    QLineEdit* PassEdit() const { return passwordEdit_; }
    QLabel* WaitLabel() const { return waitLabel_; }
    QPushButton* OkButton() const { return okButton_; }

public slots:
    // OK is enabled while provider, ID and password are all filled in.
    void updateOkButton();
    // Saves the values and signs in; on success the download dialog follows.
    void signIn();

private:
    // Size and place over the main window; provider, ID and password as stored.
    void LoadStoredSignIn();
    void KeepSettingsPrivate() const;

    DownloadContext context_;
    QComboBox* providerBox_ = nullptr;
    QLineEdit* userIdEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLabel* waitLabel_ = nullptr;
    QLabel* securityNote_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
