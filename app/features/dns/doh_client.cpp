#include "app/features/dns/doh_client.h"

#include "app/features/dns/http1_response.h"
#include "app/net/network_changes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace quelbor {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Past this many streams of one connection a second connection opens, even
// when the server allows more.
constexpr int maxStreamsPerConnection = 256;
// A query refused (REFUSED_STREAM, GOAWAY) goes out again at most this often.
constexpr int maxResends = 3;

// A later turn of the loop of the thread the client runs on (the client may be
// gone by then, so not through the client's own objects).
void deliver(DohClient::Done done, DohReply reply) {
    QTimer::singleShot(
        0, [done = std::move(done), reply = std::move(reply)]() mutable { done(std::move(reply)); });
}

DohReply failure(DohReply::Kind kind, QString error = {}) {
    DohReply r;
    r.kind = kind;
    r.error = std::move(error);
    return r;
}

QString secondsText(milliseconds d) {
    if (d.count() % 1000 == 0)
        return QString::number(d.count() / 1000) + QLatin1Char('s');
    return QString::number(d.count()) + QStringLiteral("ms");
}

// One query. It may live in several places at once: the queue, a connection
// that carries it, and a second connection after a hedge; `copies` counts
// them. The first answer ends it; a failure ends it only once no copy is left.
struct Request {
    QByteArray message;
    DohClient::Done done;
    Clock::time_point posted;
    int copies = 0;
    int resends = 0;
    bool retried = false; // sent again after a kept-alive HTTP/1.1 connection closed under it
    bool hedged = false;
    bool finished = false;
    std::optional<DohReply> lastFailure;
};
using RequestPtr = std::shared_ptr<Request>;

struct Queued {
    RequestPtr request;
    Clock::time_point deadline;
    // Only a connection made at or after this takes it (a hedge's fresh connection).
    Clock::time_point notBefore;
};

// One request on one connection.
struct Exchange {
    RequestPtr request;
    Clock::time_point sentAt;
    Clock::time_point waitEnds;                           // head wait, then body wait
    Clock::time_point hedgeAt = Clock::time_point::max(); // max: not hedged from here
    bool headSeen = false;
    int status = 0;
    QByteArray body;
    qsizetype bodySent = 0; // HTTP/2: bytes of the message handed to the session
    int32_t stream = 0;
};

// What an exchange of a connection came to.
struct Outcome {
    RequestPtr request;
    DohReply reply;
    bool resend = false; // the server refused it unseen: it goes out again
};

class HttpsDohClient;

class Connection : public QObject {
public:
    enum class State { connecting, ready, closed };
    enum class Protocol { unknown, http1, http2 };

    Connection(HttpsDohClient& owner, const DohEndpoint& ep, const QSslConfiguration& ssl);
    ~Connection() override;

    void open();
    // Requests it takes now.
    int capacity() const;
    void assign(RequestPtr request);
    // Drops the connection without telling anyone (the owner already knows).
    void shut();
    // The requests of every exchange, which end here (the client goes).
    std::vector<RequestPtr> takeRequests();

    bool connecting() const { return state == State::connecting; }
    bool ready() const { return state == State::ready; }
    bool quiet() const { return state == State::ready && _exchanges.empty(); }
    qsizetype running() const { return qsizetype(_exchanges.size()); }

    State state = State::connecting;
    Protocol protocol = Protocol::unknown;
    const Clock::time_point created = Clock::now();
    Clock::time_point readyAt = Clock::time_point::max();
    // Heard nothing since a query's hedge time: takes no new query, closes
    // when its waits end, unless the server speaks again.
    bool silent = false;
    // GOAWAY or a protocol failure: takes no new query.
    bool draining = false;

private:
    void onEncrypted();
    void becomeReady();
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);
    void onTimer();
    void schedule(Clock::time_point at);
    milliseconds hedgeDelay() const;
    QString where() const;
    void readInto(QByteArray& buffer);
    void writeNow(const QByteArray& bytes);
    // Hands the outcomes over: what goes out again first, then the client's
    // bookkeeping of this connection, then each `done`. The last thing a
    // handler does: a `done` may close or destroy the client.
    void settle(std::vector<Outcome> outcomes);
    void hedgeAll();

    // HTTP/1.1
    void readHttp1();
    void finishHttp1();
    void breakHttp1(const QString& text);
    void closedUnderHttp1(const QString& why);

    // HTTP/2
    bool startHttp2();
    void readHttp2();
    void flushHttp2();
    void failHttp2(const QString& text);
    Exchange* exchangeOf(int32_t stream) const;
    void detach(Exchange* e, DohReply reply, bool resend);
    static int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self);
    static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t nameLength,
                        const uint8_t* value, size_t valueLength, uint8_t flags, void* self);
    static int onData(nghttp2_session*, uint8_t flags, int32_t stream, const uint8_t* data, size_t length,
                      void* self);
    static int onStreamClose(nghttp2_session*, int32_t stream, uint32_t errorCode, void* self);
    static ssize_t readBody(nghttp2_session*, int32_t stream, uint8_t* buf, size_t length, uint32_t* flags,
                            nghttp2_data_source* source, void* self);

    HttpsDohClient& _owner;
    const DohEndpoint& _ep;
    QSslSocket* _socket;
    QTimer _timer;
    Clock::time_point _timerEnds; // while active
    Clock::time_point _connectEnds;
    Clock::time_point _idleEnds = Clock::time_point::max();
    Clock::time_point _lastHeard;  // bytes from the server
    Clock::time_point _lastActive; // a request sent or an answer heard
    Clock::time_point _pingSent = Clock::time_point::max();
    milliseconds _rtt{0};
    QStringList _sslErrors;
    bool _alpnNone = false; // TLS, but no protocol agreed
    std::vector<std::unique_ptr<Exchange>> _exchanges;
    QByteArray _in;
    QByteArray _out;

    // HTTP/1.1
    http1::ResponseParser _parser;
    bool _reused = false; // an exchange ended on it before
    bool _responseStarted = false;

    // HTTP/2
    nghttp2_session* _session = nullptr;
    bool _settingsSeen = false;
    std::vector<Outcome> _outcomes; // gathered inside the session's callbacks
    QByteArray _authority;
};

class HttpsDohClient : public DohClient {
public:
    explicit HttpsDohClient(DohEndpoint ep)
        : _ep(std::move(ep)) {
        _ssl = QSslConfiguration::defaultConfiguration();
        if (!_ep.extraCaCertificates.isEmpty())
            _ssl.addCaCertificates(_ep.extraCaCertificates);
        _ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        _ssl.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QByteArrayLiteral("http/1.1")});

        _authority = _ep.host.contains(QLatin1Char(':')) ? "[" + _ep.host.toUtf8() + "]" : _ep.host.toUtf8();
        if (_ep.port != (_ep.tls ? 443 : 80))
            _authority += ':' + QByteArray::number(_ep.port);
        _path = _ep.target.isEmpty() ? QByteArray("/") : _ep.target;
        _headPrefix = "POST " + _path + " HTTP/1.1\r\nHost: " + _authority +
                      "\r\nContent-Type: application/dns-message\r\nAccept: application/dns-message\r\n"
                      "Content-Length: ";
        _queueTimer.setSingleShot(true);
        QObject::connect(&_queueTimer, &QTimer::timeout, &_context, [this] { expireQueued(); });
        _networkChanges = NetworkChanges::subscribe(&_context, [this] { dropQuiet(); });
    }

    ~HttpsDohClient() override {
        _networkChanges.reset();
        *_alive = false;
        abortAll();
    }

    void post(QByteArray message, Done done) override {
        if (_closed) {
            deliver(std::move(done), failure(DohReply::Kind::aborted, QStringLiteral("client closed")));
            return;
        }
        auto r = std::make_shared<Request>();
        r->message = std::move(message);
        r->done = std::move(done);
        r->posted = Clock::now();
        r->copies = 1;
        if (_queue.empty()) {
            // A connection with room takes it at once: no query waits in the
            // queue (nor starts its timer) while a connection could carry it.
            for (Connection* c : _connections) {
                if (c->capacity() > 0) {
                    ++_posting;
                    c->assign(std::move(r));
                    --_posting;
                    return;
                }
            }
        }
        ++_posting;
        enqueue(std::move(r), false, Clock::time_point::min());
        pump();
        --_posting;
    }

    void close(bool abortRunning) override {
        _closed = true;
        if (abortRunning)
            abortAll();
        else
            pump();
    }

    bool idle() const override {
        if (!_queue.empty())
            return false;
        for (const Connection* c : _connections)
            if (c->running() > 0)
                return false;
        return true;
    }

    // ---- called by connections

    const DohEndpoint& endpoint() const { return _ep; }
    const QByteArray& authority() const { return _authority; }
    const QByteArray& path() const { return _path; }
    std::weak_ptr<bool> life() const { return _alive; }

    // Into the connection's own buffer, which keeps its room from one
    // exchange to the next.
    void http1Request(const QByteArray& message, QByteArray& out) const {
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, message.size());
        out.resize(0);
        out.reserve(_headPrefix.size() + (end - digits) + 4 + message.size());
        out.append(_headPrefix).append(digits, end - digits).append("\r\n\r\n", 4).append(message);
    }

    void connectionReady(Connection* c) {
        _http2Likely = c->protocol == Connection::Protocol::http2;
        pump();
    }

    void connectionFailed(Connection* c, const QString& text) {
        const Clock::time_point created = c->created;
        drop(c);
        bool othersMayTakeThem = false;
        for (const Connection* o : _connections)
            othersMayTakeThem = othersMayTakeThem || (o->capacity() > 0 || o->connecting());
        // With no other connection to take them, every query this one was
        // meant for fails now (the forwarder may step over to another
        // address); else the first one does, as each connection fails.
        for (auto it = _queue.begin(); it != _queue.end();) {
            if (it->request->finished) {
                --it->request->copies;
                it = _queue.erase(it);
                continue;
            }
            if (it->notBefore > created) {
                ++it;
                continue;
            }
            RequestPtr r = std::move(it->request);
            it = _queue.erase(it);
            finishCopy(std::move(r), failure(DohReply::Kind::failed, text), false);
            if (othersMayTakeThem)
                break;
        }
        schedulePump();
    }

    // A connection's exchanges ended or it has room again: queued requests go
    // out on it at once, not after a turn of the event loop (under load that
    // turn is long); a closed one is dropped.
    void connectionChanged(Connection* c) {
        if (c->state == Connection::State::closed) {
            drop(c);
            schedulePump();
            return;
        }
        if (_closed) {
            schedulePump(); // closes the connections that fell idle
            return;
        }
        while (c->capacity() > 0) {
            RequestPtr r = takeFor(*c);
            if (!r)
                break;
            c->assign(std::move(r));
        }
        if (c->silent && c->running() == 0) {
            drop(c);
            schedulePump();
        }
        // (Kept, with nothing queued: the connection waits for the next
        // post(), which takes it at once; no pump, no wake-up of the loop.)
    }

    // An outcome of one copy of `r`. The first answer is delivered; a failure
    // only once no copy is left. Straight from the socket's event, not a
    // queued call later: the answer leaves a loop turn sooner; `done` may
    // close or destroy this client, so callers do this last.
    void finishCopy(RequestPtr r, DohReply reply, bool mayRunDone) {
        --r->copies;
        if (r->finished)
            return;
        const bool answer =
            reply.kind == DohReply::Kind::answered || reply.kind == DohReply::Kind::httpStatus;
        if (!answer && r->copies > 0) {
            r->lastFailure = std::move(reply);
            return;
        }
        r->finished = true;
        Done done = std::move(r->done);
        r.reset();
        if (_posting > 0 || !mayRunDone) {
            // A write that failed inside post() ends its exchange there;
            // `done` never runs inside post().
            deliver(std::move(done), std::move(reply));
            return;
        }
        done(std::move(reply));
    }

    // Refused unseen (REFUSED_STREAM, GOAWAY) or lost with a kept-alive
    // connection that the server had already closed: the server never
    // processed it, so it goes out again, first in line.
    void resend(RequestPtr r) {
        if (r->finished) {
            --r->copies;
            return;
        }
        enqueue(std::move(r), true, Clock::time_point::min());
        schedulePump();
    }

    // A copy of `r` for a connection made from now on.
    void hedge(const RequestPtr& r) {
        if (r->finished || r->hedged)
            return;
        r->hedged = true;
        ++r->copies;
        enqueue(r, true, Clock::now());
        schedulePump();
    }

private:
    void enqueue(RequestPtr r, bool first, Clock::time_point notBefore) {
        Queued q{std::move(r), Clock::now() + _ep.connectionWait, notBefore};
        if (first)
            _queue.push_front(std::move(q));
        else
            _queue.push_back(std::move(q));
        if (!_queueTimer.isActive())
            _queueTimer.start(_ep.connectionWait);
    }

    // The first queued request that `c` may carry; requests that an answer
    // ended meanwhile leave the queue on the way.
    RequestPtr takeFor(const Connection& c) {
        for (auto it = _queue.begin(); it != _queue.end();) {
            if (it->request->finished) {
                --it->request->copies;
                it = _queue.erase(it);
                continue;
            }
            if (it->notBefore <= c.created) {
                RequestPtr r = std::move(it->request);
                _queue.erase(it);
                return r;
            }
            ++it;
        }
        return nullptr;
    }

    void pump() {
        _pumpScheduled = false;
        for (Connection* c : std::vector<Connection*>(_connections)) {
            while (c->capacity() > 0) {
                RequestPtr r = takeFor(*c);
                if (!r)
                    break;
                c->assign(std::move(r));
            }
        }
        std::erase_if(_queue, [](Queued& q) {
            if (!q.request->finished)
                return false;
            --q.request->copies;
            return true;
        });
        if (_queue.empty()) {
            _queueTimer.stop();
            if (_closed)
                for (Connection* c : std::vector<Connection*>(_connections))
                    if (c->running() == 0)
                        drop(c);
            return;
        }
        // What the connections being made will take; the rest needs new
        // connections. Over HTTP/2 one carries many, so until a handshake
        // has said otherwise one connection is made at a time.
        const int guess = _http2Likely ? 100 : 1;
        std::vector<std::pair<Clock::time_point, int>> room;
        int live = 0;
        for (const Connection* c : _connections) {
            live += !c->silent;
            if (c->connecting())
                room.emplace_back(c->created, guess);
        }
        int unplaced = 0;
        for (const Queued& q : _queue) {
            auto it = std::find_if(room.begin(), room.end(),
                                   [&](const auto& s) { return s.second > 0 && s.first >= q.notBefore; });
            if (it != room.end())
                --it->second;
            else
                ++unplaced;
        }
        // Silent connections do not count against the limit (they end with
        // their waits), but all together stay bounded.
        while (unplaced > 0 && live < _ep.maxConnections &&
               qsizetype(_connections.size()) < 2 * qsizetype(_ep.maxConnections)) {
            auto* c = new Connection(*this, _ep, _ssl);
            _connections.push_back(c);
            ++live;
            unplaced -= guess;
            c->open();
        }
    }

    void schedulePump() {
        if (_pumpScheduled)
            return;
        _pumpScheduled = true;
        QMetaObject::invokeMethod(
            &_context, [this] { pump(); }, Qt::QueuedConnection);
    }

    void drop(Connection* c) {
        auto it = std::find(_connections.begin(), _connections.end(), c);
        if (it == _connections.end())
            return;
        _connections.erase(it);
        c->shut();
        c->deleteLater();
    }

    // The network under us changed: connections with nothing to do may
    // lead nowhere now; the next query opens a fresh one.
    void dropQuiet() {
        for (Connection* c : std::vector<Connection*>(_connections))
            if (c->quiet())
                drop(c);
    }

    void expireQueued() {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (auto it = _queue.begin(); it != _queue.end();) {
            if (it->request->finished) {
                --it->request->copies;
                it = _queue.erase(it);
            } else if (it->deadline <= now) {
                RequestPtr r = std::move(it->request);
                it = _queue.erase(it);
                DohReply why = r->lastFailure && r->copies == 1
                                   ? *r->lastFailure
                                   : failure(DohReply::Kind::timedOut,
                                             QStringLiteral("no connection to the resolver became free"));
                finishCopy(std::move(r), std::move(why), false);
            } else {
                next = std::min(next, it->deadline);
                ++it;
            }
        }
        if (!_queue.empty())
            _queueTimer.start(std::chrono::ceil<milliseconds>(next - now));
    }

    void abortAll() {
        _queueTimer.stop();
        std::vector<RequestPtr> all;
        for (Queued& q : _queue)
            all.push_back(std::move(q.request));
        _queue.clear();
        for (Connection* c : std::vector<Connection*>(_connections)) {
            for (RequestPtr& r : c->takeRequests())
                all.push_back(std::move(r));
            drop(c);
        }
        for (RequestPtr& r : all) {
            if (r->finished)
                continue;
            r->finished = true;
            deliver(std::move(r->done), failure(DohReply::Kind::aborted, QStringLiteral("client closed")));
        }
    }

    DohEndpoint _ep;
    QSslConfiguration _ssl;
    QByteArray _authority;
    QByteArray _path;
    QByteArray _headPrefix;
    std::deque<Queued> _queue;
    std::vector<Connection*> _connections;
    QObject _context;
    QTimer _queueTimer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::shared_ptr<void> _networkChanges; // after _context: gone before it
    bool _closed = false;
    bool _pumpScheduled = false;
    bool _http2Likely = _ep.tls; // the last handshake chose HTTP/2
    int _posting = 0;            // inside post()
};

Connection::Connection(HttpsDohClient& owner, const DohEndpoint& ep, const QSslConfiguration& ssl)
    : _owner(owner)
    , _ep(ep)
    , _socket(new QSslSocket(this)) {
    if (_ep.tls)
        _socket->setSslConfiguration(ssl);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { onTimer(); });
    connect(_socket, &QSslSocket::encrypted, this, [this] { onEncrypted(); });
    connect(_socket, &QAbstractSocket::connected, this, [this] {
        // One round trip: the measure of this connection's hedge delay.
        _rtt = std::chrono::duration_cast<milliseconds>(Clock::now() - created);
        _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!_ep.tls) {
            protocol = Protocol::http1;
            becomeReady();
        }
    });
    connect(_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            _sslErrors << e.errorString();
    });
    connect(_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onError(e); });
    connect(_socket, &QIODevice::readyRead, this, [this] { onReadyRead(); });
}

Connection::~Connection() {
    if (_session)
        nghttp2_session_del(_session);
}

QString Connection::where() const {
    const QString port = QString::number(_ep.port);
    if (_ep.address.isNull())
        return _ep.host + QLatin1Char(':') + port;
    const QString a = _ep.address.protocol() == QAbstractSocket::IPv6Protocol
                          ? QLatin1Char('[') + _ep.address.toString() + QLatin1Char(']')
                          : _ep.address.toString();
    return _ep.host + QStringLiteral(" (") + a + QLatin1Char(':') + port + QLatin1Char(')');
}

// The timer is restarted only when the new moment comes before it would fire;
// firing early, it looks at what is due then. So a busy connection does not
// restart a timer for every exchange.
void Connection::schedule(Clock::time_point at) {
    if (at == Clock::time_point::max())
        return;
    if (_timer.isActive() && _timerEnds <= at)
        return;
    const auto now = Clock::now();
    const auto length = at <= now ? milliseconds(0) : std::chrono::ceil<milliseconds>(at - now);
    _timer.start(length);
    _timerEnds = now + length;
}

milliseconds Connection::hedgeDelay() const {
    return std::max(_ep.hedgeFloor, 4 * _rtt);
}

void Connection::open() {
    state = State::connecting;
    _connectEnds = created + _ep.connectTimeout;
    schedule(_connectEnds);
    const QString target = _ep.address.isNull() ? _ep.host : _ep.address.toString();
    if (_ep.tls) {
        if (!QSslSocket::supportsSsl()) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (state == State::connecting)
                        _owner.connectionFailed(this, QStringLiteral("TLS is not available on this system"));
                },
                Qt::QueuedConnection);
            return;
        }
        _socket->connectToHostEncrypted(target, _ep.port, _ep.host);
    } else {
        _socket->connectToHost(target, _ep.port);
    }
}

void Connection::onEncrypted() {
    if (state != State::connecting)
        return;
    const QSslConfiguration cfg = _socket->sslConfiguration();
    const QByteArray chosen = cfg.nextNegotiatedProtocol();
    if (cfg.nextProtocolNegotiationStatus() != QSslConfiguration::NextProtocolNegotiationNegotiated ||
        chosen.isEmpty()) {
        // No protocol agreed: HTTP/1.1, the protocol of a server without ALPN.
        _alpnNone = true;
        protocol = Protocol::http1;
        becomeReady();
        return;
    }
    if (chosen == QByteArrayLiteral("http/1.1")) {
        protocol = Protocol::http1;
        becomeReady();
        return;
    }
    if (chosen != QSslConfiguration::ALPNProtocolHTTP2) {
        _owner.connectionFailed(this, QStringLiteral("resolver at ") + where() +
                                          QStringLiteral(" speaks neither HTTP/2 nor HTTP/1.1 (it chose \"") +
                                          QString::fromLatin1(chosen.left(64)) + QStringLiteral("\")"));
        return;
    }
    protocol = Protocol::http2;
    if (!startHttp2())
        return;
    // Ready once the server's SETTINGS are in: only then is its stream limit
    // known. They usually come with the end of the handshake.
    if (_socket->bytesAvailable() > 0)
        onReadyRead();
}

void Connection::becomeReady() {
    if (state != State::connecting)
        return;
    state = State::ready;
    readyAt = Clock::now();
    _lastHeard = _lastActive = readyAt;
    _idleEnds = readyAt + _ep.idleTimeout;
    schedule(_idleEnds);
    _owner.connectionReady(this);
}

int Connection::capacity() const {
    if (state != State::ready || silent || draining)
        return 0;
    if (protocol == Protocol::http1)
        return _exchanges.empty() ? 1 : 0;
    const uint32_t allowed = std::min<uint32_t>(
        nghttp2_session_get_remote_settings(_session, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS),
        maxStreamsPerConnection);
    return std::max(0, int(allowed) - int(_exchanges.size()));
}

void Connection::assign(RequestPtr r) {
    auto e = std::make_unique<Exchange>();
    const Clock::time_point now = Clock::now();
    e->sentAt = now;
    e->waitEnds = now + _ep.headWait;
    // A connection that was open before the query came may have died unseen.
    if (!r->hedged && readyAt <= r->posted)
        e->hedgeAt = now + hedgeDelay();
    e->request = std::move(r);
    Exchange* x = e.get();
    _exchanges.push_back(std::move(e));
    const bool longIdle = now - _lastActive > _ep.pingAfterIdle;
    _lastActive = now;
    _idleEnds = Clock::time_point::max();
    schedule(std::min(x->waitEnds, x->hedgeAt));

    if (protocol == Protocol::http1) {
        _parser.reset();
        _in.resize(0); // keeps its room
        _responseStarted = false;
        _owner.http1Request(x->request->message, _out);
        writeNow(_out);
        return;
    }

    char length[24];
    const auto [end, ec] = std::to_chars(length, length + sizeof length, x->request->message.size());
    const auto header = [](const char* name, const char* value, size_t valueLength) {
        return nghttp2_nv{(uint8_t*)name, (uint8_t*)value, strlen(name), valueLength, NGHTTP2_NV_FLAG_NONE};
    };
    const QByteArray& authority = _owner.authority();
    const QByteArray& path = _owner.path();
    const nghttp2_nv headers[] = {
        header(":method", "POST", 4),
        header(":scheme", "https", 5),
        header(":authority", authority.constData(), size_t(authority.size())),
        header(":path", path.constData(), size_t(path.size())),
        header("content-type", "application/dns-message", 23),
        header("accept", "application/dns-message", 23),
        header("content-length", length, size_t(end - length)),
    };
    nghttp2_data_provider body;
    body.source.ptr = x;
    body.read_callback = &Connection::readBody;
    const int32_t stream = nghttp2_submit_request(_session, nullptr, headers, std::size(headers), &body, x);
    if (stream < 0) {
        // Stream ids used up, or the session is going away: elsewhere.
        draining = true;
        RequestPtr again = std::move(x->request);
        _exchanges.pop_back();
        _owner.resend(std::move(again));
        return;
    }
    x->stream = stream;
    if (longIdle && _reused && _pingSent == Clock::time_point::max()) {
        // Long quiet: a PING goes with the query; its answer measures the
        // round trip and shows the connection alive.
        if (nghttp2_submit_ping(_session, NGHTTP2_FLAG_NONE, nullptr) == 0)
            _pingSent = now;
    }
    // HEADERS and DATA (and the PING) in one write.
    flushHttp2();
}

// Out now rather than on the next turns of the event loop (one to encrypt,
// one to send).
void Connection::writeNow(const QByteArray& bytes) {
    _socket->write(bytes);
    _socket->flush();
    // The TLS socket also posts itself a flush with a write: one event, and a
    // wake-up write to the loop with its read back, for every request. The
    // flush above did that work, so the event is dropped; Qt posts one only
    // while none is pending, so after that later writes post none. Nothing
    // depends on it: every write here is flushed at once, and a read flush
    // dropped with it is redone when the answer's bytes arrive.
    if (_ep.tls)
        QCoreApplication::removePostedEvents(_socket, QEvent::MetaCall);
}

void Connection::shut() {
    state = State::closed;
    _timer.stop();
    _socket->disconnect(this);
    disconnect(&_timer, nullptr, this, nullptr);
    _socket->abort();
}

std::vector<RequestPtr> Connection::takeRequests() {
    std::vector<RequestPtr> all;
    for (auto& e : _exchanges)
        all.push_back(std::move(e->request));
    _exchanges.clear();
    return all;
}

// Straight after what the buffer holds: no array of its own for each read.
void Connection::readInto(QByteArray& buffer) {
    const qint64 available = _socket->bytesAvailable();
    if (available <= 0)
        return;
    const qsizetype at = buffer.size();
    buffer.resize(at + qsizetype(available));
    const qint64 got = _socket->read(buffer.data() + at, available);
    buffer.resize(at + qsizetype(std::max<qint64>(got, 0)));
}

void Connection::settle(std::vector<Outcome> outcomes) {
    // Refused ones first, so that this connection, or the next, takes them
    // along with the queue.
    for (Outcome& o : outcomes)
        if (o.resend)
            _owner.resend(std::move(o.request));
    std::erase_if(outcomes, [](const Outcome& o) { return o.resend; });
    HttpsDohClient& owner = _owner;
    const std::weak_ptr<bool> life = owner.life();
    owner.connectionChanged(this); // may drop `this` (deleted later)
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const auto alive = life.lock();
        if (!alive || !*alive) {
            // The client went with an earlier `done`: the rest still get
            // theirs, exactly once.
            for (size_t j = i; j < outcomes.size(); ++j)
                if (!outcomes[j].request->finished) {
                    outcomes[j].request->finished = true;
                    deliver(std::move(outcomes[j].request->done), std::move(outcomes[j].reply));
                }
            return;
        }
        owner.finishCopy(std::move(outcomes[i].request), std::move(outcomes[i].reply), true);
    }
}

void Connection::onReadyRead() {
    if (state == State::closed)
        return;
    if (protocol == Protocol::http2) {
        readHttp2();
        return;
    }
    if (_exchanges.empty()) {
        // Nothing was asked: a server that talks out of turn is not reused.
        // (TLS session tickets wake us without bytes for us; they are fine.)
        if (!_socket->readAll().isEmpty()) {
            state = State::closed;
            _owner.connectionChanged(this);
        }
        return;
    }
    readHttp1();
}

void Connection::hedgeAll() {
    silent = true;
    for (auto& e : _exchanges)
        if (!e->headSeen)
            _owner.hedge(e->request);
    // Alive but slow (a long lookup)? Its answer to a PING ends the silence
    // within a round trip, and it takes queries again.
    if (_session && _pingSent == Clock::time_point::max() &&
        nghttp2_submit_ping(_session, NGHTTP2_FLAG_NONE, nullptr) == 0) {
        _pingSent = Clock::now();
        flushHttp2();
    }
}

void Connection::onTimer() {
    const Clock::time_point now = Clock::now();
    if (state == State::connecting) {
        if (now >= _connectEnds) {
            _owner.connectionFailed(this, QStringLiteral("connection to ") + where() +
                                              QStringLiteral(" timed out after ") +
                                              secondsText(_ep.connectTimeout));
            return;
        }
        schedule(_connectEnds);
        return;
    }
    if (state != State::ready)
        return;
    std::vector<Outcome> outcomes;
    bool hedgeNow = false;
    for (auto it = _exchanges.begin(); it != _exchanges.end();) {
        Exchange& e = **it;
        if (now >= e.waitEnds) {
            if (_session) {
                nghttp2_submit_rst_stream(_session, NGHTTP2_FLAG_NONE, e.stream, NGHTTP2_CANCEL);
                nghttp2_session_set_stream_user_data(_session, e.stream, nullptr);
            }
            outcomes.push_back(Outcome{std::move(e.request),
                                       failure(DohReply::Kind::timedOut, QStringLiteral("no answer in time")),
                                       false});
            it = _exchanges.erase(it);
            continue;
        }
        if (now >= e.hedgeAt) {
            e.hedgeAt = Clock::time_point::max();
            // The server spoke since it was sent: alive, only slow.
            if (_lastHeard <= e.sentAt && !e.request->finished)
                hedgeNow = true;
        }
        ++it;
    }
    if (hedgeNow)
        hedgeAll();
    if (!outcomes.empty()) {
        if (protocol == Protocol::http1) {
            // The answer may still come: the stream has lost its place.
            state = State::closed;
        } else {
            flushHttp2();
            // Waits ran out with nothing heard: nothing new goes on it.
            if (_lastHeard <= now - _ep.headWait)
                silent = true;
        }
    }
    if (state == State::ready && _exchanges.empty()) {
        if (_idleEnds == Clock::time_point::max())
            _idleEnds = now + _ep.idleTimeout;
        if (now >= _idleEnds || silent || draining)
            state = State::closed;
    }
    if (state == State::ready) {
        auto next = _idleEnds;
        for (const auto& e : _exchanges)
            next = std::min({next, e->waitEnds, e->hedgeAt});
        _timer.stop();
        schedule(next);
    }
    settle(std::move(outcomes));
}

void Connection::onError(QAbstractSocket::SocketError error) {
    if (state == State::closed)
        return;
    if (state == State::connecting) {
        QString text;
        if (error == QAbstractSocket::SslHandshakeFailedError || !_sslErrors.isEmpty()) {
            const QString why =
                _sslErrors.isEmpty() ? _socket->errorString() : _sslErrors.join(QStringLiteral("; "));
            text = QStringLiteral("TLS handshake with ") + where() + QStringLiteral(" failed: ") + why;
            if (why.contains(QLatin1String("no application protocol"), Qt::CaseInsensitive))
                text += QStringLiteral(" (the resolver speaks neither HTTP/2 nor HTTP/1.1)");
        } else {
            text = QStringLiteral("connection to ") + where() + QStringLiteral(" failed: ") +
                   _socket->errorString();
        }
        _owner.connectionFailed(this, text);
        return;
    }
    if (protocol == Protocol::http1) {
        if (_exchanges.empty()) {
            state = State::closed;
            _owner.connectionChanged(this);
            return;
        }
        if (error == QAbstractSocket::RemoteHostClosedError) {
            readInto(_in);
            if (_parser.feed(_in) == http1::ResponseParser::Result::complete ||
                _parser.finishAtClose() == http1::ResponseParser::Result::complete) {
                _parser.keepAlive = false;
                finishHttp1();
                return;
            }
            closedUnderHttp1(
                _responseStarted
                    ? QStringLiteral("resolver closed the connection in the middle of its answer")
                    : QStringLiteral("resolver closed the connection before answering"));
            return;
        }
        closedUnderHttp1(QStringLiteral("connection to ") + where() + QStringLiteral(" broke: ") +
                         _socket->errorString());
        return;
    }
    // HTTP/2: what the server had not begun to answer on a connection that
    // carried answers before goes out again once; the rest fails.
    if (error == QAbstractSocket::RemoteHostClosedError)
        readHttp2();
    if (state == State::closed)
        return;
    state = State::closed;
    const QString text = error == QAbstractSocket::RemoteHostClosedError
                             ? QStringLiteral("resolver closed the connection before answering")
                             : QStringLiteral("connection to ") + where() + QStringLiteral(" broke: ") +
                                   _socket->errorString();
    std::vector<Outcome> outcomes;
    for (auto& e : _exchanges) {
        const bool again = !e->headSeen && _reused && !e->request->retried;
        if (again)
            e->request->retried = true;
        outcomes.push_back(Outcome{
            std::move(e->request),
            failure(DohReply::Kind::failed, e->headSeen ? QStringLiteral("resolver closed the connection in "
                                                                         "the middle of its answer")
                                                        : text),
            again});
    }
    _exchanges.clear();
    settle(std::move(outcomes));
}

// ---- HTTP/1.1

void Connection::readHttp1() {
    readInto(_in);
    if (!_in.isEmpty()) {
        _responseStarted = true;
        _lastHeard = Clock::now();
        silent = false;
    }
    Exchange& e = *_exchanges.front();
    const bool hadHead = _parser.headSeen();
    const auto result = _parser.feed(_in);
    if (result == http1::ResponseParser::Result::error) {
        breakHttp1(QStringLiteral("resolver sent a malformed HTTP response: ") + _parser.error);
        return;
    }
    if (!hadHead && _parser.headSeen()) {
        e.headSeen = true;
        e.hedgeAt = Clock::time_point::max();
        if (result == http1::ResponseParser::Result::needMore) {
            e.waitEnds = Clock::now() + _ep.bodyWait;
            schedule(e.waitEnds);
        }
    }
    if (result == http1::ResponseParser::Result::complete)
        finishHttp1();
}

void Connection::finishHttp1() {
    DohReply reply;
    reply.status = _parser.status;
    reply.kind = _parser.status == 200 ? DohReply::Kind::answered : DohReply::Kind::httpStatus;
    reply.body = std::move(_parser.body);
    // Bytes after the response mean we lost track of the stream.
    const bool keep = _parser.keepAlive && _in.isEmpty() && state == State::ready;
    RequestPtr r = std::move(_exchanges.front()->request);
    _exchanges.clear();
    _reused = true;
    const Clock::time_point now = Clock::now();
    _lastActive = now;
    if (keep) {
        _idleEnds = now + _ep.idleTimeout;
        schedule(_idleEnds);
    } else {
        state = State::closed;
    }
    std::vector<Outcome> outcomes;
    outcomes.push_back(Outcome{std::move(r), std::move(reply), false});
    settle(std::move(outcomes));
}

void Connection::breakHttp1(QString const& text) {
    state = State::closed;
    QString why = text;
    if (_alpnNone)
        why +=
            QStringLiteral(" (the server agreed no protocol in the TLS handshake; it may speak HTTP/2 only)");
    std::vector<Outcome> outcomes;
    outcomes.push_back(
        Outcome{std::move(_exchanges.front()->request), failure(DohReply::Kind::failed, why), false});
    _exchanges.clear();
    settle(std::move(outcomes));
}

// A kept-alive connection that the server had already closed: the request
// never reached it, so it goes once more on a fresh connection.
void Connection::closedUnderHttp1(const QString& why) {
    Exchange& e = *_exchanges.front();
    if (!_responseStarted && _reused && !e.request->retried) {
        state = State::closed;
        e.request->retried = true;
        std::vector<Outcome> outcomes;
        outcomes.push_back(Outcome{std::move(e.request), {}, true});
        _exchanges.clear();
        settle(std::move(outcomes));
        return;
    }
    breakHttp1(why);
}

// ---- HTTP/2

bool Connection::startHttp2() {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Connection::onFrame);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &Connection::onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Connection::onData);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Connection::onStreamClose);
    const int rc = nghttp2_session_client_new(&_session, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    if (rc != 0) {
        _session = nullptr;
        _owner.connectionFailed(this, QStringLiteral("HTTP/2 session could not start: ") +
                                          QString::fromLatin1(nghttp2_strerror(rc)));
        return false;
    }
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 0}, // the server opens none
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 1 << 20},
    };
    nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, settings, std::size(settings));
    // Room for many answers at once on the connection as a whole.
    nghttp2_session_set_local_window_size(_session, NGHTTP2_FLAG_NONE, 0, 16 << 20);
    flushHttp2();
    return true;
}

void Connection::flushHttp2() {
    _out.resize(0);
    for (;;) {
        const uint8_t* data = nullptr;
        const ssize_t n = nghttp2_session_mem_send(_session, &data);
        if (n < 0) {
            // Handled from the loop: this runs inside handlers that go on
            // using the connection.
            draining = true;
            const QString text =
                QStringLiteral("HTTP/2 failure: ") + QString::fromLatin1(nghttp2_strerror(int(n)));
            QMetaObject::invokeMethod(
                this,
                [this, text] {
                    if (state != State::closed)
                        failHttp2(text);
                },
                Qt::QueuedConnection);
            return;
        }
        if (n == 0)
            break;
        _out.append(reinterpret_cast<const char*>(data), qsizetype(n));
    }
    if (!_out.isEmpty())
        writeNow(_out);
}

void Connection::readHttp2() {
    _in.resize(0);
    readInto(_in);
    if (_in.isEmpty())
        return;
    const Clock::time_point now = Clock::now();
    _lastHeard = now;
    silent = false;
    const ssize_t n = nghttp2_session_mem_recv(_session, reinterpret_cast<const uint8_t*>(_in.constData()),
                                               size_t(_in.size()));
    if (n < 0) {
        failHttp2(QStringLiteral("resolver sent a malformed HTTP/2 stream: ") +
                  QString::fromLatin1(nghttp2_strerror(int(n))));
        return;
    }
    flushHttp2();
    if (state == State::closed)
        return;
    if (state == State::connecting) {
        if (_settingsSeen)
            becomeReady();
        return;
    }
    std::vector<Outcome> outcomes = std::move(_outcomes);
    _outcomes.clear();
    if (!outcomes.empty()) {
        _lastActive = now;
        _reused = true;
        if (_exchanges.empty()) {
            _idleEnds = now + _ep.idleTimeout;
            schedule(_idleEnds);
        }
    }
    if (draining && _exchanges.empty())
        state = State::closed;
    if (outcomes.empty() && state == State::ready)
        return;
    settle(std::move(outcomes));
}

// The session is unusable: what runs on it fails.
void Connection::failHttp2(const QString& text) {
    if (state == State::connecting) {
        _owner.connectionFailed(this, text);
        return;
    }
    state = State::closed;
    std::vector<Outcome> outcomes = std::move(_outcomes);
    _outcomes.clear();
    for (auto& e : _exchanges)
        outcomes.push_back(Outcome{std::move(e->request), failure(DohReply::Kind::failed, text), false});
    _exchanges.clear();
    settle(std::move(outcomes));
}

Exchange* Connection::exchangeOf(int32_t stream) const {
    return static_cast<Exchange*>(nghttp2_session_get_stream_user_data(_session, stream));
}

void Connection::detach(Exchange* e, DohReply reply, bool resend) {
    nghttp2_session_set_stream_user_data(_session, e->stream, nullptr);
    auto it = std::find_if(_exchanges.begin(), _exchanges.end(), [e](const auto& x) { return x.get() == e; });
    if (it == _exchanges.end())
        return;
    _outcomes.push_back(Outcome{std::move(e->request), std::move(reply), resend});
    _exchanges.erase(it);
}

int Connection::onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self) {
    auto* c = static_cast<Connection*>(self);
    switch (frame->hd.type) {
    case NGHTTP2_SETTINGS:
        if (!(frame->hd.flags & NGHTTP2_FLAG_ACK))
            c->_settingsSeen = true;
        return 0;
    case NGHTTP2_PING:
        if ((frame->hd.flags & NGHTTP2_FLAG_ACK) && c->_pingSent != Clock::time_point::max()) {
            c->_rtt = std::chrono::duration_cast<milliseconds>(Clock::now() - c->_pingSent);
            c->_pingSent = Clock::time_point::max();
        }
        return 0;
    case NGHTTP2_GOAWAY: {
        // What the server did not take goes out again elsewhere; what it took
        // it still answers here.
        c->draining = true;
        std::vector<Exchange*> refused;
        for (const auto& e : c->_exchanges)
            if (e->stream > frame->goaway.last_stream_id)
                refused.push_back(e.get());
        for (Exchange* e : refused) {
            if (e->request->resends++ < maxResends)
                c->detach(e, {}, true);
            else
                c->detach(e,
                          failure(DohReply::Kind::failed,
                                  QStringLiteral("resolver went away (GOAWAY) before answering")),
                          false);
        }
        return 0;
    }
    case NGHTTP2_HEADERS:
    case NGHTTP2_DATA:
        break;
    default:
        return 0;
    }
    Exchange* e = c->exchangeOf(frame->hd.stream_id);
    if (!e)
        return 0;
    if (frame->hd.type == NGHTTP2_HEADERS && !e->headSeen && e->status >= 200) {
        e->headSeen = true;
        e->hedgeAt = Clock::time_point::max();
        e->waitEnds = Clock::now() + c->_ep.bodyWait;
    }
    if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && e->headSeen) {
        DohReply reply;
        reply.status = e->status;
        reply.kind = e->status == 200 ? DohReply::Kind::answered : DohReply::Kind::httpStatus;
        reply.body = std::move(e->body);
        c->detach(e, std::move(reply), false);
    }
    return 0;
}

int Connection::onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t nameLength,
                         const uint8_t* value, size_t valueLength, uint8_t, void* self) {
    auto* c = static_cast<Connection*>(self);
    if (frame->hd.type != NGHTTP2_HEADERS || nameLength != 7 || std::memcmp(name, ":status", 7) != 0)
        return 0;
    Exchange* e = c->exchangeOf(frame->hd.stream_id);
    if (!e || e->headSeen)
        return 0;
    int status = 0;
    const auto [end, ec] = std::from_chars(reinterpret_cast<const char*>(value),
                                           reinterpret_cast<const char*>(value) + valueLength, status);
    e->status = ec == std::errc() ? status : 0;
    return 0;
}

int Connection::onData(nghttp2_session* session, uint8_t, int32_t stream, const uint8_t* data, size_t length,
                       void* self) {
    auto* c = static_cast<Connection*>(self);
    Exchange* e = c->exchangeOf(stream);
    if (!e)
        return 0;
    if (e->body.size() + qsizetype(length) > http1::maxBodyBytes) {
        nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, stream, NGHTTP2_CANCEL);
        c->detach(e,
                  failure(DohReply::Kind::failed,
                          QStringLiteral("resolver sent a malformed HTTP response: body too large")),
                  false);
        return 0;
    }
    e->body.append(reinterpret_cast<const char*>(data), qsizetype(length));
    return 0;
}

int Connection::onStreamClose(nghttp2_session*, int32_t stream, uint32_t errorCode, void* self) {
    auto* c = static_cast<Connection*>(self);
    Exchange* e = c->exchangeOf(stream);
    if (!e)
        return 0;
    if (errorCode == NGHTTP2_REFUSED_STREAM && e->request->resends < maxResends) {
        ++e->request->resends;
        c->detach(e, {}, true);
        return 0;
    }
    const QString text = errorCode == NGHTTP2_NO_ERROR
                             ? QStringLiteral("resolver ended the stream without an answer")
                             : QStringLiteral("resolver reset the stream: ") +
                                   QString::fromLatin1(nghttp2_http2_strerror(errorCode));
    c->detach(e, failure(DohReply::Kind::failed, text), false);
    return 0;
}

ssize_t Connection::readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                             nghttp2_data_source* source, void*) {
    auto* e = static_cast<Exchange*>(source->ptr);
    if (!e->request) {
        *flags |= NGHTTP2_DATA_FLAG_EOF;
        return 0;
    }
    const QByteArray& m = e->request->message;
    const size_t n = std::min(length, size_t(m.size() - e->bodySent));
    std::memcpy(buf, m.constData() + e->bodySent, n);
    e->bodySent += qsizetype(n);
    if (e->bodySent == m.size())
        *flags |= NGHTTP2_DATA_FLAG_EOF;
    return ssize_t(n);
}

} // namespace

std::unique_ptr<DohClient> makeHttpsDohClient(const DohEndpoint& endpoint) {
    return std::make_unique<HttpsDohClient>(endpoint);
}

} // namespace quelbor
