#pragma once

#include <QByteArray>
#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace lunavel::gui {

// One running program per user and data folder: a lock file in the data folder decides the first
// instance (a lock left by a crashed instance is taken over), which then listens on a local socket
// in a folder only this user can reach (lunavel::PrivateRuntimeFolder). A later start sends one line,
// the archive's path, and the first answers "ok". (Plain system sockets: Qt's local sockets would
// bring Qt Network and the libraries it needs into every start.) Either end checks that the
// other is the same user before an archive path is sent or taken. A later start hands its archive
// argument over and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `dataFolder` holds the lock file; the socket's name is derived from the folder.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance (the lock is held). It listens unless
    // ListenProblem says why not.
    bool TryBecomePrimary();
    // Why the first instance does not listen for later starts (empty while it listens, and before
    // TryBecomePrimary).
    const QString& ListenProblem() const { return listenProblem_; }
    // Asks the first instance to come to the front and to import `archive` (empty: only come to the
    // front). False when no first instance of this user answered.
    bool HandOver(const QString& archive) const;

    // The socket's full path; empty when there is no private folder for it.
    const QString& ServerName() const { return serverName_; }

    // The user a peer must be: this process's own by default. Tests set another to play a stranger
    // at the other end.
    void SetPeerUid(unsigned uid) { peerUid_ = uid; }

signals:
    // Another start asked this instance to come to the front and import `archive` (may be empty).
    void activationRequested(const QString& archive);

private:
    // Takes the connections waiting on the listening socket.
    void AcceptRequests();
    // Reads what connection `fd` sent; on its whole line answers and tells activationRequested.
    void ReadRequest(int fd, QSocketNotifier* notifier);
    void CloseRequest(int fd, QSocketNotifier* notifier);
    bool PeerTrusted(int socketFd) const;

    QString serverName_;
    QString folderProblem_;  // why there is no socket folder
    QString listenProblem_;
    unsigned peerUid_;
    QLockFile lock_;
    int serverFd_ = -1;
    QSocketNotifier* serverNotifier_ = nullptr;
    QHash<int, QByteArray> requests_;  // what each open connection sent so far
};

}  // namespace lunavel::gui
