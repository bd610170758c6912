// The HTTP/1.1 side of a DoH connection: one exchange at a time, its
// response read by http1_response.h.
#include "app/features/dns/doh_client_internal.h"

namespace quelbor::doh {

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
    DohReply reply = responseReply(_parser.status, _parser.contentType, std::move(_parser.body));
    // Bytes after the response mean we lost track of the stream.
    const bool keep = _parser.keepAlive && _in.isEmpty() && state == State::ready;
    RequestPtr r = std::move(_exchanges.front()->request);
    _exchanges.clear();
    _reused = true;
    const Clock::time_point now = Clock::now();
    _lastActive = now;
    if (keep) {
        _idleEnds = now + _idleWait;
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
// never reached it, so it goes once more on a fresh connection. A connection
// that broke under us (mayResend) before the answer began: again, as often
// as a refused one.
void Connection::closedUnderHttp1(const QString& why, bool mayResend) {
    Exchange& e = *_exchanges.front();
    Request& r = *e.request;
    const bool kept = _reused && !r.retried;
    if (!_responseStarted && (kept || (mayResend && r.resends < maxResends))) {
        state = State::closed;
        if (kept)
            r.retried = true;
        else
            ++r.resends;
        std::vector<Outcome> outcomes;
        outcomes.push_back(Outcome{std::move(e.request), {}, true});
        _exchanges.clear();
        settle(std::move(outcomes));
        return;
    }
    breakHttp1(why);
}

} // namespace quelbor::doh
