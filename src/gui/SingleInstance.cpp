#include "gui/SingleInstance.h"

#include <exception>

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "core/paths.h"

namespace lunavel::gui {

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kAttempts = 5;
constexpr qint64 kMaxRequest = 64 * 1024;

QString SocketName(const QString& dataFolder) {
    const QByteArray folder = QDir(dataFolder).absolutePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("lunavel-%1").arg(QString::fromLatin1(hash));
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
    if (server_) server_->close();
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
    server_ = std::make_unique<QLocalServer>();
    // Only this user may talk to the running program; the folder is this user's already.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a crashed instance would block listening.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        listenProblem_ = server_->errorString() + QStringLiteral("\r\n") + serverName_;
        server_.reset();
        return true;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::ReadRequest);
    return true;
}

bool SingleInstance::PeerTrusted(qintptr socketDescriptor) const {
    return lunavel::SocketPeerUid(static_cast<int>(socketDescriptor)) == peerUid_;
}

void SingleInstance::ReadRequest() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // An archive path is taken only from this user's own programs.
        if (!PeerTrusted(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxRequest) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            const QString archive = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit activationRequested(archive);
        });
    }
}

bool SingleInstance::HandOver(const QString& archive) const {
    if (serverName_.isEmpty()) return false;
    const QString path = archive.isEmpty() ? QString() : QDir::current().absoluteFilePath(archive);
    // The first instance may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (!socket.waitForConnected(kConnectTimeoutMs / kAttempts)) {
            QThread::msleep(kConnectTimeoutMs / kAttempts);
            continue;
        }
        // The archive's path goes only to a listener of this user.
        if (!PeerTrusted(socket.socketDescriptor())) {
            socket.abort();
            return false;
        }
        socket.write(path.toUtf8() + '\n');
        if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
        return socket.waitForReadyRead(kConnectTimeoutMs) && socket.readLine().startsWith("ok");
    }
    return false;
}

}  // namespace lunavel::gui
