/*
 * Relays HTTP between clients and a service on the loopback address and spoils the answers on the
 * way back. Each client socket gets an upstream socket of its own; pump() forwards one whole
 * request, the upstream handler collects the whole answer, and answer() passes it through mutate()
 * unless the path is spared or no kinds are set. The busy flag holds a connection to one request
 * at a time, so answers keep the order of the requests. The random choices come from one generator
 * seeded in setMode(), so a repeat needs the same seed and the same sequence of answers.
 */
#include "tools/devservice/answer_mutator.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>

namespace quelbor::dev {

namespace {

using Header = QPair<QByteArray, QByteArray>;

// One table serves both directions of the name lookup and the list of kinds. A new Mutation needs
// a row here as well as a case in mutate(): without the row, mutationName() throws from at().
const std::map<Mutation, const char*>& names() {
    static const std::map<Mutation, const char*> n{
        {Mutation::truncated, "truncated"},
        {Mutation::cutAnswer, "cut_answer"},
        {Mutation::typeSwap, "type_swap"},
        {Mutation::droppedKeys, "dropped_keys"},
        {Mutation::unknownKeys, "unknown_keys"},
        {Mutation::hugeNumber, "huge_number"},
        {Mutation::hugeString, "huge_string"},
        {Mutation::deepNesting, "deep_nesting"},
        {Mutation::invalidUtf8, "invalid_utf8"},
        {Mutation::empty200, "empty_200"},
        {Mutation::html200, "html_200"},
        {Mutation::status429, "status_429"},
        {Mutation::status429After, "status_429_after"},
        {Mutation::status500, "status_500"},
        {Mutation::status502, "status_502"},
        {Mutation::status503After, "status_503_after"},
        {Mutation::slow, "slow"},
    };
    return n;
}

// Gives a value another JSON type but keeps its content where it can: 1.5 becomes "1.5", true
// becomes "true", [1] becomes {"0":[1]} and {"a":1} becomes [{"a":1}]. Null turns into the text
// "null".
QJsonValue swapped(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return 7;
    case QJsonValue::Double:
        return QString::number(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QJsonObject{{"0", v}};
    case QJsonValue::Object:
        return QJsonArray{v};
    default:
        return QStringLiteral("null");
    }
}

// Rebuilds a value from the inside out. `leaf` sees whatever is neither object nor array, and
// `object` runs on an object after its members were walked, so keys it adds are not walked
// themselves.
QJsonValue walk(const QJsonValue& v, const std::function<QJsonValue(const QJsonValue&)>& leaf,
                const std::function<void(QJsonObject&)>& object = {}) {
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = walk(it.value(), leaf, object);
        if (object)
            object(o);
        return o;
    }
    if (v.isArray()) {
        QJsonArray a;
        for (const auto& item : v.toArray())
            a.append(walk(item, leaf, object));
        return a;
    }
    return leaf(v);
}

// As a limiter or gateway in front of the service answers: no "detail" of the
// service's, so the client shows its own text for the status.
QByteArray errorBody(const char* message) {
    return QJsonDocument(QJsonObject{{"error", QString::fromUtf8(message)}}).toJson(QJsonDocument::Compact);
}

// The old header goes first, whatever its case, so that the answer does not carry two content
// types.
void setJson(RawAnswer& a) {
    a.headers.removeIf(
        [](const auto& h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    a.headers.append(Header("Content-Type", "application/json"));
}

} // namespace

QString mutationName(Mutation m) {
    return QString::fromLatin1(names().at(m));
}

// The match is exact, case included; an unknown name gives none.
std::optional<Mutation> mutationNamed(const QString& name) {
    for (const auto& [m, n] : names())
        if (name == QLatin1String(n))
            return m;
    return std::nullopt;
}

// The order is that of the enum's values, since the map sorts by key. answer() draws by index, so
// the order of a list given to setMode() decides which kind a seed picks.
QList<Mutation> allMutations() {
    QList<Mutation> out;
    for (const auto& [m, n] : names())
        out.append(m);
    return out;
}

// Works on its own copy of the answer. The kinds that edit JSON leave a body that does not parse
// as it is, while the status kinds replace the body whatever it was.
RawAnswer mutate(RawAnswer a, Mutation kind, QRandomGenerator64& rng) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(a.body, &error);
    const bool json = error.error == QJsonParseError::NoError && !doc.isNull();
    // After a failed parse this is an empty array, so the cases below look at `json` before they
    // use it.
    const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    // Takes an object or an array only, the two kinds a document can hold at its top; walk()
    // returns the kind it was given.
    const auto withJson = [&](const QJsonValue& v) {
        a.body = v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                              : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        setJson(a);
    };
    const auto failure = [&](int status, const char* message) {
        a.status = status;
        a.body = errorBody(message);
        setJson(a);
    };
    switch (kind) {
    case Mutation::truncated:
        // answer() counts Content-Length from the shortened body, so a 100-byte body arrives as a
        // complete 50-byte message whose JSON breaks off.
        a.body = a.body.left(a.body.size() / 2);
        break;
    case Mutation::cutAnswer:
        // Here the body stays whole: Content-Length announces 100 bytes, 50 are sent and the
        // connection closes.
        a.sendOnly = a.body.size() / 2;
        break;
    case Mutation::typeSwap:
        // Only the top level is swapped: {"id":5,"tags":[1]} becomes {"id":"5","tags":{"0":[1]}}.
        if (json && root.isObject()) {
            QJsonObject o = root.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                it.value() = swapped(it.value());
            withJson(o);
        } else if (json) {
            // A top-level array becomes an object, the other shape a document can have.
            withJson(QJsonObject{{"items", root}});
        }
        break;
    case Mutation::droppedKeys:
        if (json)
            withJson(walk(
                root, [](const QJsonValue& v) { return v; },
                [&](QJsonObject& o) {
                    // keys() returns a list of its own, so removing from the object does not
                    // disturb the loop. Each key has an even chance to go, in nested objects too.
                    for (const QString& k : o.keys())
                        if (rng.bounded(2) == 0)
                            o.remove(k);
                }));
        break;
    case Mutation::unknownKeys:
        if (json)
            withJson(walk(
                root, [](const QJsonValue& v) { return v; },
                [&](QJsonObject& o) {
                    // Runs for each object at any depth and leaves the existing members in place;
                    // an array with no objects in it stays unchanged.
                    o.insert(QStringLiteral("x_unknown_%1").arg(rng.bounded(1000)),
                             QJsonObject{{"nested", QJsonArray{1, "two", false}}});
                    o.insert(QStringLiteral("x_flag"), true);
                }));
        break;
    case Mutation::hugeNumber:
        if (json)
            withJson(walk(root, [&](const QJsonValue& v) -> QJsonValue {
                if (!v.isDouble())
                    return v;
                // The first number is 2^63, one more than a qint64 can hold. The second is far
                // below its range yet finite, so JSON can still carry it.
                return rng.bounded(2) ? 9223372036854775808.0 : -1e300;
            }));
        break;
    case Mutation::hugeString:
        if (json) {
            // Shared by the whole walk through the reference capture: the first four strings
            // reached grow, later ones stay as they were.
            int left = 4; // 4 MB at most per answer
            withJson(walk(root, [&](const QJsonValue& v) -> QJsonValue {
                if (!v.isString() || left <= 0)
                    return v;
                --left;
                const QString seed = v.toString().isEmpty() ? QStringLiteral("متن ") : v.toString();
                QString big;
                big.reserve(1 << 20);
                while (big.size() < (1 << 20))
                    big += seed + QLatin1Char(' ');
                // The loop may overshoot by part of a seed; the cut leaves exactly 1048576 UTF-16
                // units.
                return big.left(1 << 20);
            }));
        }
        break;
    case Mutation::deepNesting: {
        const int depth = 5000;
        // 5000 opening and 5000 closing brackets, 10000 bytes of well-formed JSON, put in as text
        // without going through QJsonDocument.
        QByteArray deep = QByteArray(depth, '[') + QByteArray(depth, ']');
        // {"a":1} becomes {"deep":[...],"a":1}, where mid(1) drops the old opening brace. A bare
        // {} is replaced instead, because the comma would have no member after it.
        if (a.body.startsWith('{') && a.body.size() > 2)
            a.body = "{\"deep\":" + deep + "," + a.body.mid(1);
        else
            a.body = deep;
        setJson(a);
        break;
    }
    case Mutation::invalidUtf8: {
        // Looks for the start of a string value in compact JSON. In {"a":"x"} the match is at 4
        // and the bytes go in at 6, just inside the quotes.
        const qsizetype quote = a.body.indexOf(":\"");
        const QByteArray bad("\xC3\x28\xFF\xFE\xED\xA0\x80", 7);
        if (quote >= 0)
            a.body.insert(quote + 2, bad);
        else
            a.body = "{\"title\":\"" + bad + "\"}";
        setJson(a);
        break;
    }
    case Mutation::empty200:
        // A failure from the service is turned into a success as well; the client gets
        // Content-Length 0 under a JSON content type.
        a.status = 200;
        a.body.clear();
        setJson(a);
        break;
    case Mutation::html200:
        a.status = 200;
        a.body = "<!DOCTYPE html><html><head><title>Login</title></head><body><h1>Please sign in to "
                 "the network</h1></body></html>";
        a.headers.removeIf(
            [](const auto& h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        a.headers.append(Header("Content-Type", "text/html; charset=utf-8"));
        break;
    case Mutation::status429:
        failure(429, "Too Many Requests");
        break;
    case Mutation::status429After:
        failure(429, "Too Many Requests");
        // failure() has replaced the body and type by now; the wait is given as a number of
        // seconds, where status503After gives a point in time.
        a.headers.append(Header("Retry-After", "2"));
        break;
    case Mutation::status500:
        failure(500, "Internal Server Error");
        break;
    case Mutation::status502:
        a.status = 502;
        a.body = "<html><body>502 Bad Gateway</body></html>";
        a.headers.removeIf(
            [](const auto& h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        a.headers.append(Header("Content-Type", "text/html"));
        break;
    case Mutation::status503After:
        failure(503, "Service Unavailable");
        a.headers.append(Header(
            "Retry-After", QDateTime::currentDateTimeUtc().addSecs(2).toString(Qt::RFC2822Date).toLatin1()));
        break;
    case Mutation::slow:
        // Only a mark: answer() holds the unchanged answer back for this many milliseconds.
        a.delayMs = 2500;
        break;
    }
    return a;
}

// ------------------------------------------------------------ the proxy

struct AnswerMutator::Connection {
    // QPointers turn null when their socket is deleted, which pump() and the delayed send test
    // for.
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    // Bytes received but not yet taken as a whole message; either may hold part of one or more
    // than one.
    QByteArray fromClient, fromUpstream;
    QByteArray waitingPath; // the request sent upstream, whose answer is awaited
    // Set when a request goes upstream and cleared once its answer is written.
    bool busy = false;
};

namespace {

using Header = QPair<QByteArray, QByteArray>;

// The length of one whole message at the front of `buffer` and its head's
// length, or none while it is not all there.
std::optional<std::pair<qsizetype, qsizetype>> wholeMessage(const QByteArray& buffer) {
    // Returns the total first, then the head with its blank line. A 40-byte head announcing 10
    // bytes gives none at 45 bytes and {50, 40} from 50 on.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const qsizetype head = end + 4;
    // A head without Content-Length counts as having no body, so a plain GET is whole at its blank
    // line.
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (buffer.size() < head + length)
        return std::nullopt;
    return std::pair{head + length, head};
}

// `message` must be exactly one message and `head` include the blank line, as wholeMessage()
// reports them.
RawAnswer parseAnswer(const QByteArray& message, qsizetype head) {
    RawAnswer a;
    const QList<QByteArray> lines = message.left(head - 4).split('\n');
    if (!lines.isEmpty())
        a.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        // Left out because answer() writes a new one for the body as it is after mutate(); the old
        // value could contradict it.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        a.headers.append(Header(name, line.mid(colon + 1).trimmed()));
    }
    a.body = message.mid(head);
    return a;
}

} // namespace

AnswerMutator::AnswerMutator(quint16 upstreamPort, std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent)
    , _upstreamPort(upstreamPort)
    , _tls(std::move(tls)) {}

AnswerMutator::~AnswerMutator() = default;

// Matches by prefix on a path without its query. Sign-in, DNS queries, the development controls
// and the status call thus work while the rest is being spoiled.
bool AnswerMutator::spared(const QByteArray& path) {
    return path.startsWith("/api/user/auth/") || path.startsWith("/dns-query") || path.startsWith("/dev/") ||
           path.startsWith("/api/public/app/status");
}

// Seeding restarts the random sequence. An empty list lets answers through unspoiled, and the
// change also covers requests already waiting for their answer.
void AnswerMutator::setMode(quint64 seed, QList<Mutation> kinds) {
    _rng.seed(seed);
    _kinds = std::move(kinds);
    qDebug().noquote() << "devservice: answers spoiled by seed" << seed << "with" << _kinds.size() << "kinds";
}

// Returns the port really bound, which matters when 0 asks for a free one; 0 as the result means
// listening failed.
quint16 AnswerMutator::listen(const QHostAddress& address, quint16 port) {
    if (_tls) {
        auto* server = new QSslServer;
        server->setSslConfiguration(*_tls);
        // With TLS this signal comes once the handshake is done and the socket is queued, whereas
        // newConnection already fires for the bare TCP connection.
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
            while (QTcpSocket* s = server->nextPendingConnection())
                onConnection(s);
        });
        _server.reset(server);
        return server->listen(address, port) ? server->serverPort() : 0;
    }
    auto* server = new QTcpServer;
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
        while (QTcpSocket* s = server->nextPendingConnection())
            onConnection(s);
    });
    _server.reset(server);
    return server->listen(address, port) ? server->serverPort() : 0;
}

void AnswerMutator::onConnection(QTcpSocket* client) {
    auto* c = new Connection;
    c->client = client;
    // The server is the socket's first parent; without this, a second listen() would delete open
    // connections along with the old server.
    client->setParent(this);
    // As a child of the client socket, the upstream one is deleted with it.
    auto* upstream = new QTcpSocket(client);
    c->upstream = upstream;
    upstream->connectToHost(QHostAddress::LocalHost, _upstreamPort);
    connect(client, &QTcpSocket::readyRead, this, [this, c] {
        c->fromClient += c->client->readAll();
        pump(c);
    });
    connect(upstream, &QTcpSocket::readyRead, this, [this, c] {
        c->fromUpstream += c->upstream->readAll();
        const auto whole = wholeMessage(c->fromUpstream);
        // An incomplete answer stays in the buffer for the next readyRead; bytes that come with no
        // request waiting are not taken as an answer.
        if (!whole || !c->busy)
            return;
        // Copied out and removed before answer() runs, since that may send at once and start the
        // next request through pump().
        const QByteArray message = c->fromUpstream.left(whole->first);
        c->fromUpstream.remove(0, whole->first);
        answer(c, c->waitingPath, parseAnswer(message, whole->second));
    });
    // deleteLater() because the socket is still emitting this signal. Its deletion then takes the
    // upstream socket along and frees the Connection through destroyed.
    connect(client, &QTcpSocket::disconnected, this, [c] {
        if (c->client)
            c->client->deleteLater();
    });
    connect(client, &QObject::destroyed, this, [c] { delete c; });
}

// Called when client bytes arrive and again after an answer is sent, so requests sent ahead wait
// in fromClient for their turn.
void AnswerMutator::pump(Connection* c) {
    if (c->busy || !c->client || !c->upstream)
        return;
    const auto whole = wholeMessage(c->fromClient);
    if (!whole)
        return;
    const QByteArray request = c->fromClient.left(whole->first);
    c->fromClient.remove(0, whole->first);
    const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
    // "GET /api/a?x=1 HTTP/1.1" leaves "/api/a" for spared() and the log; the request itself goes
    // on with its query.
    c->waitingPath = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    c->busy = true;
    // The service may have closed the connection between requests. Bytes left from the old one
    // would otherwise stand in front of the new answer.
    if (c->upstream->state() == QAbstractSocket::UnconnectedState) {
        c->fromUpstream.clear();
        c->upstream->connectToHost(QHostAddress::LocalHost, _upstreamPort);
    }
    c->upstream->write(request); // kept until the connection is up
}

// `path` refers to waitingPath, which pump() overwrites when sending starts the next request, so
// it must be read before that.
void AnswerMutator::answer(Connection* c, const QByteArray& path, RawAnswer raw) {
    // A spared answer draws no random number and so does not shift what the seed picks for later
    // ones.
    if (!_kinds.isEmpty() && !spared(path)) {
        const Mutation kind = _kinds.at(_rng.bounded(int(_kinds.size())));
        qDebug().noquote() << "devservice: spoiled" << path << "as" << mutationName(kind);
        raw = mutate(std::move(raw), kind, _rng);
    }
    auto send = [this, c, raw] {
        if (!c->client)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(raw.status) + " Status\r\n";
        for (const auto& [name, value] : raw.headers)
            out += name + ": " + value + "\r\n";
        // Counts the full body even when only part of it is sent, which is how the client can tell
        // that the answer was cut.
        out += "Content-Length: " + QByteArray::number(raw.body.size()) + "\r\n\r\n";
        // Tests whether a limit is set, so 0 for an empty body still closes the connection. busy
        // stays true, and no further request is forwarded on it.
        if (raw.sendOnly) {
            c->client->write(out + raw.body.left(*raw.sendOnly));
            c->client->disconnectFromHost();
            return;
        }
        c->client->write(out + raw.body);
        // Must come before pump(), which returns at once while busy is set.
        c->busy = false;
        pump(c);
    };
    // The client socket is the timer's context: if it is deleted during the wait, send does not
    // run and does not touch the freed Connection.
    if (raw.delayMs > 0)
        QTimer::singleShot(raw.delayMs, c->client, send);
    else
        send();
}

} // namespace quelbor::dev
