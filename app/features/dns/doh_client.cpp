#include "app/features/dns/doh_client.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <charconv>
#include <deque>
#include <vector>

namespace quelbor {
namespace {

using Clock = std::chrono::steady_clock;
constexpr qsizetype maxHeadBytes = 16 * 1024;
constexpr qsizetype maxBodyBytes = 1024 * 1024;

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

QString secondsText(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0)
        return QString::number(d.count() / 1000) + QLatin1Char('s');
    return QString::number(d.count()) + QStringLiteral("ms");
}

// The answer's head is read in place: views into the received bytes, no list
// of lines and no lower-cased copies, so an exchange allocates nothing for it.
QByteArrayView headTrim(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t' || v[b] == '\r'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t' || v[e - 1] == '\r'))
        --e;
    return v.sliced(b, e - b);
}

char headLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `lower` is lower case.
bool headIs(QByteArrayView v, QByteArrayView lower) {
    if (v.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < v.size(); ++i)
        if (headLower(v[i]) != lower[i])
            return false;
    return true;
}

bool headEndsWith(QByteArrayView v, QByteArrayView lower) {
    return v.size() >= lower.size() && headIs(v.last(lower.size()), lower);
}

// Decimal digits only, at most `maxDigits`; -1 otherwise.
qint64 headDecimal(QByteArrayView v, qsizetype maxDigits) {
    if (v.isEmpty() || v.size() > maxDigits)
        return -1;
    qint64 n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Hexadecimal digits only, at most `maxDigits`; -1 otherwise.
qint64 headHex(QByteArrayView v, qsizetype maxDigits) {
    if (v.isEmpty() || v.size() > maxDigits)
        return -1;
    qint64 n = 0;
    for (char c : v) {
        const char l = headLower(c);
        if (l >= '0' && l <= '9')
            n = n * 16 + (l - '0');
        else if (l >= 'a' && l <= 'f')
            n = n * 16 + (l - 'a' + 10);
        else
            return -1;
    }
    return n;
}

// Incremental reader of one HTTP/1.x response.
class ResponseParser {
public:
    enum class Result { needMore, complete, error };

    void reset() { *this = ResponseParser(); }

    Result feed(QByteArray& in) {
        for (;;) {
            switch (_phase) {
            case Phase::head: {
                const qsizetype end = in.indexOf("\r\n\r\n");
                if (end < 0)
                    return in.size() > maxHeadBytes ? fail("response head too long") : Result::needMore;
                const Result r = parseHead(QByteArrayView(in.constData(), end));
                in.remove(0, end + 4);
                if (r == Result::error)
                    return r;
                continue;
            }
            case Phase::fixedBody: {
                const qsizetype n = std::min<qsizetype>(_remaining, in.size());
                body.append(in.constData(), n);
                in.remove(0, n);
                _remaining -= n;
                if (_remaining > 0)
                    return Result::needMore;
                _phase = Phase::done;
                continue;
            }
            case Phase::chunkSize: {
                const qsizetype end = in.indexOf("\r\n");
                if (end < 0)
                    return in.size() > 1024 ? fail("chunk size line too long") : Result::needMore;
                QByteArrayView line(in.constData(), end);
                if (qsizetype semi = line.indexOf(';'); semi >= 0)
                    line.truncate(semi);
                const qint64 size = headHex(headTrim(line), 8);
                in.remove(0, end + 2);
                if (size < 0)
                    return fail("bad chunk size");
                if (size == 0) {
                    _phase = Phase::trailers;
                    continue;
                }
                if (body.size() + size > maxBodyBytes)
                    return fail("body too large");
                _remaining = size;
                _phase = Phase::chunkData;
                continue;
            }
            case Phase::chunkData: {
                const qsizetype n = std::min<qsizetype>(_remaining, in.size());
                body.append(in.constData(), n);
                in.remove(0, n);
                _remaining -= n;
                if (_remaining > 0)
                    return Result::needMore;
                _phase = Phase::chunkEnd;
                continue;
            }
            case Phase::chunkEnd:
                if (in.size() < 2)
                    return Result::needMore;
                if (in[0] != '\r' || in[1] != '\n')
                    return fail("chunk not terminated");
                in.remove(0, 2);
                _phase = Phase::chunkSize;
                continue;
            case Phase::trailers: {
                const qsizetype end = in.indexOf("\r\n");
                if (end < 0)
                    return in.size() > maxHeadBytes ? fail("trailers too long") : Result::needMore;
                in.remove(0, end + 2);
                if (end == 0)
                    _phase = Phase::done;
                continue;
            }
            case Phase::untilClose:
                body.append(in);
                in.clear();
                return body.size() > maxBodyBytes ? fail("body too large") : Result::needMore;
            case Phase::done:
                return Result::complete;
            case Phase::failed:
                return Result::error;
            }
        }
    }

    // The peer closed the connection: only a close-delimited body ends well.
    Result finishAtClose() {
        if (_phase == Phase::untilClose) {
            _phase = Phase::done;
            return Result::complete;
        }
        return _phase == Phase::done ? Result::complete : Result::error;
    }

    bool headSeen() const { return _headSeen; }

    int status = 0;
    bool keepAlive = false;
    QByteArray body;
    QString error;

private:
    enum class Phase { head, fixedBody, chunkSize, chunkData, chunkEnd, trailers, untilClose, done, failed };

    Result fail(const char* why) {
        error = QString::fromLatin1(why);
        _phase = Phase::failed;
        return Result::error;
    }

    Result parseHead(QByteArrayView head) {
        qsizetype lineEnd = head.indexOf('\n');
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArrayView statusLine = headTrim(head.first(lineEnd));
        // "HTTP/1.1 200 OK"
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
            return fail("bad status line");
        const bool http10 = statusLine[7] == '0';
        status = int(headDecimal(statusLine.sliced(9, 3), 3));
        if (status < 100 || (statusLine.size() > 12 && statusLine[12] != ' '))
            return fail("bad status line");
        if (status >= 100 && status < 200) {
            if (status == 101)
                return fail("unexpected protocol switch");
            status = 0; // interim response; the real head follows
            return Result::needMore;
        }
        _headSeen = true;
        qint64 contentLength = -1;
        bool chunked = false, close = false, keepAliveToken = false;
        for (qsizetype at = lineEnd + 1; at <= head.size();) {
            qsizetype next = head.indexOf('\n', at);
            if (next < 0)
                next = head.size();
            const QByteArrayView line = head.sliced(at, next - at);
            at = next + 1;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return fail("bad header line");
            const QByteArrayView name = headTrim(line.first(colon));
            const QByteArrayView value = headTrim(line.sliced(colon + 1));
            if (headIs(name, "content-length")) {
                const qint64 n = headDecimal(value, 10);
                if (n < 0 || (contentLength >= 0 && n != contentLength))
                    return fail("bad content-length");
                contentLength = n;
            } else if (headIs(name, "transfer-encoding")) {
                chunked = headEndsWith(value, "chunked");
                if (!chunked)
                    return fail("unsupported transfer-encoding");
            } else if (headIs(name, "connection")) {
                for (qsizetype t = 0; t <= value.size();) {
                    qsizetype comma = value.indexOf(',', t);
                    if (comma < 0)
                        comma = value.size();
                    const QByteArrayView token = headTrim(value.sliced(t, comma - t));
                    close = close || headIs(token, "close");
                    keepAliveToken = keepAliveToken || headIs(token, "keep-alive");
                    t = comma + 1;
                }
            }
        }
        keepAlive = http10 ? keepAliveToken && !close : !close;
        if (status == 204 || status == 304) {
            _phase = Phase::done;
        } else if (chunked) {
            _phase = Phase::chunkSize;
        } else if (contentLength >= 0) {
            if (contentLength > maxBodyBytes)
                return fail("body too large");
            _remaining = contentLength;
            _phase = contentLength == 0 ? Phase::done : Phase::fixedBody;
            body.reserve(contentLength); // one array for the answer, however it arrives
        } else {
            _phase = Phase::untilClose;
            keepAlive = false;
        }
        return Result::needMore;
    }

    Phase _phase = Phase::head;
    qint64 _remaining = 0;
    bool _headSeen = false;
};

struct Request {
    QByteArray message;
    DohClient::Done done;
    Clock::time_point deadline;
    bool retried = false;
};
using RequestPtr = std::shared_ptr<Request>;

class HttpsDohClient;

class Connection : public QObject {
public:
    enum class State { connecting, idle, busy, closed };

    Connection(HttpsDohClient& owner, const DohEndpoint& ep, const QSslConfiguration& ssl);
    ~Connection() override = default;

    void open();
    void assign(RequestPtr request);
    // Drops the connection without telling anyone (the owner already knows).
    void shut();

    State state = State::connecting;
    RequestPtr request;

private:
    void onReady();
    void onReadyRead();
    void readInto(QByteArray& buffer);
    void onError(QAbstractSocket::SocketError error);
    void onTimer();
    void finishResponse();
    void breakWith(const QString& text);
    QString where() const;

    HttpsDohClient& _owner;
    const DohEndpoint& _ep;
    QSslSocket* _socket;
    QTimer _timer;
    QByteArray _buffer; // received, not yet parsed
    QByteArray _out;    // the request being written
    ResponseParser _parser;
    QStringList _sslErrors;
    bool _reused = false;
    bool _responseStarted = false;
    enum class Wait { connect, head, body, idle } _wait = Wait::connect;
    Clock::time_point _waitEnds;  // when the running wait runs out
    Clock::time_point _timerEnds; // when the timer fires (while active)

    // The wait that runs now and its length. The timer is restarted only when
    // the new wait ends before the timer would fire; firing early, it looks at
    // the wait then running. So a busy connection does not restart a timer
    // for every exchange (head wait, then idle wait, then head wait again).
    void arm(Wait wait, std::chrono::milliseconds length);
};

class HttpsDohClient : public DohClient {
public:
    explicit HttpsDohClient(DohEndpoint ep)
        : _ep(std::move(ep)) {
        _ssl = QSslConfiguration::defaultConfiguration();
        if (!_ep.extraCaCertificates.isEmpty())
            _ssl.addCaCertificates(_ep.extraCaCertificates);
        _ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        _ssl.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});

        QByteArray hostHeader =
            _ep.host.contains(QLatin1Char(':')) ? "[" + _ep.host.toUtf8() + "]" : _ep.host.toUtf8();
        if (_ep.port != (_ep.tls ? 443 : 80))
            hostHeader += ':' + QByteArray::number(_ep.port);
        _headPrefix = "POST " + (_ep.target.isEmpty() ? QByteArray("/") : _ep.target) +
                      " HTTP/1.1\r\nHost: " + hostHeader +
                      "\r\nContent-Type: application/dns-message\r\nAccept: application/dns-message\r\n"
                      "Content-Length: ";
        _queueTimer.setSingleShot(true);
        QObject::connect(&_queueTimer, &QTimer::timeout, &_context, [this] { expireQueued(); });
    }

    ~HttpsDohClient() override { abortAll(); }

    void post(QByteArray message, Done done) override {
        if (_closed) {
            deliver(std::move(done), failure(DohReply::Kind::aborted, QStringLiteral("client closed")));
            return;
        }
        auto r = std::make_shared<Request>();
        r->message = std::move(message);
        r->done = std::move(done);
        if (_queue.empty()) {
            // An idle connection takes it at once: no query waits in the
            // queue (nor starts its timer) while a connection has nothing to do.
            for (Connection* c : _connections) {
                if (c->state == Connection::State::idle) {
                    ++_posting;
                    c->assign(std::move(r));
                    --_posting;
                    return;
                }
            }
        }
        r->deadline = Clock::now() + _ep.connectionWait;
        _queue.push_back(std::move(r));
        if (!_queueTimer.isActive())
            _queueTimer.start(_ep.connectionWait);
        ++_posting;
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
            if (c->state == Connection::State::busy)
                return false;
        return true;
    }

    // Called by connections. Into the connection's own buffer, which keeps
    // its room from one exchange to the next.
    void requestBytes(const QByteArray& message, QByteArray& out) const {
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, message.size());
        out.resize(0);
        out.reserve(_headPrefix.size() + (end - digits) + 4 + message.size());
        out.append(_headPrefix).append(digits, end - digits).append("\r\n\r\n", 4).append(message);
    }
    void connectionReady(Connection*) { pump(); }
    void connectionFailed(Connection* c, const QString& text) {
        drop(c);
        if (!_queue.empty()) {
            RequestPtr r = std::move(_queue.front());
            _queue.pop_front();
            deliver(std::move(r->done), failure(DohReply::Kind::failed, text));
        }
        schedulePump();
    }
    void requestFinished(Connection* c, RequestPtr r, DohReply reply, bool keep) {
        if (!keep) {
            drop(c);
            schedulePump();
        } else if (!_queue.empty() && !_closed) {
            // The next queued request goes out on this connection at once, not
            // after a turn of the event loop: under load that turn is long.
            RequestPtr next = std::move(_queue.front());
            _queue.pop_front();
            c->assign(std::move(next));
        } else if (_closed) {
            schedulePump(); // closes the connections that fell idle
        }
        // (Kept, with nothing queued: the connection waits idle for the next
        // post(), which takes it at once; no pump, no wake-up of the loop.)
        Done done = std::move(r->done);
        r.reset();
        if (_posting > 0) {
            // A write that failed inside post() ends its exchange there;
            // `done` never runs inside post().
            deliver(std::move(done), std::move(reply));
            return;
        }
        // Straight from the socket's event, not a queued call later: the
        // answer leaves a loop turn sooner. Last, since `done` may close or
        // destroy this client.
        done(std::move(reply));
    }
    // A kept-alive connection that the server had already closed: the request
    // never reached it, so it goes once more on a fresh connection.
    void retry(Connection* c, RequestPtr r) {
        drop(c);
        r->retried = true;
        r->deadline = Clock::now() + _ep.connectionWait;
        _queue.push_front(std::move(r));
        if (!_queueTimer.isActive())
            _queueTimer.start(_ep.connectionWait);
        schedulePump();
    }
    void connectionGone(Connection* c) {
        drop(c);
        schedulePump();
    }

private:
    void pump() {
        _pumpScheduled = false;
        for (Connection* c : std::vector<Connection*>(_connections)) {
            if (_queue.empty())
                break;
            if (c->state == Connection::State::idle) {
                RequestPtr r = std::move(_queue.front());
                _queue.pop_front();
                c->assign(std::move(r));
            }
        }
        if (_queue.empty()) {
            _queueTimer.stop();
            if (_closed)
                for (Connection* c : std::vector<Connection*>(_connections))
                    if (c->state != Connection::State::busy)
                        drop(c);
            return;
        }
        qsizetype connecting = 0;
        for (const Connection* c : _connections)
            connecting += c->state == Connection::State::connecting;
        qsizetype wanted = qsizetype(_queue.size()) - connecting;
        while (wanted-- > 0 && qsizetype(_connections.size()) < _ep.maxConnections) {
            auto* c = new Connection(*this, _ep, _ssl);
            _connections.push_back(c);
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

    void expireQueued() {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (auto it = _queue.begin(); it != _queue.end();) {
            if ((*it)->deadline <= now) {
                deliver(std::move((*it)->done),
                        failure(DohReply::Kind::timedOut,
                                QStringLiteral("no connection to the resolver became free")));
                it = _queue.erase(it);
            } else {
                next = std::min(next, (*it)->deadline);
                ++it;
            }
        }
        if (!_queue.empty())
            _queueTimer.start(std::chrono::ceil<std::chrono::milliseconds>(next - now));
    }

    void abortAll() {
        _queueTimer.stop();
        for (RequestPtr& r : _queue)
            deliver(std::move(r->done), failure(DohReply::Kind::aborted, QStringLiteral("client closed")));
        _queue.clear();
        for (Connection* c : std::vector<Connection*>(_connections)) {
            if (c->request)
                deliver(std::move(c->request->done),
                        failure(DohReply::Kind::aborted, QStringLiteral("client closed")));
            c->request.reset();
            drop(c);
        }
    }

    DohEndpoint _ep;
    QSslConfiguration _ssl;
    QByteArray _headPrefix;
    std::deque<RequestPtr> _queue;
    std::vector<Connection*> _connections;
    QObject _context;
    QTimer _queueTimer;
    bool _closed = false;
    bool _pumpScheduled = false;
    int _posting = 0; // inside post()
};

Connection::Connection(HttpsDohClient& owner, const DohEndpoint& ep, const QSslConfiguration& ssl)
    : _owner(owner)
    , _ep(ep)
    , _socket(new QSslSocket(this)) {
    _socket->setSslConfiguration(ssl);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { onTimer(); });
    connect(_socket, &QSslSocket::encrypted, this, [this] { onReady(); });
    connect(_socket, &QAbstractSocket::connected, this, [this] {
        if (!_ep.tls)
            onReady();
    });
    connect(_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            _sslErrors << e.errorString();
    });
    connect(_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onError(e); });
    connect(_socket, &QIODevice::readyRead, this, [this] { onReadyRead(); });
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

void Connection::arm(Wait wait, std::chrono::milliseconds length) {
    _wait = wait;
    const Clock::time_point now = Clock::now();
    _waitEnds = now + length;
    if (_timer.isActive() && _timerEnds <= _waitEnds)
        return;
    _timer.start(length);
    _timerEnds = _waitEnds;
}

void Connection::open() {
    state = State::connecting;
    arm(Wait::connect, _ep.connectTimeout);
    const QString target = _ep.address.isNull() ? _ep.host : _ep.address.toString();
    if (_ep.tls) {
        if (!QSslSocket::supportsSsl()) {
            QMetaObject::invokeMethod(
                this,
                [this] {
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

void Connection::onReady() {
    if (state != State::connecting)
        return;
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    state = State::idle;
    arm(Wait::idle, _ep.idleTimeout);
    _owner.connectionReady(this);
}

void Connection::assign(RequestPtr r) {
    request = std::move(r);
    state = State::busy;
    _parser.reset();
    _buffer.resize(0); // keeps its room
    _responseStarted = false;
    arm(Wait::head, _ep.headWait);
    _owner.requestBytes(request->message, _out);
    _socket->write(_out);
    // Out now rather than on the next turns of the event loop (one to encrypt,
    // one to send).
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

void Connection::onReadyRead() {
    if (state != State::busy) {
        // Nothing was asked: a server that talks out of turn is not reused.
        // (TLS session tickets wake us without bytes for us; they are fine.)
        if (!_socket->readAll().isEmpty())
            _owner.connectionGone(this);
        return;
    }
    readInto(_buffer);
    if (!_buffer.isEmpty())
        _responseStarted = true;
    const bool hadHead = _parser.headSeen();
    const auto result = _parser.feed(_buffer);
    if (result == ResponseParser::Result::error) {
        breakWith(QStringLiteral("resolver sent a malformed HTTP response: ") + _parser.error);
        return;
    }
    if (!hadHead && _parser.headSeen() && result == ResponseParser::Result::needMore)
        arm(Wait::body, _ep.bodyWait);
    if (result == ResponseParser::Result::complete)
        finishResponse();
}

void Connection::finishResponse() {
    DohReply reply;
    reply.status = _parser.status;
    reply.kind = _parser.status == 200 ? DohReply::Kind::answered : DohReply::Kind::httpStatus;
    reply.body = std::move(_parser.body);
    // Bytes after the response mean we lost track of the stream.
    const bool keep = _parser.keepAlive && _buffer.isEmpty() && state == State::busy;
    RequestPtr r = std::move(request);
    _reused = true;
    if (keep) {
        state = State::idle;
        arm(Wait::idle, _ep.idleTimeout);
    }
    _owner.requestFinished(this, std::move(r), std::move(reply), keep);
}

void Connection::breakWith(const QString& text) {
    RequestPtr r = std::move(request);
    _owner.requestFinished(this, std::move(r), failure(DohReply::Kind::failed, text), false);
}

void Connection::onError(QAbstractSocket::SocketError error) {
    switch (state) {
    case State::connecting: {
        QString text;
        if (error == QAbstractSocket::SslHandshakeFailedError || !_sslErrors.isEmpty())
            text = QStringLiteral("TLS handshake with ") + where() + QStringLiteral(" failed: ") +
                   (_sslErrors.isEmpty() ? _socket->errorString() : _sslErrors.join(QStringLiteral("; ")));
        else
            text = QStringLiteral("connection to ") + where() + QStringLiteral(" failed: ") +
                   _socket->errorString();
        _owner.connectionFailed(this, text);
        return;
    }
    case State::busy: {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            readInto(_buffer);
            if (_parser.feed(_buffer) == ResponseParser::Result::complete ||
                _parser.finishAtClose() == ResponseParser::Result::complete) {
                _parser.keepAlive = false;
                finishResponse();
                return;
            }
            if (!_responseStarted && _reused && !request->retried) {
                RequestPtr r = std::move(request);
                _owner.retry(this, std::move(r));
                return;
            }
            breakWith(_responseStarted
                          ? QStringLiteral("resolver closed the connection in the middle of its answer")
                          : QStringLiteral("resolver closed the connection before answering"));
            return;
        }
        if (!_responseStarted && _reused && !request->retried) {
            RequestPtr r = std::move(request);
            _owner.retry(this, std::move(r));
            return;
        }
        breakWith(QStringLiteral("connection to ") + where() + QStringLiteral(" broke: ") +
                  _socket->errorString());
        return;
    }
    case State::idle:
        _owner.connectionGone(this);
        return;
    case State::closed:
        return;
    }
}

void Connection::onTimer() {
    const Clock::time_point now = Clock::now();
    if (now < _waitEnds) {
        // Set for an earlier wait (or fired a little early): the one running
        // now ends later.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(_waitEnds - now);
        _timer.start(left);
        _timerEnds = now + left;
        return;
    }
    switch (_wait) {
    case Wait::connect:
        _owner.connectionFailed(this, QStringLiteral("connection to ") + where() +
                                          QStringLiteral(" timed out after ") +
                                          secondsText(_ep.connectTimeout));
        return;
    case Wait::head:
    case Wait::body: {
        RequestPtr r = std::move(request);
        _owner.requestFinished(this, std::move(r),
                               failure(DohReply::Kind::timedOut, QStringLiteral("no answer in time")), false);
        return;
    }
    case Wait::idle:
        _owner.connectionGone(this);
        return;
    }
}

} // namespace

std::unique_ptr<DohClient> makeHttpsDohClient(const DohEndpoint& endpoint) {
    return std::make_unique<HttpsDohClient>(endpoint);
}

} // namespace quelbor
