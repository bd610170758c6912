#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests that need precise server
// behaviour: the exact status, content type and body, a delayed answer, a
// connection that is accepted but never answered, a connection closed without
// answer, TLS with a given certificate or a TLS handshake that never happens.
// NeverAcceptingPort is a port whose connections never complete, for connect
// time-outs. Everything runs on the test's event loop.
//
//   LoopbackHttpFake server;
//   server.setHandler([](const FakeRequest& r) {
//       if (r.path == "/api/user/devices") return FakeResponse::json(200, QJsonObject{{"items",
//       QJsonArray{}}}); return FakeResponse::text(404, "no");
//   });
//   auto api = ApiClient::create("1.0+1", "direct", {}, tokens, {.baseUrl = server.baseUrl()});
//   ... server.requests() holds every request in arrival order, headers as sent.
//
// Over TLS: LoopbackHttpFake server(TestCertificate::make(dir.path())); trust
// it with `server.certificate()`, or leave it untrusted to see the refusal.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace quelbor::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct FakeRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent, still percent-encoded
    QString path;       // decoded path without the query
    QByteArray query;   // after "?", still encoded
    HeaderList headers; // in the order received
    QByteArray body;
    int connection = 0; // which accepted connection carried it (1, 2, …)

    QByteArray header(const QByteArray& name) const; // first of that name, any case
    QList<QByteArray> headerNames() const;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

struct FakeResponse {
    int status = 200;
    std::optional<QByteArray> contentType = QByteArray("application/json"); // none: no header
    QByteArray body;
    HeaderList headers;                 // extra headers
    std::chrono::milliseconds delay{0}; // answer after this long
    bool neverAnswer = false;           // keep the connection open, say nothing
    bool closeWithoutAnswer = false;    // drop the connection instead of answering
    // Announce the whole body but send only its first `cutAfter` bytes, then close.
    std::optional<qsizetype> cutAfter;
    // A chunked body that never ends: `body` as one chunk after another, each
    // written once the last one left, until the client goes.
    bool endlessChunks = false;
    // This Content-Length instead of the body's; then `body` and silence.
    std::optional<qint64> announcedLength;

    static FakeResponse json(int status, const QJsonValue& value);
    static FakeResponse text(int status, QByteArray body,
                             QByteArray contentType = "text/plain; charset=utf-8");
    static FakeResponse raw(int status, std::optional<QByteArray> contentType, QByteArray body);
    static FakeResponse silent();
    static FakeResponse redirect(int status, const QString& location);
};

// A self-signed certificate for 127.0.0.1 and localhost, made with openssl.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString certificateFile; // PEM
    static TestCertificate make(const QString& directory);
};

class LoopbackHttpFake : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    // Plain HTTP, or HTTPS with `tls`. Listens on 127.0.0.1 at a free port.
    explicit LoopbackHttpFake(std::optional<TestCertificate> tls = std::nullopt, QObject* parent = nullptr);
    ~LoopbackHttpFake() override;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>" or "https://…"
    QSslCertificate certificate() const { return _tls ? _tls->certificate : QSslCertificate(); }

    // The default answers 404 with an empty JSON object.
    void setHandler(Handler handler) { _handler = std::move(handler); }
    // New connections are accepted but their TLS handshake never starts (a
    // connect time-out for the client). Connections already open go on.
    void setStallNewConnections(bool stall) { _stall = stall; }
    // Closes every open connection (ends requests left waiting).
    void closeConnections();

    const QList<FakeRequest>& requests() const { return _requests; }
    int count(const QString& path) const;
    int connections() const { return _connectionCount; }

signals:
    void requestReceived(const quelbor::test::FakeRequest& request);

private:
    void onConnection(qintptr descriptor);
    void serve(QTcpSocket* socket, int connection);
    void process(QTcpSocket* socket, QByteArray& buffer, int connection);
    void answer(QTcpSocket* socket, const FakeResponse& response);

    std::unique_ptr<QTcpServer> _server;
    std::optional<TestCertificate> _tls;
    Handler _handler;
    bool _stall = false;
    int _connectionCount = 0;
    QList<FakeRequest> _requests;
    QList<QPointer<QTcpSocket>> _sockets;
};

// A loopback port that listens but whose accept queue is full, so new
// connections hang in the handshake (the kernel drops their SYNs).
class NeverAcceptingPort {
public:
    NeverAcceptingPort();
    ~NeverAcceptingPort();
    NeverAcceptingPort(const NeverAcceptingPort&) = delete;
    NeverAcceptingPort& operator=(const NeverAcceptingPort&) = delete;

    quint16 port() const { return _port; }
    QString baseUrl(const QString& scheme = QStringLiteral("http")) const;

private:
    int _listener = -1;
    QList<int> _fillers;
    quint16 _port = 0;
};

} // namespace quelbor::test
