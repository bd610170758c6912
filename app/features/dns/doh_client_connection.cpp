// A connection of the DoH client: its socket, its timer and the waits of
// its exchanges, whichever protocol it speaks (doh_client_http1.cpp,
// doh_client_http2.cpp).
#include "app/features/dns/doh_client_internal.h"

#include <QCoreApplication>

#include <algorithm>

namespace quelbor::doh {

Connection::Connection(HttpsDohClient& owner, const DohEndpoint& ep, const QSslConfiguration& ssl)
    : _owner(owner)
    , _ep(ep)
    , _socket(new QSslSocket(this))
    , _idleWait(ep.idleTimeout) {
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

Connection::~Connection() = default;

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
    _idleEnds = readyAt + _idleWait;
    schedule(_idleEnds);
    _owner.connectionReady(this);
}

void Connection::idleAtMost(milliseconds wait) {
    _idleWait = std::min(_idleWait, wait);
    if (_exchanges.empty() && state == State::ready) {
        _idleEnds = std::min(_idleEnds, Clock::now() + _idleWait);
        schedule(_idleEnds);
    }
}

int Connection::allowed() const {
    if (protocol == Protocol::http1)
        return 1;
    if (!_h2)
        return 0;
    return int(std::min<uint32_t>(_h2->peerMaxStreams(), maxStreamsPerConnection));
}

int Connection::capacity() const {
    if (state != State::ready || silent || draining)
        return 0;
    return std::max(0, allowed() - int(_exchanges.size()));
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
    Exchange& x = *e;
    _exchanges.push_back(std::move(e));
    const bool longIdle = now - _lastActive > _ep.pingAfterIdle;
    _lastActive = now;
    _idleEnds = Clock::time_point::max();
    schedule(std::min(x.waitEnds, x.hedgeAt));

    if (protocol == Protocol::http1) {
        _parser.reset();
        _in.resize(0); // keeps its room
        _responseStarted = false;
        _owner.http1Request(x.request->message, _out);
        writeNow(_out);
        return;
    }
    assignHttp2(x, longIdle, now);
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
    if (_h2 && _pingSent == Clock::time_point::max() && _h2->ping()) {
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
            if (_h2)
                _h2->cancel(e.stream);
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
            _idleEnds = now + _idleWait;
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
                    : QStringLiteral("resolver closed the connection before answering"),
                false);
            return;
        }
        // A TLS or socket failure, not the server's word: sent again.
        closedUnderHttp1(QStringLiteral("connection to ") + where() + QStringLiteral(" broke: ") +
                             _socket->errorString(),
                         true);
        return;
    }
    if (error != QAbstractSocket::RemoteHostClosedError) {
        // A TLS or socket failure after the handshake.
        state = State::closed;
        settle(breakAll(QStringLiteral("connection to ") + where() + QStringLiteral(" broke: ") +
                        _socket->errorString()));
        return;
    }
    // HTTP/2, closed by the server: what it had not begun to answer on a
    // connection that carried answers before goes out again once; the rest
    // fails.
    readHttp2();
    if (state == State::closed)
        return;
    state = State::closed;
    const QString text = QStringLiteral("resolver closed the connection before answering");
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

std::vector<Outcome> Connection::breakAll(const QString& text) {
    std::vector<Outcome> outcomes;
    for (auto& e : _exchanges) {
        Request& r = *e->request;
        if (!e->headSeen && r.resends < maxResends) {
            ++r.resends;
            outcomes.push_back(Outcome{std::move(e->request), {}, true});
            continue;
        }
        outcomes.push_back(Outcome{std::move(e->request), failure(DohReply::Kind::failed, text)});
    }
    _exchanges.clear();
    return outcomes;
}

QString contentTypeProblem(QByteArrayView value) {
    // "application/dns-message", in any case, parameters allowed.
    if (const qsizetype semi = value.indexOf(';'); semi >= 0)
        value.truncate(semi);
    value = value.trimmed();
    if (value.compare("application/dns-message", Qt::CaseInsensitive) == 0)
        return {};
    if (value.isEmpty())
        return QStringLiteral("resolver answered without a content type");
    return QStringLiteral("resolver answered with content type \"") +
           QString::fromLatin1(value.first(std::min<qsizetype>(value.size(), 64)).toByteArray()) +
           QStringLiteral("\", not a DNS message");
}

DohReply responseReply(int status, QByteArrayView contentType, QByteArray body) {
    DohReply reply;
    reply.status = status;
    if (status != 200) {
        reply.kind = DohReply::Kind::httpStatus;
        reply.body = std::move(body);
        return reply;
    }
    reply.error = contentTypeProblem(contentType);
    if (!reply.error.isEmpty()) {
        reply.kind = DohReply::Kind::failed;
        return reply;
    }
    reply.kind = DohReply::Kind::answered;
    reply.body = std::move(body);
    return reply;
}

} // namespace quelbor::doh
