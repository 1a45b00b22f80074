/*
 * Drives a download dialog that signs in, lists offered files with check boxes and buys the
 * checked ones, with both the sign-in and the purchase running on worker threads. Authenticate
 * hands its result back on the window's thread to FinishSignIn, which fills the list and offered_
 * side by side, row i matching offered_[i]. The OK button leads to buyCheckedFiles, which locks
 * the list and runs RunPurchase with a Walk that carries the worker's questions and progress back
 * to the window; FinishPurchase unlocks and, on success, hands the last archive to importArchive.
 * The cancel_ token, signingIn_, walking_, closeWhenStopped_ and closeResult_ are shared state.
 * Through them, done() can cancel running work and defer the close until a Finish handler runs.
 */
#include "gui/DownloadDialog.h"

#include <exception>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/download/products.h"
#include "core/text/strings.h"
#include "gui/Dialogs.h"

using lunavel::gui::BoxText;
using lunavel::gui::FileDialogs;
using lunavel::gui::MessageBoxes;

namespace {

const QString kTitle = QStringLiteral("ルナヴェル");

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Column indices of the offer list; ColPath stays hidden and holds each offer's BaseUrl.
enum Column { ColFileName, ColKind, ColPrice, ColPath };

}  // namespace

// The window's side of the purchase walk, called on the worker: each call runs on the window's
// thread, the worker waiting for questions and for changes of the list (so that the rows it asks about
// are the rows shown); progress is posted without waiting. The dialog may be gone by then: the calls
// are made on the application object and look the dialog up when they run.
class DownloadDialog::Walk : public lunavel::PurchaseObserver {
public:
    // Built on the window's thread; the QPointer goes null once the dialog is destroyed, and calls
    // check it before touching the dialog.
    explicit Walk(DownloadDialog* dialog) : dialog_(dialog) {}

    // If the dialog is gone, the row counts as unchecked.
    bool IsChecked(std::size_t index, const lunavel::OfferRow&) override {
        bool checked = false;
        // Reads the live check box, so a row's state is taken at the moment the worker asks about
        // it.
        OnWindow([&](DownloadDialog& d) {
            const QTreeWidgetItem* item = d.offerList_->topLevelItem(static_cast<int>(index));
            checked = item != nullptr && item->checkState(ColFileName) == Qt::Checked;
        });
        return checked;
    }
    void FileStarting(std::size_t, const std::string& fileName) override {
        OnWindow([&](DownloadDialog& d) {
            d.gauge_->setVisible(true);
            d.gauge_->setValue(0);
            d.fileText_ = Q(fileName) + QStringLiteral("をダウンロード中...");
            d.fileLabel_->setText(d.fileText_);
        });
    }
    // Answers "no retry" when the dialog no longer exists, because the default false is then
    // returned.
    bool AskRetry(const std::string& question) override {
        bool again = false;
        OnWindow([&](DownloadDialog& d) {
            again = MessageBoxes::question(&d, kTitle, BoxText(question),
                                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        });
        return again;
    }
    void ReportFailure(const std::string& message) override {
        OnWindow([&](DownloadDialog& d) { MessageBoxes::warning(&d, kTitle, BoxText(message)); });
    }
    // Removes the row from the tree and from offered_ together, so later indices keep matching
    // between the two and the worker's view.
    void RowRemoved(std::size_t index) override {
        OnWindow([&](DownloadDialog& d) {
            // takeTopLevelItem returns null for an index out of range, and deleting null does
            // nothing.
            delete d.offerList_->takeTopLevelItem(static_cast<int>(index));
            if (index < d.offered_.size())
                d.offered_.erase(d.offered_.begin() + static_cast<std::ptrdiff_t>(index));
        });
    }
    // Unlike OnWindow, these callbacks are queued without waiting, so a transfer never stalls on
    // the window. The guard is copied into every posted call, which checks it when it finally
    // runs.
    lunavel::TransferEvents Events() override {
        const QPointer<DownloadDialog> guard = dialog_;
        const auto post = [guard](auto act) {
            QMetaObject::invokeMethod(
                qApp,
                [guard, act] {
                    if (DownloadDialog* d = guard.data()) act(*d);
                },
                Qt::QueuedConnection);
        };
        return {
            [post](std::int64_t total) { post([total](DownloadDialog& d) { d.transferTotal_ = total; }); },
            [post](std::int64_t done) {
                post([done](DownloadDialog& d) {
                    // Uses the total stored by the first callback; the call order is kept because
                    // queued calls to qApp run in posting order.
                    d.gauge_->setValue(lunavel::GaugePosition(done, d.transferTotal_));
                });
            },
            [post] { post([](DownloadDialog& d) { d.gauge_->setValue(0); }); },
            [post](int seconds) {
                post([seconds](DownloadDialog& d) {
                    // An empty remaining-time text leaves only the file's line, with no trailing
                    // space.
                    const std::string left = lunavel::RemainingText(seconds);
                    d.fileLabel_->setText(left.empty() ? d.fileText_
                                                       : d.fileText_ + QStringLiteral(" ") + Q(left));
                });
            }};
    }

private:
    // Blocks the calling worker until `act` has run on qApp's thread, which is why `act` can be
    // captured by reference there. `act` does not run when the dialog is already gone, and the
    // caller's default result stands.
    template <typename Act>
    void OnWindow(Act act) {
        QMetaObject::invokeMethod(
            qApp,
            [this, &act] {
                if (DownloadDialog* d = dialog_.data()) act(*d);
            },
            Qt::BlockingQueuedConnection);
    }

    // Copied by value into each posted call and dereferenced only inside them.
    QPointer<DownloadDialog> dialog_;  // read on the window's thread only
};

// What the sign-in worker returns: the result, plus the offer list when the sign-in succeeded.
struct DownloadDialog::SignInOutcome {
    lunavel::AuthenticateResult result;
    std::vector<lunavel::TMol> offered;
};

DownloadDialog::DownloadDialog(const DownloadContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(context) {
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("MOLデータのダウンロード"));

    memberLabel_ = new QLabel;
    memberLabel_->setObjectName(QStringLiteral("lblMember"));
    auto* folderCaption = new QLabel(QStringLiteral("保存先："));
    folderEdit_ = new QLineEdit;
    folderEdit_->setObjectName(QStringLiteral("txtDir"));
    folderCaption->setBuddy(folderEdit_);
    folderButton_ = new QPushButton;
    folderButton_->setObjectName(QStringLiteral("btnDir"));
    folderButton_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    folderButton_->setToolTip(QStringLiteral("保存先のフォルダを指定"));
    listLabel_ = new QLabel;
    listLabel_->setObjectName(QStringLiteral("lblList"));

    offerList_ = new QTreeWidget;
    offerList_->setObjectName(QStringLiteral("sListView1"));
    offerList_->setRootIsDecorated(false);
    offerList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    offerList_->setHeaderLabels({QStringLiteral("ファイル名"), QStringLiteral("種別"),
                                 QStringLiteral("価格(税込)"), QStringLiteral("パス")});
    offerList_->header()->setSectionsClickable(false);
    offerList_->header()->setSectionsMovable(false);
    offerList_->setColumnWidth(ColFileName, 126);
    offerList_->setColumnWidth(ColKind, 200);
    offerList_->setColumnWidth(ColPrice, 80);
    // The URL column is kept for each row but never shown.
    offerList_->setColumnHidden(ColPath, true);
    offerList_->headerItem()->setTextAlignment(ColPrice, Qt::AlignRight | Qt::AlignVCenter);

    fileLabel_ = new QLabel;
    fileLabel_->setObjectName(QStringLiteral("lblDownFile"));
    gauge_ = new QProgressBar;
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setVisible(false);
    okButton_ = new QPushButton(QStringLiteral("&OK"));
    okButton_->setObjectName(QStringLiteral("btnOK"));
    // Stays disabled until a row is checked; updateOkButton turns it on.
    okButton_->setEnabled(false);
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル(&C)"));
    cancelButton_->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memberLabel_);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(folderCaption);
    dirRow->addWidget(folderEdit_, 1);
    dirRow->addWidget(folderButton_);
    layout->addLayout(dirRow);
    layout->addWidget(listLabel_);
    layout->addWidget(offerList_, 1);
    layout->addWidget(fileLabel_);
    layout->addWidget(gauge_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    connect(folderButton_, &QPushButton::clicked, this, &DownloadDialog::chooseSaveFolder);
    // A check box toggled by mouse or keyboard both come here.
    connect(offerList_, &QTreeWidget::itemChanged, this, &DownloadDialog::updateOkButton);
    connect(okButton_, &QPushButton::clicked, this, &DownloadDialog::buyCheckedFiles);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    // Size, position, sign-in state and folder are set on each construction.
    RestoreSaveFolder();
}

DownloadDialog::~DownloadDialog() {
    // A worker still running (the window closed under it) stops within a second on its own.
    if (cancel_) cancel_->Cancel();
}

void DownloadDialog::RestoreSaveFolder() {
    // Resized before centring, because the arithmetic below uses the dialog's own size.
    resize(460, 360);
    // Centred on the main window, the top of the owner chain.
    const QWidget* main = parentWidget();
    while (main != nullptr && main->parentWidget() != nullptr)
        main = main->parentWidget();
    if (main != nullptr) {
        const QRect frame = main->frameGeometry();
        // Example: a main frame at left 100 with width 800 and a 460-wide dialog give x = 100 +
        // 400 - 230 = 270.
        move(frame.left() + frame.width() / 2 - width() / 2, frame.top() + frame.height() / 2 - height() / 2);
    }
    signIn_ = {};
    // The default folder is "MOL" under the program folder, used only when the Data/Dir setting is
    // missing.
    const std::string folder =
        lunavel::WithTrailingDelimiter(context_.environment.programFolder.string()) + "MOL";
    folderEdit_->setText(Q(lunavel::ReadTextSetting(*context_.settings, "Data", "Dir", folder)));
}

std::filesystem::path DownloadDialog::SaveFolder() const {
    // The path always ends with a delimiter, so names can be appended directly.
    return std::filesystem::path(lunavel::WithTrailingDelimiter(folderEdit_->text().toStdString()));
}

void DownloadDialog::Authenticate(const QString& provider, const QString& userID, const QString& password) {
    // A second sign-in while any work runs is ignored.
    if (Working()) return;
    signingIn_ = true;
    // A fresh token each time; the worker holds its own shared copy, so it outlives the dialog if
    // the window closes first.
    cancel_ = std::make_shared<lunavel::Cancellation>();
    // Parented to the dialog, so it is deleted with it; the finished handler runs on the dialog's
    // thread.
    auto* watcher = new QFutureWatcher<SignInOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        FinishSignIn(watcher->result());
    });
    // Everything the worker needs is copied into the lambda, so it reads no widget while it runs.
    watcher->setFuture(QtConcurrent::run([env = context_.environment, folder = SaveFolder(), cancel = cancel_,
                                          provider = provider.toStdString(), userID = userID.toStdString(),
                                          password = password.toStdString()] {
        SignInOutcome outcome;
        outcome.result = lunavel::Authenticate(env, provider, userID, password, cancel.get());
        // The offer list is built only after a successful sign-in; otherwise it stays empty.
        if (outcome.result.ok) outcome.offered = lunavel::BuildOfferList(outcome.result.signIn, folder);
        return outcome;
    }));
}

void DownloadDialog::FinishSignIn(const SignInOutcome& outcome) {
    signingIn_ = false;
    const lunavel::AuthenticateResult& result = outcome.result;
    // A close requested during the sign-in wins over its result: the list is not filled and the
    // dialog closes with the stored result.
    if (closeWhenStopped_) {
        emit authenticated(false);
        done(closeResult_);
        return;
    }
    if (result.cancelled || !result.ok) {
        // A cancelled sign-in ends quietly; only a real failure shows its message.
        if (!result.cancelled) MessageBoxes::warning(this, kTitle, BoxText(result.message));
        emit authenticated(false);
        return;
    }
    signIn_ = result.signIn;
    memberLabel_->setText(Q(signIn_.memberLabel));
    offered_ = outcome.offered;
    {
        // Blocks itemChanged while rows are added, so updateOkButton does not run once per row.
        const QSignalBlocker quiet(offerList_);
        offerList_->clear();
        for (const lunavel::TMol& mol : offered_) {
            auto* item = new QTreeWidgetItem(offerList_);
            item->setText(ColFileName, Q(mol.FileName));
            item->setText(ColKind, Q(mol.Kind));
            item->setText(ColPrice, Q(mol.Price) + QStringLiteral("円"));
            item->setTextAlignment(ColPrice, Qt::AlignRight | Qt::AlignVCenter);
            item->setText(ColPath, Q(mol.BaseUrl));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(ColFileName, Qt::Unchecked);
        }
    }
    // The caption depends only on whether any row exists.
    listLabel_->setText(Q(lunavel::ListCaption(offerList_->topLevelItemCount() > 0)));
    emit authenticated(true);
}

void DownloadDialog::CancelWork() {
    if (cancel_) cancel_->Cancel();
}

void DownloadDialog::chooseSaveFolder() {
    const QString folder = FileDialogs::getExistingDirectory(
        this, QStringLiteral("MOLデータの保存先フォルダを指定してください"), QString());
    if (!folder.isEmpty()) folderEdit_->setText(folder);
}

void DownloadDialog::updateOkButton() {
    // Check boxes are frozen during a purchase, so the button must stay off until
    // LockForWalk(false) recomputes it.
    if (walking_) return;
    bool anyChecked = false;
    for (int i = 0; i < offerList_->topLevelItemCount(); ++i)
        anyChecked = anyChecked || offerList_->topLevelItem(i)->checkState(ColFileName) == Qt::Checked;
    // Needs at least one checked row and a non-empty folder text.
    okButton_->setEnabled(anyChecked && !folderEdit_->text().isEmpty());
}

// Locking removes ItemIsUserCheckable from every row, so check states cannot change while the
// worker reads them.
void DownloadDialog::LockForWalk(bool locked) {
    walking_ = locked;
    folderButton_->setEnabled(!locked);
    folderEdit_->setReadOnly(locked);
    // setFlags emits itemChanged, which would call updateOkButton during the lock.
    const QSignalBlocker quiet(offerList_);
    const Qt::ItemFlags flags = locked ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                       : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    for (int i = 0; i < offerList_->topLevelItemCount(); ++i)
        offerList_->topLevelItem(i)->setFlags(flags);
    if (locked)
        okButton_->setEnabled(false);
    else
        updateOkButton();
}

void DownloadDialog::buyCheckedFiles() {
    // A second OK (or a click queued behind the first) while the walk runs does nothing.
    if (Working()) return;
    // Locked before any question, so the checked set cannot change between the total shown and the
    // rows handed to the worker.
    LockForWalk(true);
    std::vector<lunavel::OfferRow> rows;
    std::vector<std::string> checkedPrices;
    // Stops at whichever is shorter, the tree or offered_, so the index into offered_ stays in
    // range.
    for (int i = 0; i < offerList_->topLevelItemCount() && i < static_cast<int>(offered_.size()); ++i) {
        lunavel::OfferRow row{offered_[static_cast<std::size_t>(i)],
                              offerList_->topLevelItem(i)->checkState(ColFileName) == Qt::Checked};
        // The price gets the same "円" suffix as the list shows it.
        if (row.checked) checkedPrices.push_back(row.mol.Price + "円");
        rows.push_back(std::move(row));
    }
    // Each early exit below unlocks the list, so the dialog is usable again after a refusal or an
    // error.
    try {
        const std::int64_t total = lunavel::TotalPrice(checkedPrices);
        if (MessageBoxes::question(this, kTitle, BoxText(lunavel::TotalQuestion(total)),
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            LockForWalk(false);
            return;
        }
        // Runs only after the user agreed to the total; a failure to create the folder lands in
        // the catch.
        lunavel::EnsureSaveFolder(SaveFolder());
    } catch (const std::exception& error) {
        MessageBoxes::critical(this, kTitle, BoxText(error.what()));
        LockForWalk(false);
        return;
    }
    if (signIn_.FUserID.empty() || signIn_.FPassword.empty()) {
        MessageBoxes::warning(this, kTitle, BoxText(lunavel::kNoCredentialsMessage));
        LockForWalk(false);
        return;
    }
    cancel_ = std::make_shared<lunavel::Cancellation>();
    auto* watcher = new QFutureWatcher<lunavel::PurchaseResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        FinishPurchase(watcher->result());
    });
    // The Walk is created here on the window's thread with its QPointer to the dialog; rows are
    // moved in, and signIn_ and the folder are copied.
    watcher->setFuture(QtConcurrent::run([env = context_.environment, signIn = signIn_,
                                          rows = std::move(rows), folder = SaveFolder(), cancel = cancel_,
                                          walk = std::make_shared<Walk>(this)]() mutable {
        return lunavel::RunPurchase(env, signIn, rows, folder, *walk, cancel.get());
    }));
}

void DownloadDialog::FinishPurchase(const lunavel::PurchaseResult& result) {
    // Unlocked first, whatever the outcome.
    LockForWalk(false);
    if (closeWhenStopped_) {
        emit purchaseEnded();
        done(closeResult_);
        return;
    }
    // An incomplete purchase leaves the dialog open with its list.
    if (!result.complete) {
        emit purchaseEnded();
        return;
    }
    // The dialog is hidden before the import runs and accepted after it.
    hide();
    std::error_code ec;
    // The error_code overload makes a failing existence check count as missing instead of
    // throwing.
    if (!result.lastArchive.empty() && std::filesystem::exists(result.lastArchive, ec) &&
        context_.importArchive)
        context_.importArchive(QString::fromStdString(result.lastArchive.string()));
    emit purchaseEnded();
    accept();
}

void DownloadDialog::done(int result) {
    // Also reached from Esc and reject. Both Finish handlers clear their flag before calling done
    // again with the stored result.
    if (Working()) {
        // Cancel (or Esc) during the work stops it; the dialog closes when it has stopped.
        closeWhenStopped_ = true;
        closeResult_ = result;
        // Disabled so the pending close is not asked for again while the work winds down.
        cancelButton_->setEnabled(false);
        CancelWork();
        return;
    }
    // The folder is stored and the cleanup runs only on a real close, not on a deferred one.
    StoreFolderAndCleanUp();
    QDialog::done(result);
}

void DownloadDialog::StoreFolderAndCleanUp() {
    // Stores the folder text as typed, even when it is empty.
    lunavel::WriteTextSetting(*context_.settings, "Data", "Dir", folderEdit_->text().toStdString());
    lunavel::RemoveSettei(context_.environment.programFolder);
}
