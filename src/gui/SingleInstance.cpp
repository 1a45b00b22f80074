#include "gui/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include "core/paths.h"

namespace lunavel::gui {

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kAttempts = 5;
constexpr qsizetype kMaxRequest = 64 * 1024;

QString SocketName(const QString& dataFolder) {
    const QByteArray folder = QDir(dataFolder).absolutePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("lunavel-%1").arg(QString::fromLatin1(hash));
}

// The socket address of `path`; false when the path does not fit into one.
bool SocketAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Waits until `fd` has one of `events` (or was hung up) within `timeoutMs`; false on a timeout.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd ready{fd, events, 0};
    int n = 0;
    do {
        n = ::poll(&ready, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Sends all of `bytes` within `timeoutMs`; false when the peer went away or took too long.
bool SendAll(int fd, const QByteArray& bytes, int timeoutMs) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, timeoutMs)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The first line the peer sends within `timeoutMs` (without its end), or what it sent before it
// closed; empty on a timeout.
QByteArray ReceiveLine(int fd, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray bytes;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            bytes.append(buffer, n);
            if (const qsizetype end = bytes.indexOf('\n'); end >= 0) return bytes.left(end);
            continue;
        }
        if (n == 0) return bytes;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || !WaitFor(fd, POLLIN, static_cast<int>(left))) return {};
    }
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent),
      peerUid_(::getuid()),
      lock_(QDir(dataFolder).filePath(QStringLiteral("lunavel.lock"))) {
    // Only a lock whose process is gone is stale; a running instance keeps it however long it runs.
    lock_.setStaleLockTime(0);
    try {
        // A full path: in the shared temporary folder a predictable name could be taken by another user.
        const QString folder = QFile::decodeName(lunavel::PrivateRuntimeFolder().c_str());
        serverName_ = QDir(folder).filePath(SocketName(dataFolder));
    } catch (const std::exception& error) {
        folderProblem_ = QString::fromStdString(error.what());
    }
}

SingleInstance::~SingleInstance() {
    for (auto it = requests_.cbegin(); it != requests_.cend(); ++it)
        ::close(it.key());
    if (serverFd_ >= 0) {
        delete serverNotifier_;
        ::close(serverFd_);
        // Nobody listens any more: the next first instance finds the name free.
        ::unlink(QFile::encodeName(serverName_).constData());
    }
    lock_.unlock();
}

bool SingleInstance::TryBecomePrimary() {
    if (!lock_.tryLock(0)) {
        // tryLock removes a lock whose owner died; what is left belongs to a live instance.
        return false;
    }
    // Still the first instance without a socket; later starts then find nobody to hand over to,
    // which the caller tells the user.
    if (serverName_.isEmpty()) {
        listenProblem_ = folderProblem_;
        return true;
    }
    const QByteArray path = QFile::encodeName(serverName_);
    sockaddr_un address{};
    if (!SocketAddress(path, address)) {
        listenProblem_ = SystemError(ENAMETOOLONG) + QStringLiteral("\r\n") + serverName_;
        return true;
    }
    // A socket file left by a crashed instance would block listening.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Only this user may talk to the running program; the folder is this user's already.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), S_IRWXU) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        listenProblem_ = SystemError(errno) + QStringLiteral("\r\n") + serverName_;
        if (fd >= 0) ::close(fd);
        return true;
    }
    serverFd_ = fd;
    serverNotifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    connect(serverNotifier_, &QSocketNotifier::activated, this, &SingleInstance::AcceptRequests);
    return true;
}

bool SingleInstance::PeerTrusted(int socketFd) const {
    return lunavel::SocketPeerUid(socketFd) == peerUid_;
}

void SingleInstance::AcceptRequests() {
    for (;;) {
        const int fd = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // none waiting (or one gone before it was taken)
        }
        // An archive path is taken only from this user's own programs.
        if (!PeerTrusted(fd)) {
            ::close(fd);
            continue;
        }
        requests_.insert(fd, {});
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, fd, notifier] { ReadRequest(fd, notifier); });
    }
}

void SingleInstance::ReadRequest(int fd, QSocketNotifier* notifier) {
    QByteArray& bytes = requests_[fd];
    char buffer[4096];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            bytes.append(buffer, n);
            if (bytes.size() > kMaxRequest) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (bytes.size() > kMaxRequest) {
        CloseRequest(fd, notifier);
        return;
    }
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0) {
        // A sender that went away before its whole line is forgotten.
        if (ended) CloseRequest(fd, notifier);
        return;
    }
    const QString archive = QString::fromUtf8(bytes.left(end + 1)).trimmed();
    SendAll(fd, QByteArrayLiteral("ok\n"), kConnectTimeoutMs);
    CloseRequest(fd, notifier);
    emit activationRequested(archive);
}

void SingleInstance::CloseRequest(int fd, QSocketNotifier* notifier) {
    notifier->setEnabled(false);
    notifier->deleteLater();
    requests_.remove(fd);
    ::close(fd);
}

bool SingleInstance::HandOver(const QString& archive) const {
    if (serverName_.isEmpty()) return false;
    sockaddr_un address{};
    if (!SocketAddress(QFile::encodeName(serverName_), address)) return false;
    const QString path = archive.isEmpty() ? QString() : QDir::current().absoluteFilePath(archive);
    // The first instance may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            QThread::msleep(kConnectTimeoutMs / kAttempts);
            continue;
        }
        // The archive's path goes only to a listener of this user.
        const bool handed = PeerTrusted(fd) && SendAll(fd, path.toUtf8() + '\n', kConnectTimeoutMs) &&
                            ReceiveLine(fd, kConnectTimeoutMs).startsWith("ok");
        ::close(fd);
        return handed;
    }
    return false;
}

}  // namespace lunavel::gui
