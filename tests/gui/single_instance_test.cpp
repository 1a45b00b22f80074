// One running program per user and data folder: the built program started twice hands over and
// ends; a lock left by a killed instance does not keep the next start out.
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "gui/SingleInstance.h"
#include "gui_test_support.h"

using lunavel::gui::SingleInstance;

namespace {

constexpr int kStartTimeoutMs = 30000;

// The program over a data folder and settings of its own, on the offscreen platform.
std::unique_ptr<QProcess> StartProgram(const QTemporaryDir& dir, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUNAVEL_HOME"), QDir(dir.path()).filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir.path()).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(LUNAVEL_GUI_BINARY), args);
    return process;
}

// True once a program listens for later starts on the folder.
bool Listening(const QString& home) {
    QLocalSocket probe;
    probe.connectToServer(SingleInstance(home).ServerName());
    const bool connected = probe.waitForConnected(1000);
    probe.abort();
    return connected;
}

void Stop(QProcess& process) {
    process.kill();
    process.waitForFinished(kStartTimeoutMs);
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsOverItsArchive();
    void lockOfKilledInstanceIsRecovered();
    void secondClaimInProcessIsRefused();
};

void SingleInstanceTest::secondStartHandsOverItsArchive() {
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).filePath(QStringLiteral("home"));
    std::unique_ptr<QProcess> first = StartProgram(dir, {});
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(home), kStartTimeoutMs);
    QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral("mol_den1.md2"))));

    std::unique_ptr<QProcess> second = StartProgram(dir, {lunavel::test::SampleArchive()});
    QVERIFY(second->waitForFinished(kStartTimeoutMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    // The first instance imported the archive and is still running.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(home).filePath(QStringLiteral("mol_den1.md2"))),
                             kStartTimeoutMs);
    QCOMPARE(first->state(), QProcess::Running);
    Stop(*first);
}

void SingleInstanceTest::lockOfKilledInstanceIsRecovered() {
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).filePath(QStringLiteral("home"));
    std::unique_ptr<QProcess> crashed = StartProgram(dir, {});
    QVERIFY(crashed->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(home), kStartTimeoutMs);
    Stop(*crashed);
    // The killed program left its lock (and its socket) behind.
    QVERIFY(QFileInfo::exists(QDir(home).filePath(QStringLiteral("lunavel.lock"))));

    std::unique_ptr<QProcess> restarted = StartProgram(dir, {});
    QVERIFY(restarted->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(home), kStartTimeoutMs);
    QCOMPARE(restarted->state(), QProcess::Running);

    // It is the first instance now: a further start hands over to it.
    std::unique_ptr<QProcess> later = StartProgram(dir, {lunavel::test::SampleArchive()});
    QVERIFY(later->waitForFinished(kStartTimeoutMs));
    QCOMPARE(later->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(home).filePath(QStringLiteral("mol_den1.md2"))),
                             kStartTimeoutMs);
    Stop(*restarted);
}

void SingleInstanceTest::secondClaimInProcessIsRefused() {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    QVERIFY(first.TryBecomePrimary());
    SingleInstance second(dir.path());
    QVERIFY(!second.TryBecomePrimary());

    // Another folder is another program's.
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    QVERIFY(elsewhere.ServerName() != first.ServerName());
    QVERIFY(elsewhere.TryBecomePrimary());
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
