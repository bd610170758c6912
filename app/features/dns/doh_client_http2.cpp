// The HTTP/2 side of a DoH connection: its exchanges as streams of the
// connection's H2Session, and what the session reports about them.
#include "app/features/dns/doh_client_internal.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>

namespace quelbor::doh {

bool Connection::startHttp2() {
    _h2 = std::make_unique<H2Session>();
    QString error;
    if (!_h2->start(&error)) {
        _h2.reset();
        _owner.connectionFailed(this, error);
        return false;
    }
    flushHttp2();
    return true;
}

void Connection::assignHttp2(Exchange& x, bool longIdle, Clock::time_point now) {
    const int32_t stream = _h2->submit(_owner.authority(), _owner.path(), x.request->message);
    if (stream < 0) {
        // Stream ids used up, or the session is going away: elsewhere.
        draining = true;
        RequestPtr again = std::move(x.request);
        _exchanges.pop_back();
        _owner.resend(std::move(again));
        return;
    }
    x.stream = stream;
    if (longIdle && _reused && _pingSent == Clock::time_point::max()) {
        // Long quiet: a PING goes with the query; its answer measures the
        // round trip and shows the connection alive.
        if (_h2->ping())
            _pingSent = now;
    }
    // HEADERS and DATA (and the PING) in one write.
    flushHttp2();
}

void Connection::flushHttp2() {
    _out.resize(0);
    QString error;
    const bool ok = _h2->send(_out, &error);
    if (!_out.isEmpty())
        writeNow(_out);
    if (!ok) {
        // Handled from the loop: this runs inside handlers that go on
        // using the connection.
        draining = true;
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (state != State::closed)
                    failHttp2(error);
            },
            Qt::QueuedConnection);
        return;
    }
    if (_h2->hasEvents())
        takeHttp2EventsLater();
}

// Sending may end streams too (a reset gone out, the last of a body after
// the answer): their events are taken on the next turn of the loop, not
// inside the handler that sent.
void Connection::takeHttp2EventsLater() {
    if (_eventsTakenLater)
        return;
    _eventsTakenLater = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _eventsTakenLater = false;
            if (state == State::closed || !_h2 || !_h2->hasEvents())
                return;
            std::vector<Outcome> outcomes;
            takeHttp2Events(outcomes);
            settleHttp2(std::move(outcomes));
        },
        Qt::QueuedConnection);
}

void Connection::readHttp2() {
    _in.resize(0);
    readInto(_in);
    if (_in.isEmpty())
        return;
    const Clock::time_point now = Clock::now();
    _lastHeard = now;
    silent = false;
    QString error;
    if (!_h2->receive(_in.constData(), _in.size(), &error)) {
        failHttp2(error);
        return;
    }
    std::vector<Outcome> outcomes;
    takeHttp2Events(outcomes);
    flushHttp2();
    if (state == State::closed)
        return;
    if (state == State::connecting) {
        if (_settingsSeen)
            becomeReady();
        return;
    }
    if (!outcomes.empty()) {
        _lastActive = now;
        _reused = true;
        if (_exchanges.empty()) {
            _idleEnds = now + _idleWait;
            schedule(_idleEnds);
        }
    }
    settleHttp2(std::move(outcomes));
}

// A draining connection with nothing left closes; what changed goes to the pool.
void Connection::settleHttp2(std::vector<Outcome> outcomes) {
    if (draining && _exchanges.empty())
        state = State::closed;
    if (outcomes.empty() && state == State::ready)
        return;
    settle(std::move(outcomes));
}

// The session is beyond use: what the server had not begun to answer goes
// out again on another connection, the rest fails.
void Connection::failHttp2(const QString& text) {
    if (state == State::connecting) {
        _owner.connectionFailed(this, text);
        return;
    }
    state = State::closed;
    std::vector<Outcome> outcomes;
    takeHttp2Events(outcomes);
    for (Outcome& o : breakAll(text))
        outcomes.push_back(std::move(o));
    settle(std::move(outcomes));
}

std::vector<std::unique_ptr<Exchange>>::iterator Connection::exchangeOf(int32_t stream) {
    return std::find_if(_exchanges.begin(), _exchanges.end(),
                        [stream](const auto& e) { return e->stream == stream; });
}

void Connection::takeHttp2Events(std::vector<Outcome>& outcomes) {
    const auto take = [&](std::vector<std::unique_ptr<Exchange>>::iterator it, DohReply reply, bool resend) {
        outcomes.push_back(Outcome{std::move((*it)->request), std::move(reply), resend});
        _exchanges.erase(it);
    };
    bool allowsChanged = false;
    for (H2Event& ev : _h2->takeEvents()) {
        switch (ev.kind) {
        case H2Event::Kind::settings:
            allowsChanged = _settingsSeen;
            _settingsSeen = true;
            continue;
        case H2Event::Kind::pingAck:
            if (_pingSent != Clock::time_point::max()) {
                _rtt = std::chrono::duration_cast<milliseconds>(Clock::now() - _pingSent);
                _pingSent = Clock::time_point::max();
            }
            continue;
        case H2Event::Kind::goaway: {
            // What the server did not take goes out again elsewhere; what it
            // took it still answers here.
            const bool first = !draining;
            draining = true;
            for (auto it = _exchanges.begin(); it != _exchanges.end();) {
                if ((*it)->stream <= ev.stream) {
                    ++it;
                    continue;
                }
                Request& r = *(*it)->request;
                const auto at = it - _exchanges.begin();
                if (r.resends++ < maxResends)
                    take(it, {}, true);
                else
                    take(it,
                         failure(DohReply::Kind::failed,
                                 QStringLiteral("resolver went away (GOAWAY) before answering")),
                         false);
                it = _exchanges.begin() + at;
            }
            if (first && state == State::ready)
                _owner.connectionGoingAway(this);
            continue;
        }
        default:
            break;
        }
        const auto it = exchangeOf(ev.stream);
        if (it == _exchanges.end())
            continue;
        Exchange& e = **it;
        switch (ev.kind) {
        case H2Event::Kind::head:
            if (!e.headSeen) {
                e.headSeen = true;
                e.hedgeAt = Clock::time_point::max();
                e.waitEnds = Clock::now() + _ep.bodyWait;
            }
            break;
        case H2Event::Kind::answer:
            take(it, responseReply(ev.status, ev.contentType, std::move(ev.body)), false);
            break;
        case H2Event::Kind::closed: {
            Request& r = *e.request;
            if (ev.error.isEmpty() && ev.errorCode == NGHTTP2_REFUSED_STREAM && r.resends < maxResends) {
                ++r.resends;
                take(it, {}, true);
                break;
            }
            const QString text = !ev.error.isEmpty() ? ev.error
                                 : ev.errorCode == NGHTTP2_NO_ERROR
                                     ? QStringLiteral("resolver ended the stream without an answer")
                                     : QStringLiteral("resolver reset the stream: ") +
                                           QString::fromLatin1(nghttp2_http2_strerror(ev.errorCode));
            take(it, failure(DohReply::Kind::failed, text), false);
            break;
        }
        default:
            break;
        }
    }
    if (allowsChanged && state == State::ready)
        _owner.connectionAllows(this);
}

} // namespace quelbor::doh
