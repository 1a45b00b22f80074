// The settings file as Qt writes it, read back by the core's own INI reader (the command line signs
// in from it without Qt).
#include <QTemporaryDir>
#include <QTest>

#include "core/settings/ini_file.h"
#include "gui/QtSettingsStore.h"

class SettingsFileTest : public QObject {
    Q_OBJECT
private slots:
    void coreReadsWhatQtWrites();
};

void SettingsFileTest::coreReadsWhatQtWrites() {
    // Values that Qt quotes, escapes or writes as lists, beside plain ones.
    const std::vector<std::pair<std::string, std::string>> values{
        {"UserID", "member"},
        {"Plain", "abc"},
        {"Comma", "a,b,c"},
        {"Semicolon", "a;b"},
        {"Equals", "a=b"},
        {"Quote", "say \"hi\""},
        {"Backslash", "C:\\data\\MOL"},
        {"Blanks", "  padded  "},
        {"At", "@String(x)"},
        {"Japanese", "中山競馬場／ﾃｽﾄ"},
        {"Controls", "tab\there\nline\x01"},
        {"Emoji", "\xF0\x9F\x90\x8E"},
        {"Empty", ""},
        {"Number", "-1"},
        {"Password", "key:QUJD+/=="},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lunavel.ini"));
    {
        QtSettingsStore qt(path);
        for (const auto& [name, value] : values)
            qt.Write("Data", name, value);
        qt.Write("frmMain", "Top", "12");
    }
    const lunavel::MemorySettingsStore core = lunavel::ReadIniFile(path.toStdString());
    for (const auto& [name, value] : values) {
        const std::optional<std::string> read = core.Read("Data", name);
        QVERIFY2(read.has_value(), name.c_str());
        QCOMPARE(QString::fromStdString(*read), QString::fromStdString(value));
    }
    QCOMPARE(core.Read("frmMain", "Top").value_or(""), std::string("12"));
    QVERIFY(!core.Read("Data", "Missing").has_value());
    // No file: nothing stored, no error.
    QVERIFY(!lunavel::ReadIniFile(dir.filePath(QStringLiteral("none.ini")).toStdString())
                 .Read("Data", "UserID")
                 .has_value());
}

QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
