#pragma once
// One running application per user and data folder: a second start (the Run
// value's at logon beside a manual one) would fight the first over port 53 and
// Windows' DNS settings. The first start holds a lock (a named mutex on
// Windows, a lock file in the runtime folder here) and listens on a local
// channel scoped to the user; a later start hands its arguments over that
// channel, so the first one shows its window, and ends.

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace quelbor {

// The platform's lock; held while the object lives.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Null when another process holds it. A lock left by a process that is
    // gone (a crash) is taken over.
    static std::unique_ptr<InstanceLock> tryTake(const QString& name);
    // Where the running instance listens: a path in the runtime folder here,
    // a pipe name with the user's name on Windows.
    static QString channel(const QString& name);
    // Lets the running instance bring its window to the front (Windows gives
    // the foreground only to the process the user just started).
    static void allowActivation();
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        first,       // this process runs the application; it listens for later starts
        handedOver,  // another one runs and has the arguments
        unreachable, // another one holds the lock but did not take the arguments
    };

    // `name`: who counts as the same application; empty: defaultName().
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Outcome claim(const QStringList& arguments);

    // The application name with a digest of this user's data folder, so
    // separate profiles (and tests) do not meet.
    static QString defaultName();

signals:
    // A later start's arguments (its program first), on the UI thread.
    void activated(const QStringList& arguments);

private:
    bool listen();
    void receive(QLocalSocket* socket);

    QString _name;
    std::unique_ptr<InstanceLock> _lock;
    QLocalServer* _server = nullptr;
};

} // namespace quelbor
