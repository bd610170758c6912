#pragma once
// The development service's bad-answer mode: a proxy in front of the service
// that spoils its answers as a broken service, a broken proxy or a broken
// network would, chosen by a seed. Sign-in ("/api/user/auth/"), DoH
// ("/dns-query") and the development paths ("/dev/") pass unchanged.
//
//   quelbor_devservice --mutate 7                 every kind, one per answer by seed 7
//   quelbor_devservice --mutate 7 --mutate-kinds huge_string,cut_answer
//   POST /dev/mutate {"seed": 7, "kinds": ["status_429_after"]}    ([] or "none": off)

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator64>
#include <QSslConfiguration>
#include <QString>

#include <optional>

class QSslServer;
class QTcpSocket;

namespace quelbor::dev {

enum class Mutation {
    truncated,      // the body cut in half, announced at its cut length
    cutAnswer,      // the whole length announced, half sent, the connection closed
    typeSwap,       // every value of the object of another JSON type
    droppedKeys,    // about half the keys left out
    unknownKeys,    // keys the client does not know added at each level
    hugeNumber,     // every number 2^63 or beyond
    hugeString,     // the texts 1 MB long
    deepNesting,    // a value nested deeper than any reader goes
    invalidUtf8,    // bytes that are no UTF-8 inside a text
    empty200,       // 200 with an empty JSON body
    html200,        // 200 with a proxy's HTML page
    status429,      // 429 without Retry-After
    status429After, // 429 with Retry-After in seconds
    status500,
    status502,
    status503After, // 503 with Retry-After as an HTTP date
    slow,           // the answer unchanged, after a few seconds
};

QString mutationName(Mutation m);
std::optional<Mutation> mutationNamed(const QString& name);
QList<Mutation> allMutations();

// A plain HTTP answer as the proxy reads and writes it.
struct RawAnswer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // without Content-Length
    QByteArray body;
    std::optional<qsizetype> sendOnly; // send this much of the body, then close
    int delayMs = 0;
};

// Spoils `answer` by `kind`; `rng` picks what a kind leaves to chance.
RawAnswer mutate(RawAnswer answer, Mutation kind, QRandomGenerator64& rng);

class AnswerMutator : public QObject {
    Q_OBJECT
public:
    // Forwards to the plain-HTTP service on 127.0.0.1:`upstreamPort`; listens
    // with TLS when `tls` has a certificate.
    AnswerMutator(quint16 upstreamPort, std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
    ~AnswerMutator() override;

    quint16 listen(const QHostAddress& address, quint16 port);
    // No kinds: every answer passes.
    void setMode(quint64 seed, QList<Mutation> kinds);
    static bool spared(const QByteArray& path);

private:
    struct Connection;
    void onConnection(QTcpSocket* client);
    void pump(Connection* c);
    void answer(Connection* c, const QByteArray& path, RawAnswer raw);

    quint16 _upstreamPort;
    std::optional<QSslConfiguration> _tls;
    std::unique_ptr<QObject> _server; // QTcpServer or QSslServer
    QList<Mutation> _kinds;
    QRandomGenerator64 _rng;
};

} // namespace quelbor::dev
