#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace lunavel::gui {

// One running program per user and data folder: a lock file in the data folder decides the first
// instance (a lock left by a crashed instance is taken over), which then listens on a local socket
// that only the same user may open. A later start hands its archive argument over and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `dataFolder` holds the lock file; the socket's name is derived from the user and the folder.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance (the lock is held and the socket listens).
    bool TryBecomePrimary();
    // Asks the first instance to come to the front and to import `archive` (empty: only come to the
    // front). False when no first instance answered.
    bool HandOver(const QString& archive) const;

    const QString& ServerName() const { return serverName_; }

signals:
    // Another start asked this instance to come to the front and import `archive` (may be empty).
    void activationRequested(const QString& archive);

private:
    void ReadRequest();

    QString serverName_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace lunavel::gui
