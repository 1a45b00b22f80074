/*
 * Builds the options dialog as three tabbed pages (display, proxy server and statistics source)
 * with a shared note and an OK/Cancel row, and fills every field from the given OptionValues. The
 * edited values are copied back into values_ only by acceptValues, so after Cancel values_ still
 * holds what the constructor received. The statistics page has a warning line whose text is read
 * from StatsSourceBox::ThinWarning, again whenever the box's index changes, and the dialog's
 * height is refitted to it. FillFields sets the widgets and then fixes the dialog's size from
 * their size hints, so it runs last in the constructor.
 */
#include "gui/OptionsDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/StatsSourceBox.h"

namespace {

// The buddy lets the label's & shortcut move focus to the field. The label has no parent until a
// layout takes it.
QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

OptionsDialog::OptionsDialog(const OptionValues& current, const std::filesystem::path& dataFolder,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), values_(current) {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));

    // Page 1: display options.
    auto* displayPage = new QWidget;
    auto* pastRacesGroup = new QGroupBox(QStringLiteral("馬柱の表示"));
    twoPastRaces_ = new QRadioButton(QStringLiteral("2走前まで表示(&T)"));
    twoPastRaces_->setObjectName(QStringLiteral("rad2sou"));
    threePastRaces_ = new QRadioButton(QStringLiteral("3走前まで表示(&H)"));
    threePastRaces_->setObjectName(QStringLiteral("rad3sou"));
    // Both radio buttons share the group box as parent, so checking one unchecks the other.
    auto* pastRacesLayout = new QVBoxLayout(pastRacesGroup);
    pastRacesLayout->addWidget(twoPastRaces_);
    pastRacesLayout->addWidget(threePastRaces_);
    autoResizeBox_ = new QCheckBox(QStringLiteral("予想時にウインドウを自動リサイズ(&R)"));
    autoResizeBox_->setObjectName(QStringLiteral("chkResize"));
    auto* displayLayout = new QVBoxLayout(displayPage);
    displayLayout->addWidget(pastRacesGroup);
    displayLayout->addSpacing(6);
    displayLayout->addWidget(autoResizeBox_);
    displayLayout->addStretch(1);

    // Page 2: proxy server.
    auto* proxyPage = new QWidget;
    auto* note = new QLabel(QStringLiteral(
        "プロキシサーバーの設定をしてください。(正常に接続できていれば設定する必要はありません)"));
    note->setWordWrap(true);
    proxyAddressEdit_ = new QLineEdit;
    proxyAddressEdit_->setObjectName(QStringLiteral("txtAdress"));
    proxyPortBox_ = new QSpinBox;
    proxyPortBox_->setObjectName(QStringLiteral("txtPort"));
    // Covers every TCP port number; 0 is also accepted, and it is the default in OptionValues.
    proxyPortBox_->setRange(0, 65535);
    proxyPortBox_->setSingleStep(1);
    proxyPortBox_->setMinimumWidth(90);
    QLabel* addressCaption = BuddyLabel(QStringLiteral("アドレス："), proxyAddressEdit_);
    QLabel* portCaption = BuddyLabel(QStringLiteral("ポート："), proxyPortBox_);
    auto* serverLayout = new QFormLayout;
    serverLayout->addRow(addressCaption, proxyAddressEdit_);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(proxyPortBox_);
    portRow->addStretch(1);
    serverLayout->addRow(portCaption, portRow);

    auto* authGroup = new QGroupBox(QStringLiteral("認証(必要な場合のみ)"));
    proxyUserEdit_ = new QLineEdit;
    proxyUserEdit_->setObjectName(QStringLiteral("txtID"));
    proxyPasswordEdit_ = new QLineEdit;
    proxyPasswordEdit_->setObjectName(QStringLiteral("txtPass"));
    // Typed characters are masked on screen; the text itself is still read in full by
    // acceptValues.
    proxyPasswordEdit_->setEchoMode(QLineEdit::Password);
    QLabel* userCaption = BuddyLabel(QStringLiteral("ID："), proxyUserEdit_);
    QLabel* passwordCaption = BuddyLabel(QStringLiteral("パスワード："), proxyPasswordEdit_);
    auto* authLayout = new QFormLayout(authGroup);
    authLayout->addRow(userCaption, proxyUserEdit_);
    authLayout->addRow(passwordCaption, proxyPasswordEdit_);
    // The outer fields line up with those inside the frame.
    int labelWidth = 0;
    // The widest natural width among the four captions sets a common width.
    for (const QLabel* label : {addressCaption, portCaption, userCaption, passwordCaption})
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    // The outer captions also get the inner form's left margin. For example, a widest caption of
    // 60 pixels and a margin of 9 make the outer captions 69 pixels wide, so their fields start
    // closer to those inside the frame.
    addressCaption->setMinimumWidth(labelWidth + authLayout->contentsMargins().left());
    portCaption->setMinimumWidth(labelWidth + authLayout->contentsMargins().left());
    userCaption->setMinimumWidth(labelWidth);
    passwordCaption->setMinimumWidth(labelWidth);

    auto* proxyLayout = new QVBoxLayout(proxyPage);
    proxyLayout->addWidget(note);
    proxyLayout->addLayout(serverLayout);
    proxyLayout->addWidget(authGroup);
    proxyLayout->addStretch(1);

    // Page 3: the statistics the points come from.
    auto* statsPage = new QWidget;
    // dataFolder is handed to the box, which lists the statistics choices from it.
    statsSourceBox_ = new StatsSourceBox(dataFolder, statsPage);
    statsSourceBox_->setObjectName(QStringLiteral("cmbStatsSource"));
    auto* statsCaption = BuddyLabel(QStringLiteral("得点に使う統計(&U)："), statsSourceBox_);
    auto* statsNote = new QLabel(QStringLiteral(
        "コースの統計ファイルを探す場所です。標準では、データフォルダの Data に置いたファイルを先に使い、"
        "なければ同梱の統計を使います。統計セットは「ツール」の「統計セット」で取り込んだ開催日の成績から"
        "作れます。統計セットを選ぶと、そのセットにファイルのないレースには得点が付きません。"));
    statsNote->setObjectName(QStringLiteral("lblStatsNote"));
    statsNote->setWordWrap(true);
    statsThinLine_ = new QLabel(statsPage);
    statsThinLine_->setObjectName(QStringLiteral("lblStatsThin"));
    statsThinLine_->setWordWrap(true);
    statsThinLine_->setStyleSheet(QStringLiteral("color: #a00000;"));
    // Hidden until ShowThinWarning finds a warning to show.
    statsThinLine_->hide();
    auto* statsRow = new QHBoxLayout;
    statsRow->addWidget(statsCaption);
    statsRow->addWidget(statsSourceBox_, 1);
    auto* statsLayout = new QVBoxLayout(statsPage);
    statsLayout->addLayout(statsRow);
    statsLayout->addWidget(statsThinLine_);
    statsLayout->addWidget(statsNote);
    statsLayout->addStretch(1);

    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("PageControl1"));
    pages_->addTab(displayPage, QStringLiteral("表示の設定"));
    pages_->addTab(proxyPage, QStringLiteral("プロキシサーバーの設定"));
    pages_->addTab(statsPage, QStringLiteral("統計の設定"));
    pages_->setCurrentIndex(0);

    okButton_ = new QPushButton(QStringLiteral("&OK"));
    okButton_->setObjectName(QStringLiteral("spSkinButton1"));
    // OK is the default button, so Enter presses it. Cancel is not auto-default, so focusing it
    // does not take Enter away from OK.
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル(&C)"));
    cancelButton_->setObjectName(QStringLiteral("spSkinButton2"));
    cancelButton_->setAutoDefault(false);
    // OK goes through acceptValues so the fields are copied into values_ before the dialog closes.
    connect(okButton_, &QPushButton::clicked, this, &OptionsDialog::acceptValues);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // Every index change refreshes the warning line and the dialog's height.
    connect(statsSourceBox_, &QComboBox::currentIndexChanged, this, &OptionsDialog::chooseStatsSource);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    // What survives a restart, said once for both pages.
    auto* kept = new QLabel(QStringLiteral(
        "ここでの設定は次回の起動時にも使われます。プロキシのパスワードはサインインのパスワードと同じく"
        "キーリング（使えないときは暗号化したファイル）に保存されます。終了時に表示していたレース、並べ替え、"
        "開いていたウインドウも次回に復元されます。"));
    kept->setObjectName(QStringLiteral("lblKept"));
    kept->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(kept);
    layout->addLayout(buttons);

    // Runs after every widget and the layout exist, since it sets the widgets and sizes the dialog
    // from the layout.
    FillFields(current);
}

void OptionsDialog::FillFields(const OptionValues& current) {
    proxyAddressEdit_->setText(current.proxyAddress);
    proxyPortBox_->setValue(current.proxyPort);
    proxyUserEdit_->setText(current.proxyUserID);
    proxyPasswordEdit_->setText(current.proxyPassword);
    (current.show3Sou ? threePastRaces_ : twoPastRaces_)->setChecked(true);
    autoResizeBox_->setChecked(current.autoResize);
    statsSourceBox_->Fill(current.statsSource);
    // The warning reflects the choice Fill just made.
    ShowThinWarning();

    adjustSize();
    // The dialog cannot be resized and is at least 400 pixels wide; a hint of 350 × 300 becomes
    // 400 × 300.
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
    if (const QWidget* owner = parentWidget()) {
        const QRect main = owner->window()->frameGeometry();
        // Centred on the owner's top-level frame. For example, a frame at left 100 and 800 wide
        // with a 400-wide dialog gives x = 100 + 400 − 200 = 300. Without a parent, the window
        // system places the dialog.
        move(main.left() + main.width() / 2 - width() / 2, main.top() + main.height() / 2 - height() / 2);
    }
}

void OptionsDialog::ShowThinWarning() {
    const std::string warning = statsSourceBox_->ThinWarning();
    statsThinLine_->setText(QString::fromStdString(warning));
    // An empty warning hides the line, so it takes up no space in the layout.
    statsThinLine_->setVisible(!warning.empty());
}

void OptionsDialog::chooseStatsSource() {
    ShowThinWarning();
    // The dialog keeps its width; its height follows the line.
    const int height = heightForWidth(width());
    setFixedHeight(height > 0 ? height : sizeHint().height());
}

void OptionsDialog::acceptValues() {
    values_.proxyAddress = proxyAddressEdit_->text();
    values_.proxyPort = proxyPortBox_->value();
    values_.proxyUserID = proxyUserEdit_->text();
    values_.proxyPassword = proxyPasswordEdit_->text();
    values_.show3Sou = threePastRaces_->isChecked();
    values_.autoResize = autoResizeBox_->isChecked();
    // The chosen statistics are stored as their text form, the same form FillFields passes to
    // Fill.
    values_.statsSource = statsSourceBox_->ChosenText();
    // Closes the dialog with the Accepted result only after every field has been copied.
    accept();
}
