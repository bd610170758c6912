// The pool of the real DoH client: the queue of queries not yet on a
// connection, and when connections open, take queries and go (who owns what:
// doh_client_internal.h).
#include "app/features/dns/doh_client_internal.h"

#include "app/net/network_changes.h"

#include <algorithm>
#include <charconv>

namespace quelbor {
namespace doh {

void deliver(DohClient::Done done, DohReply reply) {
    QTimer::singleShot(
        0, [done = std::move(done), reply = std::move(reply)]() mutable { done(std::move(reply)); });
}

DohReply failure(DohReply::Kind kind, QString error) {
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

HttpsDohClient::HttpsDohClient(DohEndpoint ep)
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

HttpsDohClient::~HttpsDohClient() {
    _networkChanges.reset();
    *_alive = false;
    abortAll();
}

void HttpsDohClient::post(QByteArray message, Done done) {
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

void HttpsDohClient::close(bool abortRunning) {
    _closed = true;
    if (abortRunning)
        abortAll();
    else
        pump();
}

bool HttpsDohClient::idle() const {
    if (!_queue.empty())
        return false;
    for (const Connection* c : _connections)
        if (c->running() > 0)
            return false;
    return true;
}

void HttpsDohClient::http1Request(const QByteArray& message, QByteArray& out) const {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, message.size());
    out.resize(0);
    out.reserve(_headPrefix.size() + (end - digits) + 4 + message.size());
    out.append(_headPrefix).append(digits, end - digits).append("\r\n\r\n", 4).append(message);
}

void HttpsDohClient::connectionReady(Connection* c) {
    _lastAllowed = c->allowed();
    pump();
}

void HttpsDohClient::connectionAllows(Connection* c) {
    _lastAllowed = c->allowed();
    schedulePump();
}

// The next connection starts at once, so that the queries after the GOAWAY
// find it made rather than wait for its handshake.
void HttpsDohClient::connectionGoingAway(Connection* c) {
    if (_closed)
        return;
    int live = 0;
    for (const Connection* o : _connections) {
        if (o == c || o->silent || o->draining)
            continue;
        if (o->connecting() || o->capacity() > 0)
            return;
        ++live;
    }
    if (live < connectionLimit())
        openConnection();
}

void HttpsDohClient::connectionFailed(Connection* c, const QString& text) {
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
void HttpsDohClient::connectionChanged(Connection* c) {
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
        return;
    }
    // One of the extra connections for a server that allows few streams,
    // with nothing to do: it goes before long.
    if (c->running() == 0 && _queue.empty() && !c->extra) {
        const auto kept = std::count_if(_connections.begin(), _connections.end(),
                                        [](const Connection* o) { return !o->extra; });
        if (kept > _ep.maxConnections) {
            c->extra = true;
            c->idleAtMost(_ep.extraIdleWait);
        }
    }
    // (Kept, with nothing queued: the connection waits for the next
    // post(), which takes it at once; no pump, no wake-up of the loop.)
}

// An outcome of one copy of `r`. The first answer is delivered; a failure
// only once no copy is left. Straight from the socket's event, not a
// queued call later: the answer leaves a loop turn sooner; `done` may
// close or destroy this client, so callers do this last.
void HttpsDohClient::finishCopy(RequestPtr r, DohReply reply, bool mayRunDone) {
    --r->copies;
    if (r->finished)
        return;
    const bool answer = reply.kind == DohReply::Kind::answered || reply.kind == DohReply::Kind::httpStatus;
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
void HttpsDohClient::resend(RequestPtr r) {
    if (r->finished) {
        --r->copies;
        return;
    }
    enqueue(std::move(r), true, Clock::time_point::min());
    schedulePump();
}

// A copy of `r` for a connection made from now on.
void HttpsDohClient::hedge(const RequestPtr& r) {
    if (r->finished || r->hedged)
        return;
    r->hedged = true;
    ++r->copies;
    enqueue(r, true, Clock::now());
    schedulePump();
}

void HttpsDohClient::enqueue(RequestPtr r, bool first, Clock::time_point notBefore) {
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
RequestPtr HttpsDohClient::takeFor(const Connection& c) {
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

void HttpsDohClient::pump() {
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
    // connections. Each counts for what the server allowed last; over
    // HTTP/2 one carries many, so until a handshake has said otherwise one
    // connection is made at a time.
    const int guess = std::max(1, _lastAllowed);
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
    const int limit = connectionLimit();
    while (unplaced > 0 && live < limit && qsizetype(_connections.size()) < 2 * qsizetype(limit)) {
        openConnection();
        ++live;
        unplaced -= guess;
    }
}

void HttpsDohClient::openConnection() {
    auto* c = new Connection(*this, _ep, _ssl);
    _connections.push_back(c);
    c->open();
}

// maxConnections, unless what runs and waits is more than that many
// connections carry at what the server allows: then up to mostConnections.
int HttpsDohClient::connectionLimit() const {
    qsizetype demand = qsizetype(_queue.size());
    for (const Connection* c : _connections)
        demand += c->running();
    if (qsizetype(std::max(1, _lastAllowed)) * _ep.maxConnections >= demand)
        return _ep.maxConnections;
    return std::max(_ep.maxConnections, _ep.mostConnections);
}

void HttpsDohClient::schedulePump() {
    if (_pumpScheduled)
        return;
    _pumpScheduled = true;
    QMetaObject::invokeMethod(
        &_context, [this] { pump(); }, Qt::QueuedConnection);
}

void HttpsDohClient::drop(Connection* c) {
    auto it = std::find(_connections.begin(), _connections.end(), c);
    if (it == _connections.end())
        return;
    _connections.erase(it);
    c->shut();
    c->deleteLater();
}

// The network under us changed: connections with nothing to do may
// lead nowhere now; the next query opens a fresh one.
void HttpsDohClient::dropQuiet() {
    for (Connection* c : std::vector<Connection*>(_connections))
        if (c->quiet())
            drop(c);
}

void HttpsDohClient::expireQueued() {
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

void HttpsDohClient::abortAll() {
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

} // namespace doh

std::unique_ptr<DohClient> makeHttpsDohClient(const DohEndpoint& endpoint) {
    return std::make_unique<doh::HttpsDohClient>(endpoint);
}

} // namespace quelbor
