#pragma once

#include <QDialog>
#include <QString>

#include <filesystem>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class StatsSourceBox;

// What the options dialog edits: the proxy server, two display options of the main window and the
// statistics the points come from; the main window keeps them across restarts.
struct OptionValues {
    QString proxyAddress;
    int proxyPort = 0;
    QString proxyUserID;
    QString proxyPassword;
    bool show3Sou = false;  // the grid shows three past races (3走) rather than two
    bool autoResize = true;
    std::string statsSource;  // StatsSourceText of the statistics the points come from
};

// The options dialog. OK takes the edited values; Cancel leaves values() as given.
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    // `dataFolder`: where the built statistics sets offered are listed from.
    OptionsDialog(const OptionValues& current, const std::filesystem::path& dataFolder, QWidget* parent);

    // The values OK accepted, or those given when the dialog was cancelled or is still open.
    OptionValues values() const { return values_; }

public slots:
    // OK: the edited values are taken and the dialog closes.
    void acceptValues();
    // Another choice in 得点に使う統計: the thin-set line follows it, and the dialog's height.
    void chooseStatsSource();

private:
    // The fields from `current`; size and place over the owner.
    void FillFields(const OptionValues& current);
    // The thin-set line shown when the chosen statistics are a thin set, hidden otherwise.
    void ShowThinWarning();

    OptionValues values_;
    QTabWidget* pages_ = nullptr;
    QRadioButton* twoPastRaces_ = nullptr;
    QRadioButton* threePastRaces_ = nullptr;
    QCheckBox* autoResizeBox_ = nullptr;
    QLineEdit* proxyAddressEdit_ = nullptr;
    QSpinBox* proxyPortBox_ = nullptr;
    QLineEdit* proxyUserEdit_ = nullptr;
    QLineEdit* proxyPasswordEdit_ = nullptr;
    StatsSourceBox* statsSourceBox_ = nullptr;
    QLabel* statsThinLine_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
