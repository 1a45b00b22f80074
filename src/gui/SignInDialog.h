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

    QComboBox* ProviderBox() const { return cmbProvider; }
    QLineEdit* IdEdit() const { return txtID; }
    QLineEdit* PassEdit() const { return txtPass; }
    QLabel* WaitLabel() const { return lblMes; }
    QPushButton* OkButton() const { return btnOK; }

public slots:
    void cmbProviderChange();
    void btnOKClick();

private:
    void FormCreate();
    void KeepSettingsPrivate() const;

    DownloadContext context_;
    QComboBox* cmbProvider = nullptr;
    QLineEdit* txtID = nullptr;
    QLineEdit* txtPass = nullptr;
    QLabel* lblMes = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
