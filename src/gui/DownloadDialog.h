#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/download/http.h"
#include "core/download/session.h"
#include "core/settings/settings.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lunavel {
class Keyring;
}

// What the sign-in and the download dialogs work with, handed down from the main window.
struct DownloadContext {
    lunavel::SettingsStore* settings = nullptr;
    lunavel::Keyring* keyring = nullptr;  // null: the password stays in the settings, encrypted
    QString settingsFile;                 // kept readable by its owner only; empty when not a file
    lunavel::DownloadEnvironment environment;
    // The bought archive goes to the main window's import.
    std::function<void(const QString& path)> importArchive;
};

// The download dialog: the archives the signed-in user can buy, the save folder, the purchase walk.
class DownloadDialog : public QDialog {
    Q_OBJECT

public:
    DownloadDialog(const DownloadContext& context, QWidget* parent);
    ~DownloadDialog() override;

    // Fetches the settings file, signs in and fills the list; false after a failure already shown.
    bool Authenticate(const QString& provider, const QString& userID, const QString& password);

    QLabel* MemberLabel() const { return memberLabel_; }
    QLineEdit* DirEdit() const { return folderEdit_; }
    QLabel* ListLabel() const { return listLabel_; }
    QTreeWidget* List() const { return offerList_; }
    QProgressBar* Gauge() const { return gauge_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    const lunavel::SignIn& SignInValues() const { return signIn_; }

public slots:
    void chooseSaveFolder();
    // OK is enabled while a file is checked and a save folder named.
    void updateOkButton();
    // The total asked for, then the purchase walk; the last archive bought is imported.
    void buyCheckedFiles();

    // Every close stores the save folder and removes the local settings file; none while a
    // purchase walks.
    void done(int result) override;

private:
    class Walk;
    // Size and place over the main window; the save folder from the settings.
    void RestoreSaveFolder();
    // Stores the save folder and removes the fetched settings file.
    void StoreFolderAndCleanUp();
    std::filesystem::path SaveFolder() const;

    DownloadContext context_;
    lunavel::SignIn signIn_;          // FProvider, FUserID, FPassword, FFiles
    std::int64_t transferTotal_ = 0;  // bytes of the running transfer, for the gauge
    bool walking_ = false;

    QLabel* memberLabel_ = nullptr;
    QLineEdit* folderEdit_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QLabel* listLabel_ = nullptr;
    QTreeWidget* offerList_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
