// One running program per user and data folder: the built program started twice hands over and
// ends; a lock left by a killed instance does not keep the next start out.
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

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

// HandOver on a thread of its own: the listener answers from this thread's event loop.
bool HandOverAside(const SingleInstance& instance, const QString& archive) {
    std::future<bool> handed = std::async(std::launch::async, [&] { return instance.HandOver(archive); });
    while (handed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return handed.get();
}

// Sets an environment variable (unset for a null value) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsOverItsArchive();
    void lockOfKilledInstanceIsRecovered();
    void secondClaimInProcessIsRefused();
    void socketLivesWhereOnlyTheUserReaches();
    void archiveGoesOnlyBetweenTheSameUser();
    void failedListenIsTold();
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

void SingleInstanceTest::socketLivesWhereOnlyTheUserReaches() {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const ScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance first(dir.path());
    QCOMPARE(QFileInfo(first.ServerName()).path(), runtime.path());
    QVERIFY(first.TryBecomePrimary());
    QCOMPARE(first.ListenProblem(), QString());
    QVERIFY(QFileInfo::exists(first.ServerName()));

    // Without $XDG_RUNTIME_DIR: a folder of the user's own, closed to others, in the temporary folder.
    QTemporaryDir tmp;
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    const ScopedEnv none("XDG_RUNTIME_DIR", QByteArray());
    const QString folder = QFileInfo(SingleInstance(dir.path()).ServerName()).path();
    QCOMPARE(folder, QDir(tmp.path()).filePath(QStringLiteral("lunavel-%1").arg(::getuid())));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(st.st_uid, ::getuid());
}

// Either end checks the other's user (SO_PEERCRED) before an archive path goes over: here each end
// in turn is told that its user is another, as a listener or a sender planted by a stranger would be.
void SingleInstanceTest::archiveGoesOnlyBetweenTheSameUser() {
    QTemporaryDir dir;
    const QString archive = QDir(dir.path()).filePath(QStringLiteral("day.lzh"));
    const unsigned stranger = ::getuid() + 1;
    struct Case {
        const char* name;
        bool listenerTrustsSender;
        bool senderTrustsListener;
    };
    for (const Case& c : {Case{"same user", true, true}, Case{"listener of another user", true, false},
                          Case{"sender of another user", false, true}}) {
        SingleInstance first(dir.path());
        QVERIFY(first.TryBecomePrimary());
        if (!c.listenerTrustsSender) first.SetPeerUid(stranger);
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        SingleInstance second(dir.path());
        QVERIFY(!second.TryBecomePrimary());
        if (!c.senderTrustsListener) second.SetPeerUid(stranger);

        const bool handed = HandOverAside(second, archive);
        QCoreApplication::processEvents();
        const bool same = c.listenerTrustsSender && c.senderTrustsListener;
        QVERIFY2(handed == same, c.name);
        if (same) {
            QCOMPARE(asked.count(), 1);
            QCOMPARE(asked.first().first().toString(), archive);
        } else {
            QVERIFY2(asked.isEmpty(), c.name);
        }
    }
}

// A first instance that cannot listen says why (once: the caller shows it), and is still the first.
void SingleInstanceTest::failedListenIsTold() {
    QTemporaryDir dir;
    QTemporaryDir tmp;
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    const ScopedEnv none("XDG_RUNTIME_DIR", QByteArray());
    // A file where the socket's folder should be.
    QFile blocker(QDir(tmp.path()).filePath(QStringLiteral("lunavel-%1").arg(::getuid())));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance first(dir.path());
    QCOMPARE(first.ServerName(), QString());
    QVERIFY(first.TryBecomePrimary());
    QVERIFY2(first.ListenProblem().contains(blocker.fileName()), qPrintable(first.ListenProblem()));
    SingleInstance second(dir.path());
    QVERIFY(!second.TryBecomePrimary());
    QVERIFY(!second.HandOver(QString()));

    // The program says so once, on stderr and in a box over its window, and runs on.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUNAVEL_HOME"), QDir(dir.path()).filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir.path()).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LUNAVEL_GUI_BINARY), {});
    const QString told = QStringLiteral("後から起動したルナヴェルから書庫を受け取れません。");
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(program.readAllStandardError())).contains(told),
                             kStartTimeoutMs);
    QVERIFY(err.contains(blocker.fileName()));
    QCOMPARE(program.state(), QProcess::Running);
    Stop(program);
    err += QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(err.count(told), 1);
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
