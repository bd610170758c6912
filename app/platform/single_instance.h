#pragma once
// One running application per user and data folder: a second start (the Run
// value's at logon beside a manual one) would fight the first over port 53 and
// Windows' DNS settings. The first start holds a lock (a named mutex on
// Windows, a lock file in the runtime folder here) and listens on a local
// channel scoped to the user; a later start hands its arguments over that
// channel, so the first one shows its window, and ends.
//
// One connection per machine: Windows' DNS settings belong to the whole
// computer, so the first start also takes a machine-wide lock (a mutex in the
// global namespace on Windows, an abstract socket here, which every account of
// the machine sees). A copy started by another account, or from another data
// folder, while one holds it does not run. Only a holder that answers the
// guard's handshake counts (connection_guard.h): a name taken by something
// else stops no one.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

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
    // Whether the server of a connected hand-off `socket` is this account's
    // copy of our program: a start line goes to no one else.
    static bool servedByOurCopy(QLocalSocket& socket);
    // Lets the running instance bring its window to the front (Windows gives
    // the foreground only to the process the user just started).
    static void allowActivation();

    // Who holds a machine-wide lock that could not be taken. notACopy: the
    // name is held, but by something that did not answer as a running copy
    // does (any account may take the name first): it does not count.
    enum class Holder { thisAccount, otherAccount, unknown, notACopy };
    // The machine-wide lock of `name`, seen by every account and session;
    // null when held, with `holder` saying by whom. Freed when its process
    // ends, however it ends.
    static std::unique_ptr<InstanceLock> tryTakeMachineWide(const QString& name, Holder* holder);
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        first,        // this process runs the application; it listens for later starts
        handedOver,   // another one runs and has the arguments (and, waiting, answered)
        unreachable,  // another one holds the lock but did not take the arguments
        noAnswer,     // waiting: handed over, but no answer came within the limit
        otherAccount, // another account on this computer holds the connection
        otherCopy,    // a copy of this account with another data folder holds it
    };

    // `name`: who counts as the same application; empty: defaultName().
    // `machineName`: the machine-wide lock; empty: machineWideName().
    explicit SingleInstance(QString name = {}, QString machineName = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Outcome claim(const QStringList& arguments);
    // claim() for a start that needs the running instance's answer: after the
    // hand-off it waits up to `limit` for the one line that instance answers
    // (into `answer`, without its line end). When the running one ends
    // without answering, its locks are taken as soon as they are free and the
    // outcome is `first`: this process then does the work itself. With no
    // arguments nothing is handed over: it waits for the running one's end.
    Outcome claimAndWait(const QStringList& arguments, std::chrono::milliseconds limit, QByteArray* answer);

    // Answers every start that handed over and still waits, and lets it go.
    void answerWaiting(const QByteArray& line);

    // The application name with a digest of this user's data folder, so
    // separate profiles (and tests) do not meet.
    static QString defaultName();
    // The application's name and "-connection": the same for every account.
    static QString machineWideName();

signals:
    // A later start's arguments (its program first), on the UI thread.
    void activated(const QStringList& arguments);

private:
    enum class Taken { both, instanceHeld, otherAccount, otherCopy };
    Taken takeLocks();
    // The outcome the locks alone decide (this one first, or another account's
    // or data folder's copy); nullopt while this account's copy runs.
    std::optional<Outcome> settleByLocks();
    bool listen();
    void receive(QLocalSocket* socket);

    QString _name;
    QString _machineName;
    std::unique_ptr<InstanceLock> _lock;
    std::unique_ptr<InstanceLock> _machineLock;
    QLocalServer* _server = nullptr;
    bool _lockSquatted = false; // the channel's server was not our copy
    QList<QPointer<QLocalSocket>> _waiting;
};

} // namespace quelbor
