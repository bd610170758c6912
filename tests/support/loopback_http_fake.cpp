#include "tests/support/loopback_http_fake.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quelbor::test {

namespace {

class Server : public QTcpServer {
public:
    explicit Server(std::function<void(qintptr)> onConnection)
        : _onConnection(std::move(onConnection)) {}

protected:
    void incomingConnection(qintptr descriptor) override { _onConnection(descriptor); }

private:
    std::function<void(qintptr)> _onConnection;
};

} // namespace

QByteArray FakeRequest::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QList<QByteArray> FakeRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& h : headers)
        names << h.first;
    return names;
}

FakeResponse FakeResponse::json(int status, const QJsonValue& value) {
    FakeResponse r;
    r.status = status;
    r.body = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
             : value.isArray()
                 ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                 : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return r;
}

FakeResponse FakeResponse::text(int status, QByteArray body, QByteArray contentType) {
    return raw(status, std::move(contentType), std::move(body));
}

FakeResponse FakeResponse::raw(int status, std::optional<QByteArray> contentType, QByteArray body) {
    FakeResponse r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

FakeResponse FakeResponse::silent() {
    FakeResponse r;
    r.neverAnswer = true;
    return r;
}

FakeResponse FakeResponse::redirect(int status, const QString& location) {
    FakeResponse r = raw(status, std::nullopt, {});
    r.headers.append({"Location", location.toUtf8()});
    return r;
}

TestCertificate TestCertificate::make(const QString& directory) {
    const QString cert = directory + QStringLiteral("/fake-cert.pem");
    const QString key = directory + QStringLiteral("/fake-key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a test certificate: " +
                                 openssl.readAllStandardError().toStdString());
    QFile c(cert), k(key);
    c.open(QIODevice::ReadOnly);
    k.open(QIODevice::ReadOnly);
    return {QSslCertificate(c.readAll(), QSsl::Pem), QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem), cert};
}

LoopbackHttpFake::LoopbackHttpFake(std::optional<TestCertificate> tls, QObject* parent)
    : QObject(parent)
    , _server(std::make_unique<Server>([this](qintptr d) { onConnection(d); }))
    , _tls(std::move(tls))
    , _handler([](const FakeRequest&) { return FakeResponse::json(404, QJsonObject()); }) {
    if (!_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("loopback fake: cannot listen");
}

LoopbackHttpFake::~LoopbackHttpFake() {
    closeConnections();
}

quint16 LoopbackHttpFake::port() const {
    return _server->serverPort();
}

QString LoopbackHttpFake::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? "https" : "http").arg(port());
}

int LoopbackHttpFake::count(const QString& path) const {
    int n = 0;
    for (const auto& r : _requests)
        n += r.path == path;
    return n;
}

void LoopbackHttpFake::closeConnections() {
    for (const auto& s : _sockets)
        if (s) {
            s->abort();
            s->deleteLater();
        }
    _sockets.clear();
}

void LoopbackHttpFake::onConnection(qintptr descriptor) {
    const int connection = ++_connectionCount;
    if (_tls) {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(_tls->certificate);
        socket->setPrivateKey(_tls->key);
        _sockets << socket;
        if (!_stall) {
            serve(socket, connection);
            socket->startServerEncryption();
        }
        return;
    }
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    _sockets << socket;
    serve(socket, connection);
}

void LoopbackHttpFake::serve(QTcpSocket* socket, int connection) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, connection] {
        buffer->append(socket->readAll());
        process(socket, *buffer, connection);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void LoopbackHttpFake::process(QTcpSocket* socket, QByteArray& buffer, int connection) {
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        FakeRequest request;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = request.headers.last().second.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return; // the body is still on its way
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        const qsizetype q = request.target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(q < 0 ? request.target : request.target.left(q));
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        request.connection = connection;
        _requests << request;
        emit requestReceived(request);

        const FakeResponse response = _handler(request);
        if (response.neverAnswer)
            continue;
        if (response.delay.count() > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(response.delay, this, [this, guard, response] {
                if (guard)
                    answer(guard, response);
            });
        } else {
            answer(socket, response);
        }
    }
}

void LoopbackHttpFake::answer(QTcpSocket* socket, const FakeResponse& response) {
    if (response.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    if (response.contentType)
        out += "Content-Type: " + *response.contentType + "\r\n";
    if (response.endlessChunks)
        out += "Transfer-Encoding: chunked\r\n";
    else
        out +=
            "Content-Length: " + QByteArray::number(response.announcedLength.value_or(response.body.size())) +
            "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (response.endlessChunks) {
        const QByteArray chunk =
            QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n";
        socket->write(out + "\r\n" + chunk);
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
            if (socket->bytesToWrite() == 0)
                socket->write(chunk);
        });
        return;
    }
    out += "\r\n" + (response.cutAfter ? response.body.left(*response.cutAfter) : response.body);
    socket->write(out);
    if (response.cutAfter)
        socket->disconnectFromHost();
}

// ------------------------------------------------------------ never accepting

NeverAcceptingPort::NeverAcceptingPort() {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(_listener, 0) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("never-accepting port: cannot listen");
    _port = ntohs(addr.sin_port);
    // Fill the accept queue until a connection no longer completes.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        _fillers << fd;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 100) == 0)
            return; // hangs: the queue is full
    }
    throw std::runtime_error("never-accepting port: the accept queue does not fill");
}

NeverAcceptingPort::~NeverAcceptingPort() {
    for (int fd : _fillers)
        ::close(fd);
    if (_listener >= 0)
        ::close(_listener);
}

QString NeverAcceptingPort::baseUrl(const QString& scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(_port);
}

} // namespace quelbor::test
