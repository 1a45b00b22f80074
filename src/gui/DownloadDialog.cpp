#include "gui/DownloadDialog.h"

#include <exception>
#include <system_error>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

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

enum Column { ColFileName, ColKind, ColPrice, ColPath };

}  // namespace

// The window's side of the purchase walk: questions, the shrinking list, the gauge.
class DownloadDialog::Walk : public lunavel::PurchaseObserver {
public:
    explicit Walk(DownloadDialog& dialog) : dialog_(dialog) {}

    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void Pause() override { dialog_.context_.environment.pause(); }
    void FileStarting(std::size_t, const std::string& fileName) override {
        dialog_.gauge_->setVisible(true);
        dialog_.fileLabel_->setText(Q(fileName) + QStringLiteral("をダウンロード中..."));
        dialog_.offerList_->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    bool AskRetry(const std::string& fileName) override {
        return MessageBoxes::question(&dialog_, kTitle, BoxText(lunavel::RetryQuestion(fileName)),
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void ReportFailure(const std::string& fileName) override {
        MessageBoxes::warning(&dialog_, kTitle, BoxText(lunavel::FinalFailureMessage(fileName)));
    }
    void RowRemoved(std::size_t index) override {
        delete dialog_.offerList_->takeTopLevelItem(static_cast<int>(index));
    }
    lunavel::TransferEvents Events() override {
        DownloadDialog* d = &dialog_;
        return {[d](std::int64_t total) { d->transferTotal_ = total; },
                [d](std::int64_t done) {
                    d->gauge_->setValue(lunavel::GaugePosition(done, d->transferTotal_));
                    // Repaint only: a click now would land in the middle of a transfer.
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                },
                [d] { d->gauge_->setValue(0); }};
    }

private:
    DownloadDialog& dialog_;
};

DownloadDialog::DownloadDialog(const DownloadContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(context) {
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("MOLデータのダウンロード"));
    if (!context_.environment.pause) {
        context_.environment.pause = [] {
            QCoreApplication::processEvents();
            QEventLoop wait;
            QTimer::singleShot(1000, &wait, &QEventLoop::quit);
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        };
    }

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

    RestoreSaveFolder();
}

DownloadDialog::~DownloadDialog() = default;

void DownloadDialog::RestoreSaveFolder() {
    resize(460, 360);
    // Centred on the main window, the top of the owner chain.
    const QWidget* main = parentWidget();
    while (main != nullptr && main->parentWidget() != nullptr)
        main = main->parentWidget();
    if (main != nullptr) {
        const QRect frame = main->frameGeometry();
        move(frame.left() + frame.width() / 2 - width() / 2, frame.top() + frame.height() / 2 - height() / 2);
    }
    signIn_ = {};
    const std::string folder =
        lunavel::WithTrailingDelimiter(context_.environment.programFolder.string()) + "MOL";
    folderEdit_->setText(Q(lunavel::ReadTextSetting(*context_.settings, "Data", "Dir", folder)));
}

std::filesystem::path DownloadDialog::SaveFolder() const {
    return std::filesystem::path(lunavel::WithTrailingDelimiter(folderEdit_->text().toStdString()));
}

bool DownloadDialog::Authenticate(const QString& provider, const QString& userID, const QString& password) {
    const lunavel::AuthenticateResult result = lunavel::Authenticate(
        context_.environment, provider.toStdString(), userID.toStdString(), password.toStdString());
    if (!result.ok) {
        MessageBoxes::warning(this, kTitle, BoxText(result.message));
        return false;
    }
    signIn_ = result.signIn;
    memberLabel_->setText(Q(signIn_.memberLabel));
    const QSignalBlocker quiet(offerList_);
    for (const lunavel::TMol& mol : lunavel::BuildOfferList(signIn_, SaveFolder())) {
        auto* item = new QTreeWidgetItem(offerList_);
        item->setText(ColFileName, Q(mol.FileName));
        item->setText(ColKind, Q(mol.Kind));
        item->setText(ColPrice, Q(mol.Price) + QStringLiteral("円"));
        item->setTextAlignment(ColPrice, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(ColPath, Q(mol.BaseUrl));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ColFileName, Qt::Unchecked);
    }
    listLabel_->setText(Q(lunavel::ListCaption(offerList_->topLevelItemCount() > 0)));
    return true;
}

void DownloadDialog::chooseSaveFolder() {
    const QString folder = FileDialogs::getExistingDirectory(
        this, QStringLiteral("MOLデータの保存先フォルダを指定してください"), QString());
    if (!folder.isEmpty()) folderEdit_->setText(folder);
}

void DownloadDialog::updateOkButton() {
    bool anyChecked = false;
    for (int i = 0; i < offerList_->topLevelItemCount(); ++i)
        anyChecked = anyChecked || offerList_->topLevelItem(i)->checkState(ColFileName) == Qt::Checked;
    okButton_->setEnabled(anyChecked && !folderEdit_->text().isEmpty());
}

void DownloadDialog::buyCheckedFiles() {
    std::vector<lunavel::OfferRow> rows;
    std::vector<std::string> checkedPrices;
    for (int i = 0; i < offerList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = offerList_->topLevelItem(i);
        lunavel::OfferRow row;
        row.mol.FileName = item->text(ColFileName).toStdString();
        row.mol.Kind = item->text(ColKind).toStdString();
        // The list shows the price with its unit; the log line wants it so, the total without.
        const QString price = item->text(ColPrice);
        row.mol.Price = price.left(price.size() - 1).toStdString();
        row.mol.BaseUrl = item->text(ColPath).toStdString();
        row.checked = item->checkState(ColFileName) == Qt::Checked;
        if (row.checked) checkedPrices.push_back(price.toStdString());
        rows.push_back(std::move(row));
    }
    try {
        const long long total = lunavel::TotalPrice(checkedPrices);
        if (MessageBoxes::question(this, kTitle, BoxText(lunavel::TotalQuestion(total)),
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        lunavel::EnsureSaveFolder(SaveFolder());
    } catch (const std::exception& error) {
        MessageBoxes::critical(this, kTitle, BoxText(error.what()));
        return;
    }
    if (signIn_.FUserID.empty() || signIn_.FPassword.empty()) {
        MessageBoxes::warning(this, kTitle, BoxText(lunavel::kNoCredentialsMessage));
        return;
    }
    okButton_->setEnabled(false);
    cancelButton_->setEnabled(false);
    walking_ = true;
    Walk walk(*this);
    const lunavel::PurchaseResult result =
        lunavel::RunPurchase(context_.environment, signIn_, rows, SaveFolder(), walk);
    walking_ = false;
    if (!result.complete) {
        okButton_->setEnabled(true);
        cancelButton_->setEnabled(true);
        return;
    }
    hide();
    std::error_code ec;
    if (!result.lastArchive.empty() && std::filesystem::exists(result.lastArchive, ec) &&
        context_.importArchive)
        context_.importArchive(QString::fromStdString(result.lastArchive.string()));
    accept();
}

void DownloadDialog::done(int result) {
    // Esc during a walk would leave it running behind a closed dialog.
    if (walking_) return;
    StoreFolderAndCleanUp();
    QDialog::done(result);
}

void DownloadDialog::StoreFolderAndCleanUp() {
    lunavel::WriteTextSetting(*context_.settings, "Data", "Dir", folderEdit_->text().toStdString());
    std::error_code ec;
    std::filesystem::remove(context_.environment.programFolder / "settei.txt", ec);
}
