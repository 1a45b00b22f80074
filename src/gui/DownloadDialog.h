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

    QLabel* MemberLabel() const { return lblMember; }
    QLineEdit* DirEdit() const { return txtDir; }
    QLabel* ListLabel() const { return lblList; }
    QTreeWidget* List() const { return sListView1; }
    QProgressBar* Gauge() const { return Gauge1; }
    QPushButton* OkButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }
    const lunavel::SignIn& SignInValues() const { return signIn_; }

public slots:
    void btnDirClick();
    void sListView1Click();
    void btnOKClick();

    // Every close stores the save folder and removes the local settings file; none while a
    // purchase walks.
    void done(int result) override;

private:
    class Walk;
    void FormCreate();
    void FormCloseQuery();
    std::filesystem::path SaveFolder() const;

    DownloadContext context_;
    lunavel::SignIn signIn_;  // FProvider, FUserID, FPassword, FFiles
    std::int64_t FWorkMax = 0;
    bool walking_ = false;

    QLabel* lblMember = nullptr;
    QLineEdit* txtDir = nullptr;
    QPushButton* btnDir = nullptr;
    QLabel* lblList = nullptr;
    QTreeWidget* sListView1 = nullptr;
    QLabel* lblDownFile = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
