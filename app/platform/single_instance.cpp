#include "app/platform/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace quelbor {

namespace {

// A hand-off is one line: a JSON array of texts. Anything longer is no start.
constexpr qint64 maxHandOff = 64 * 1024;
constexpr int connectAttempts = 10;

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , _name(name.isEmpty() ? defaultName() : std::move(name)) {}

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

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments) {
    QByteArray line = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    line += '\n';
    for (int attempt = 0; attempt < connectAttempts; ++attempt) {
        // Taken again each time: the running one may have just ended.
        if ((_lock = InstanceLock::tryTake(_name))) {
            listen();
            return Outcome::first;
        }
        QLocalSocket socket;
        socket.connectToServer(InstanceLock::channel(_name));
        if (socket.waitForConnected(500)) {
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
        socket->disconnectFromServer();
        const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
        if (!doc.isArray()) {
            qDebug().noquote() << "instance: a hand-off that is not a start, ignored";
            return;
        }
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
