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
        dialog_.Gauge1->setVisible(true);
        dialog_.lblDownFile->setText(Q(fileName) + QStringLiteral("をダウンロード中..."));
        dialog_.sListView1->viewport()->repaint();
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
        delete dialog_.sListView1->takeTopLevelItem(static_cast<int>(index));
    }
    lunavel::TransferEvents Events() override {
        DownloadDialog* d = &dialog_;
        return {[d](std::int64_t total) { d->FWorkMax = total; },
                [d](std::int64_t done) {
                    d->Gauge1->setValue(lunavel::GaugePosition(done, d->FWorkMax));
                    // Repaint only: a click now would land in the middle of a transfer.
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                },
                [d] { d->Gauge1->setValue(0); }};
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

    lblMember = new QLabel;
    lblMember->setObjectName(QStringLiteral("lblMember"));
    auto* Label1 = new QLabel(QStringLiteral("保存先："));
    txtDir = new QLineEdit;
    txtDir->setObjectName(QStringLiteral("txtDir"));
    Label1->setBuddy(txtDir);
    btnDir = new QPushButton;
    btnDir->setObjectName(QStringLiteral("btnDir"));
    btnDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnDir->setToolTip(QStringLiteral("保存先のフォルダを指定"));
    lblList = new QLabel;
    lblList->setObjectName(QStringLiteral("lblList"));

    sListView1 = new QTreeWidget;
    sListView1->setObjectName(QStringLiteral("sListView1"));
    sListView1->setRootIsDecorated(false);
    sListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sListView1->setHeaderLabels({QStringLiteral("ファイル名"), QStringLiteral("種別"),
                                 QStringLiteral("価格(税込)"), QStringLiteral("パス")});
    sListView1->header()->setSectionsClickable(false);
    sListView1->header()->setSectionsMovable(false);
    sListView1->setColumnWidth(ColFileName, 126);
    sListView1->setColumnWidth(ColKind, 200);
    sListView1->setColumnWidth(ColPrice, 80);
    sListView1->setColumnHidden(ColPath, true);
    sListView1->headerItem()->setTextAlignment(ColPrice, Qt::AlignRight | Qt::AlignVCenter);

    lblDownFile = new QLabel;
    lblDownFile->setObjectName(QStringLiteral("lblDownFile"));
    Gauge1 = new QProgressBar;
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setVisible(false);
    btnOK = new QPushButton(QStringLiteral("&OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("キャンセル(&C)"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMember);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(Label1);
    dirRow->addWidget(txtDir, 1);
    dirRow->addWidget(btnDir);
    layout->addLayout(dirRow);
    layout->addWidget(lblList);
    layout->addWidget(sListView1, 1);
    layout->addWidget(lblDownFile);
    layout->addWidget(Gauge1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnDir, &QPushButton::clicked, this, &DownloadDialog::btnDirClick);
    // A check box toggled by mouse or keyboard both come here.
    connect(sListView1, &QTreeWidget::itemChanged, this, &DownloadDialog::sListView1Click);
    connect(btnOK, &QPushButton::clicked, this, &DownloadDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

DownloadDialog::~DownloadDialog() = default;

void DownloadDialog::FormCreate() {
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
    txtDir->setText(Q(lunavel::ReadTextSetting(*context_.settings, "Data", "Dir", folder)));
}

std::filesystem::path DownloadDialog::SaveFolder() const {
    return std::filesystem::path(lunavel::WithTrailingDelimiter(txtDir->text().toStdString()));
}

bool DownloadDialog::Authenticate(const QString& provider, const QString& userID, const QString& password) {
    const lunavel::AuthenticateResult result = lunavel::Authenticate(
        context_.environment, provider.toStdString(), userID.toStdString(), password.toStdString());
    if (!result.ok) {
        MessageBoxes::warning(this, kTitle, BoxText(result.message));
        return false;
    }
    signIn_ = result.signIn;
    lblMember->setText(Q(signIn_.memberLabel));
    const QSignalBlocker quiet(sListView1);
    for (const lunavel::TMol& mol : lunavel::BuildOfferList(signIn_, SaveFolder())) {
        auto* item = new QTreeWidgetItem(sListView1);
        item->setText(ColFileName, Q(mol.FileName));
        item->setText(ColKind, Q(mol.Kind));
        item->setText(ColPrice, Q(mol.Price) + QStringLiteral("円"));
        item->setTextAlignment(ColPrice, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(ColPath, Q(mol.BaseUrl));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ColFileName, Qt::Unchecked);
    }
    lblList->setText(Q(lunavel::ListCaption(sListView1->topLevelItemCount() > 0)));
    return true;
}

void DownloadDialog::btnDirClick() {
    const QString folder = FileDialogs::getExistingDirectory(
        this, QStringLiteral("MOLデータの保存先フォルダを指定してください"), QString());
    if (!folder.isEmpty()) txtDir->setText(folder);
}

void DownloadDialog::sListView1Click() {
    bool anyChecked = false;
    for (int i = 0; i < sListView1->topLevelItemCount(); ++i)
        anyChecked = anyChecked || sListView1->topLevelItem(i)->checkState(ColFileName) == Qt::Checked;
    btnOK->setEnabled(anyChecked && !txtDir->text().isEmpty());
}

void DownloadDialog::btnOKClick() {
    std::vector<lunavel::OfferRow> rows;
    std::vector<std::string> checkedPrices;
    for (int i = 0; i < sListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = sListView1->topLevelItem(i);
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
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    walking_ = true;
    Walk walk(*this);
    const lunavel::PurchaseResult result =
        lunavel::RunPurchase(context_.environment, signIn_, rows, SaveFolder(), walk);
    walking_ = false;
    if (!result.complete) {
        btnOK->setEnabled(true);
        btnCancel->setEnabled(true);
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
    FormCloseQuery();
    QDialog::done(result);
}

void DownloadDialog::FormCloseQuery() {
    lunavel::WriteTextSetting(*context_.settings, "Data", "Dir", txtDir->text().toStdString());
    std::error_code ec;
    std::filesystem::remove(context_.environment.programFolder / "settei.txt", ec);
}
