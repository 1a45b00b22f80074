#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// What the options dialog edits: the proxy server (kept only while the program runs) and two
// display options of the main window.
struct OptionValues {
    QString proxyAddress;
    int proxyPort = 0;
    QString proxyUserID;
    QString proxyPassword;
    bool show3Sou = false;
    bool autoResize = true;
};

// The options dialog. OK takes the edited values; Cancel leaves values() as given.
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    OptionsDialog(const OptionValues& current, QWidget* parent);

    // The values OK accepted, or those given when the dialog was cancelled or is still open.
    OptionValues values() const { return values_; }

public slots:
    void spSkinButton1Click();

private:
    void FormCreate(const OptionValues& current);

    OptionValues values_;
    QTabWidget* PageControl1 = nullptr;
    QRadioButton* rad2sou = nullptr;
    QRadioButton* rad3sou = nullptr;
    QCheckBox* chkResize = nullptr;
    QLineEdit* txtAdress = nullptr;
    QSpinBox* txtPort = nullptr;
    QLineEdit* txtID = nullptr;
    QLineEdit* txtPass = nullptr;
    QPushButton* spSkinButton1 = nullptr;
    QPushButton* spSkinButton2 = nullptr;
};
