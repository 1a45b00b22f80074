#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/download/cancellation.h"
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
// The sign-in and the walk run on a worker thread; the dialog shows their progress and questions, and
// Cancel (or Esc) stops them within a second.
class DownloadDialog : public QDialog {
    Q_OBJECT

public:
    DownloadDialog(const DownloadContext& context, QWidget* parent);
    ~DownloadDialog() override;

    // Starts the sign-in on a worker: fetches the settings file, signs in and lists the archives not
    // yet saved. `authenticated` tells how it ended. Nothing when a sign-in or a walk already runs.
    void Authenticate(const QString& provider, const QString& userID, const QString& password);
    // Stops the running sign-in or walk; its end is signalled as usual.
    void CancelWork();
    // A sign-in or a walk runs.
    bool Working() const { return signingIn_ || walking_; }

    QLabel* MemberLabel() const { return memberLabel_; }
    QLineEdit* DirEdit() const { return folderEdit_; }
    QLabel* ListLabel() const { return listLabel_; }
    QTreeWidget* List() const { return offerList_; }
    QProgressBar* Gauge() const { return gauge_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* FolderButton() const { return folderButton_; }
    const lunavel::SignIn& SignInValues() const { return signIn_; }

signals:
    // The sign-in ended: true with the list filled; false after a failure already shown, or after a
    // cancellation (nothing shown).
    void authenticated(bool ok);
    // The purchase walk ended, however it ended.
    void purchaseEnded();

public slots:
    void chooseSaveFolder();
    // OK is enabled while a file is checked and a save folder named, and no walk runs.
    void updateOkButton();
    // The total asked for, then the purchase walk on a worker; the last archive bought is imported.
    // Nothing while a walk runs.
    void buyCheckedFiles();

    // Every close stores the save folder and removes the local settings file. While a sign-in or a
    // walk runs, a close stops it and happens when it has ended.
    void done(int result) override;

private:
    class Walk;
    struct SignInOutcome;
    // Size and place over the main window; the save folder from the settings.
    void RestoreSaveFolder();
    // Stores the save folder and removes the fetched settings file.
    void StoreFolderAndCleanUp();
    std::filesystem::path SaveFolder() const;
    void FinishSignIn(const SignInOutcome& outcome);
    void FinishPurchase(const lunavel::PurchaseResult& result);
    // OK, the check boxes and the folder controls while a walk runs (or its total is asked).
    void LockForWalk(bool locked);

    DownloadContext context_;
    lunavel::SignIn signIn_;              // FProvider, FUserID, FPassword, FFiles
    std::vector<lunavel::TMol> offered_;  // the list's rows, in order
    std::int64_t transferTotal_ = 0;      // bytes of the running transfer, for the gauge
    QString fileText_;                    // the file line of the running transfer, before its time left
    bool signingIn_ = false;
    bool walking_ = false;
    bool closeWhenStopped_ = false;
    int closeResult_ = Rejected;
    std::shared_ptr<lunavel::Cancellation> cancel_;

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
