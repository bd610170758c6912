#pragma once
// The parts of the real DoH client (doh_client.h) and who owns what:
//
//   HttpsDohClient (the pool, doh_client.cpp)
//     owns the queue of Requests not yet on a connection, and its Connections;
//     decides when one opens, which takes a query, and when one goes.
//   Connection (doh_client_connection.cpp; its HTTP/1.1 side in
//   doh_client_http1.cpp, its HTTP/2 side in doh_client_http2.cpp)
//     owns its socket, its timer and its Exchanges: one query on this
//     connection each, with its waits. Over HTTP/2 it owns an H2Session
//     (doh_client_h2_session.h), which owns each stream's state for as long
//     as nghttp2 may still call about it; an Exchange only names its stream.
//   Request: one query, shared by the queue and the exchanges that carry
//     copies of it (a hedge, a resend); the first answer ends it.
//
// A connection hands what its exchanges came to (Outcomes) to the pool, which
// runs each `done`; that is the last thing a handler does, since a `done` may
// close or destroy the client.

#include "app/features/dns/doh_client.h"
#include "app/features/dns/doh_client_h2_session.h"
#include "app/features/dns/http1_response.h"

#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <deque>
#include <optional>
#include <vector>

namespace quelbor::doh {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Past this many streams of one connection a second connection opens, even
// when the server allows more.
inline constexpr int maxStreamsPerConnection = 256;
// A query refused (REFUSED_STREAM, GOAWAY) or on a connection that failed
// before its answer began goes out again at most this often.
inline constexpr int maxResends = 3;

// A later turn of the loop of the thread the client runs on (the client may be
// gone by then, so not through the client's own objects).
void deliver(DohClient::Done done, DohReply reply);
DohReply failure(DohReply::Kind kind, QString error = {});
QString secondsText(milliseconds d);
// What is wrong with the content type of a 200 answer; empty when it is a DNS message.
QString contentTypeProblem(QByteArrayView value);
// The reply for a whole response: status 200 with a DNS message, another
// status, or a failure naming a content type that is not a DNS message.
DohReply responseReply(int status, QByteArrayView contentType, QByteArray body);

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
    int32_t stream = 0; // HTTP/2
};

// What an exchange of a connection came to.
struct Outcome {
    RequestPtr request;
    DohReply reply;
    bool resend = false; // the server never began to answer it: it goes out again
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
    // Exchanges it carries at once, as the server allows (known once ready).
    int allowed() const;
    void assign(RequestPtr request);
    // Drops the connection without telling anyone (the owner already knows).
    void shut();
    // The requests of every exchange, which end here (the client goes).
    std::vector<RequestPtr> takeRequests();
    // Closes once idle for `wait` (or sooner, as it would anyway).
    void idleAtMost(milliseconds wait);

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
    // One past maxConnections: closes soon once idle.
    bool extra = false;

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
    // The connection broke under its exchanges: what the server had not begun
    // to answer goes out again (at most maxResends times), the rest fails.
    std::vector<Outcome> breakAll(const QString& text);

    // HTTP/1.1
    void readHttp1();
    void finishHttp1();
    void breakHttp1(const QString& text);
    void closedUnderHttp1(const QString& why, bool mayResend);

    // HTTP/2
    bool startHttp2();
    void readHttp2();
    void flushHttp2();
    void failHttp2(const QString& text);
    void assignHttp2(Exchange& e, bool longIdle, Clock::time_point now);
    // What the session reported: outcomes of this connection's exchanges.
    void takeHttp2Events(std::vector<Outcome>& outcomes);
    // Events the session gave outside a read (as it sent) are taken from the loop.
    void takeHttp2EventsLater();
    void settleHttp2(std::vector<Outcome> outcomes);
    std::vector<std::unique_ptr<Exchange>>::iterator exchangeOf(int32_t stream);

    HttpsDohClient& _owner;
    const DohEndpoint& _ep;
    QSslSocket* _socket;
    QTimer _timer;
    Clock::time_point _timerEnds; // while active
    Clock::time_point _connectEnds;
    Clock::time_point _idleEnds = Clock::time_point::max();
    milliseconds _idleWait;
    Clock::time_point _lastHeard;  // bytes from the server
    Clock::time_point _lastActive; // a request sent or an answer heard
    Clock::time_point _pingSent = Clock::time_point::max();
    milliseconds _rtt{0};
    QStringList _sslErrors;
    bool _alpnNone = false; // TLS, but no protocol agreed
    std::vector<std::unique_ptr<Exchange>> _exchanges;
    QByteArray _in;
    QByteArray _out;
    bool _reused = false; // an exchange ended on it before

    // HTTP/1.1
    http1::ResponseParser _parser;
    bool _responseStarted = false;

    // HTTP/2
    std::unique_ptr<H2Session> _h2;
    bool _settingsSeen = false;
    bool _eventsTakenLater = false;
};

class HttpsDohClient : public DohClient {
public:
    explicit HttpsDohClient(DohEndpoint ep);
    ~HttpsDohClient() override;

    void post(QByteArray message, Done done) override;
    void close(bool abortRunning) override;
    bool idle() const override;

    // ---- called by connections

    const DohEndpoint& endpoint() const { return _ep; }
    const QByteArray& authority() const { return _authority; }
    const QByteArray& path() const { return _path; }
    std::weak_ptr<bool> life() const { return _alive; }

    // Into the connection's own buffer, which keeps its room from one
    // exchange to the next.
    void http1Request(const QByteArray& message, QByteArray& out) const;
    void connectionReady(Connection* c);
    // The server said how many streams it allows (SETTINGS after the first).
    void connectionAllows(Connection* c);
    void connectionFailed(Connection* c, const QString& text);
    // GOAWAY: the connection takes nothing new.
    void connectionGoingAway(Connection* c);
    void connectionChanged(Connection* c);
    void finishCopy(RequestPtr r, DohReply reply, bool mayRunDone);
    void resend(RequestPtr r);
    void hedge(const RequestPtr& r);

private:
    void enqueue(RequestPtr r, bool first, Clock::time_point notBefore);
    RequestPtr takeFor(const Connection& c);
    void pump();
    void schedulePump();
    void openConnection();
    // How many connections may be live now (more than maxConnections for a
    // server that allows few streams each).
    int connectionLimit() const;
    void drop(Connection* c);
    void dropQuiet();
    void expireQueued();
    void abortAll();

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
    // The exchanges the last connection made here carried at once (the
    // server's SETTINGS_MAX_CONCURRENT_STREAMS, 1 over HTTP/1.1): what a
    // connection being made counts for. Until a handshake said, HTTP/2 is
    // assumed over TLS (many streams: one connection at a time).
    int _lastAllowed = _ep.tls ? 100 : 1;
    int _posting = 0; // inside post()
};

} // namespace quelbor::doh
