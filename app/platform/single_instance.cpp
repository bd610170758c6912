#include "app/platform/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <utility>

namespace quelbor {

namespace {

// A hand-off is one line: a JSON array of texts. Anything longer is no start.
constexpr qint64 maxHandOff = 64 * 1024;
constexpr int connectAttempts = 10;
// Starts left waiting for an answer at once; an older one is let go.
constexpr int maxWaiting = 16;

// Only this account's copy of our program gets a start line: anything else
// that serves the channel's name is left without one, and the lock beside it
// is taken for someone else's too.
bool handsOverTo(QLocalSocket& socket) {
    if (InstanceLock::servedByOurCopy(socket))
        return true;
    qDebug().noquote() << "instance: the hand-off channel is served by something that is not this account's"
                       << "copy; nothing handed over, going on without this account's lock";
    socket.abort();
    return false;
}

} // namespace

SingleInstance::SingleInstance(QString name, QString machineName, QObject* parent)
    : QObject(parent)
    , _name(name.isEmpty() ? defaultName() : std::move(name))
    , _machineName(machineName.isEmpty() ? machineWideName() : std::move(machineName)) {}

SingleInstance::~SingleInstance() {
    if (_server)
        _server->close();
}

QString SingleInstance::defaultName() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QByteArray digest =
        QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QCoreApplication::applicationName() + QLatin1Char('-') + QString::fromLatin1(digest);
}

QString SingleInstance::machineWideName() {
    return QCoreApplication::applicationName() + QStringLiteral("-connection");
}

SingleInstance::Taken SingleInstance::takeLocks() {
    // With this account's channel served by something else, its lock counts
    // for nothing either: the connection's guard alone decides.
    std::unique_ptr<InstanceLock> lock =
        _lockSquatted ? std::make_unique<InstanceLock>() : InstanceLock::tryTake(_name);
    if (!lock)
        return Taken::instanceHeld;
    InstanceLock::Holder holder = InstanceLock::Holder::unknown;
    std::unique_ptr<InstanceLock> machine = InstanceLock::tryTakeMachineWide(_machineName, &holder);
    if (!machine && holder == InstanceLock::Holder::notACopy) {
        // Squatted: no copy holds the connection, so this one runs (without
        // the machine-wide lock, which it cannot take).
        qDebug().noquote()
            << "instance: the connection's name is held by something that is not a running copy;"
            << "going on without it";
        _lock = std::move(lock);
        _machineLock.reset();
        return Taken::both;
    }
    if (!machine) {
        // This account's own lock goes with the process: nothing runs here.
        qDebug().noquote() << "instance: another"
                           << (holder == InstanceLock::Holder::otherAccount ? "account" : "copy")
                           << "on this computer holds the connection";
        return holder == InstanceLock::Holder::otherAccount ? Taken::otherAccount : Taken::otherCopy;
    }
    _lock = std::move(lock);
    _machineLock = std::move(machine);
    return Taken::both;
}

std::optional<SingleInstance::Outcome> SingleInstance::settleByLocks() {
    switch (takeLocks()) {
    case Taken::both:
        listen();
        return Outcome::first;
    case Taken::otherAccount:
        return Outcome::otherAccount;
    case Taken::otherCopy:
        return Outcome::otherCopy;
    case Taken::instanceHeld:
        break;
    }
    return std::nullopt; // another copy of this account runs: hand over to it
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments) {
    QByteArray line = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    line += '\n';
    for (int attempt = 0; attempt < connectAttempts; ++attempt) {
        // Taken again each time: the running one may have just ended.
        if (const auto settled = settleByLocks())
            return *settled;
        QLocalSocket socket;
        socket.connectToServer(InstanceLock::channel(_name));
        if (socket.waitForConnected(500) && !handsOverTo(socket)) {
            _lockSquatted = true;
            return settleByLocks().value_or(Outcome::unreachable);
        }
        if (socket.state() == QLocalSocket::ConnectedState) {
            InstanceLock::allowActivation();
            socket.write(line);
            const bool sent = socket.waitForBytesWritten(2000) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            if (sent) {
                qDebug().noquote() << "instance: handed the start to the running one";
                return Outcome::handedOver;
            }
        }
        // The running one may still be starting its channel.
        QThread::msleep(200);
    }
    qDebug().noquote() << "instance: another one runs but does not answer";
    return Outcome::unreachable;
}

SingleInstance::Outcome SingleInstance::claimAndWait(const QStringList& arguments,
                                                     std::chrono::milliseconds limit, QByteArray* answer) {
    QByteArray line = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    line += '\n';
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(std::max<qint64>(0, limit.count() - clock.elapsed())); };
    // An empty list hands nothing over: it only waits for the running one to end.
    bool handed = arguments.isEmpty();
    while (true) {
        if (const auto settled = settleByLocks())
            return *settled;
        if (left() == 0)
            return handed ? Outcome::noAnswer : Outcome::unreachable;
        // Once handed over, only the end of the running one is waited for: a
        // build that answers no one ends after its own restore.
        if (!handed) {
            QLocalSocket socket;
            socket.connectToServer(InstanceLock::channel(_name));
            if (socket.waitForConnected(std::min(500, left())) && !handsOverTo(socket)) {
                _lockSquatted = true;
                return settleByLocks().value_or(Outcome::unreachable);
            }
            if (socket.state() == QLocalSocket::ConnectedState && (socket.write(line), true) &&
                (socket.waitForBytesWritten(std::min(2000, left())) || socket.bytesToWrite() == 0)) {
                handed = true;
                qDebug().noquote() << "instance: handed the start to the running one; waiting for its answer";
                while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && left() > 0)
                    socket.waitForReadyRead(std::min(1000, left()));
                if (socket.canReadLine()) {
                    if (answer)
                        *answer = socket.readLine(maxHandOff).trimmed();
                    return Outcome::handedOver;
                }
                if (socket.state() == QLocalSocket::ConnectedState)
                    return Outcome::noAnswer;
                qDebug().noquote() << "instance: the running one ended without an answer";
            }
        }
        QThread::msleep(std::min(200, left()));
    }
}

void SingleInstance::answerWaiting(const QByteArray& line) {
    const QList<QPointer<QLocalSocket>> waiting = std::exchange(_waiting, {});
    for (const QPointer<QLocalSocket>& socket : waiting) {
        if (!socket || socket->state() != QLocalSocket::ConnectedState)
            continue;
        socket->write(line + '\n');
        socket->flush();
        // Closes once the line is written.
        socket->disconnectFromServer();
    }
}

bool SingleInstance::listen() {
    const QString channel = InstanceLock::channel(_name);
    // Under the lock, a channel left behind is a crashed instance's.
    QLocalServer::removeServer(channel);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(channel)) {
        // The application still runs; later starts then find no one to hand to.
        qDebug().noquote() << "instance: cannot listen -" << _server->errorString();
        return false;
    }
    qDebug().noquote() << "instance: listening on" << channel;
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection())
            receive(socket);
    });
    return true;
}

void SingleInstance::receive(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto read = [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxHandOff)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(maxHandOff);
        const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
        if (!doc.isArray()) {
            socket->disconnectFromServer();
            qDebug().noquote() << "instance: a hand-off that is not a start, ignored";
            return;
        }
        // Left open: a start that waits for an answer gets it through
        // answerWaiting(); the others close their end at once.
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        _waiting.removeAll(nullptr);
        if (_waiting.size() >= maxWaiting)
            if (QLocalSocket* oldest = _waiting.takeFirst())
                oldest->abort();
        _waiting << socket;
        QStringList arguments;
        for (const QJsonValue& v : doc.array())
            if (v.isString())
                arguments << v.toString();
        emit activated(arguments);
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read(); // bytes may have come with the connection
}

} // namespace quelbor
