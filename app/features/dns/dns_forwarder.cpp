#include "app/features/dns/dns_forwarder.h"

#include "app/core/detached.h"
#include "app/features/dns/dns_answer_check.h"
#include "app/features/dns/system_lookup.h"
#include "app/features/dns/udp_answer_fit.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

constexpr auto exchangeWaitText = "resolver did not answer within 6s";
constexpr int datagramsPerPass = 256;
constexpr int udpReceiveBuffer = 1 << 20;

struct DeleteLater {
    void operator()(QObject* o) const {
        if (o)
            o->deleteLater();
    }
};

QCoro::Task<> runHook(DnsForwarder::AnswerHook hook, QByteArray answer, AsyncCompletion<bool> done) {
    try {
        co_await hook(std::move(answer));
    } catch (const std::exception& e) {
        qDebug().noquote() << "forwarder: answer hook failed —" << e.what();
    } catch (...) {
        qDebug().noquote() << "forwarder: answer hook failed";
    }
    done.complete(true);
}

} // namespace

DnsForwarder::DnsForwarder(QString dohUrl, QList<QHostAddress> bootstrap, QObject* parent)
    : DnsForwarder(std::move(dohUrl), std::move(bootstrap), Options{}, parent) {}

DnsForwarder::DnsForwarder(QString dohUrl, QList<QHostAddress> bootstrap, Options options, QObject* parent)
    : QObject(parent)
    , _dohUrl(std::move(dohUrl))
    , _bootstrap(std::move(bootstrap))
    , _options(std::move(options))
    , _url(_dohUrl, QUrl::StrictMode) {}

DnsForwarder::~DnsForwarder() {
    stop();
    // Answers whose hook still runs are released on a later turn, when this
    // is gone: they see that and end without sending.
    std::vector<AsyncCompletion<bool>> waiting;
    for (HookWait& w : _hookWaits)
        if (!w.done.isDone())
            waiting.push_back(std::move(w.done));
    if (!waiting.empty())
        QTimer::singleShot(0, [waiting = std::move(waiting)] {
            for (const AsyncCompletion<bool>& d : waiting)
                d.complete(false);
        });
}

QString DnsForwarder::dohHost() {
    if (_dohHost.isEmpty())
        _dohHost = _url.host(QUrl::FullyEncoded);
    return _dohHost;
}

QHostAddress DnsForwarder::currentBootstrap() const {
    return _bootstrap.isEmpty() ? QHostAddress() : _bootstrap.value(_bootstrapIndex);
}

QByteArray DnsForwarder::probeQuery(quint16 id, const QString& name) {
    QByteArray q;
    q.reserve(18 + name.size() + 2);
    q.append(char(id >> 8)).append(char(id & 0xff));
    q.append(char(0x01)).append(char(0x00));
    q.append(char(0x00)).append(char(0x01));
    q.append(6, char(0));
    for (const QString& label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = label.toUtf8().left(63);
        q.append(char(bytes.size())).append(bytes);
    }
    q.append(char(0));
    q.append(char(0x00)).append(char(0x01));
    q.append(char(0x00)).append(char(0x01));
    return q;
}

// ---- listeners

bool DnsForwarder::start() {
    _bindError.clear();
    _boundAddress.clear();
    buildClient();
    QStringList failures;
    for (const QString& candidate : _options.candidates) {
        const QString failure = bindOn(candidate);
        if (failure.isEmpty()) {
            _boundAddress = candidate;
            _running = true;
            bindIpv6();
            return true;
        }
        failures << failure;
        log(QStringLiteral("forwarder: ") + failure);
    }
    _bindError = failures.join(QStringLiteral("; "));
    stop();
    return false;
}

QString DnsForwarder::bindOn(const QString& address) {
    const QHostAddress host(address);
    const QString where = address + QLatin1Char(':') + QString::number(_options.port);
    auto* udp = new QUdpSocket(this);
    if (!udp->bind(host, _options.port, QAbstractSocket::DontShareAddress)) {
        const QString text =
            QStringLiteral("bind ") + where + QStringLiteral(" failed: ") + udp->errorString();
        delete udp;
        return text;
    }
    auto* tcp = new QTcpServer(this);
    if (!tcp->listen(host, _options.port)) {
        const QString text =
            QStringLiteral("bind ") + where + QStringLiteral(" failed: ") + tcp->errorString();
        delete tcp;
        delete udp;
        return text;
    }
    udp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, udpReceiveBuffer);
    connect(udp, &QIODevice::readyRead, this, [this, udp] { readDatagrams(udp); });
    connect(tcp, &QTcpServer::pendingConnectionAvailable, this, [this, tcp] { acceptConnections(tcp); });
    _udp4 = udp;
    _tcp4 = tcp;
    return {};
}

void DnsForwarder::bindIpv6() {
    const QHostAddress host(_options.ipv6Address);
    auto* udp = new QUdpSocket(this);
    QString error;
    if (!udp->bind(host, _options.port, QAbstractSocket::DontShareAddress)) {
        error = udp->errorString();
        delete udp;
        log(QStringLiteral("forwarder: no IPv6 listener — ") + error);
        return;
    }
    auto* tcp = new QTcpServer(this);
    if (!tcp->listen(host, _options.port)) {
        error = tcp->errorString();
        delete tcp;
        delete udp;
        log(QStringLiteral("forwarder: no IPv6 listener — ") + error);
        return;
    }
    udp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, udpReceiveBuffer);
    connect(udp, &QIODevice::readyRead, this, [this, udp] { readDatagrams(udp); });
    connect(tcp, &QTcpServer::pendingConnectionAvailable, this, [this, tcp] { acceptConnections(tcp); });
    _udp6 = udp;
    _tcp6 = tcp;
}

void DnsForwarder::stop() {
    _running = false;
    for (QUdpSocket** s : {&_udp4, &_udp6}) {
        if (*s) {
            (*s)->disconnect(this);
            (*s)->close();
            (*s)->deleteLater();
            *s = nullptr;
        }
    }
    for (QTcpServer** s : {&_tcp4, &_tcp6}) {
        if (*s) {
            (*s)->disconnect(this);
            (*s)->close();
            (*s)->deleteLater();
            *s = nullptr;
        }
    }
    std::vector<QTcpSocket*> connections;
    for (const auto& [socket, peer] : _tcpPeers)
        connections.push_back(socket);
    for (QTcpSocket* s : connections)
        forgetTcp(s);
    if (_client)
        _client->close(true);
    _client.reset();
    for (auto& c : _retired)
        c->close(true);
    _retired.clear();
    _boundAddress.clear();
}

// ---- DoH

void DnsForwarder::buildClient() {
    _urlError.clear();
    const QString scheme = _url.scheme().toLower();
    if (!_url.isValid() || _url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        _urlError = QStringLiteral("DoH URL is not a valid https URL");
    else if (scheme == QLatin1String("http") && !_options.allowPlainHttp)
        _urlError = QStringLiteral("DoH URL refused: only https is allowed");
    if (!_urlError.isEmpty()) {
        _client.reset();
        return;
    }
    DohEndpoint ep;
    ep.host = dohHost();
    ep.tls = scheme == QLatin1String("https");
    ep.port = quint16(_url.port(ep.tls ? 443 : 80));
    ep.target = _url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (ep.target.isEmpty())
        ep.target = "/";
    ep.extraCaCertificates = _options.extraCaCertificates;
    if (!_bootstrap.isEmpty())
        ep.address = _bootstrap.value(_bootstrapIndex);
    _client = _options.clientFactory ? _options.clientFactory(ep) : makeHttpsDohClient(ep);
    ++_clientGeneration;
}

QCoro::Task<std::optional<QByteArray>> DnsForwarder::resolve(QByteArray query, bool allowStepOver) {
    QPointer<DnsForwarder> self(this);
    if (!_running)
        co_return std::nullopt;
    if (!_client) {
        setLastError(_urlError);
        co_return std::nullopt;
    }
    const int generation = _clientGeneration;
    DohReply reply = co_await postAsync(*_client, query);
    if (!self || !_running)
        co_return std::nullopt;
    co_return co_await settle(std::move(query), std::move(reply), generation, allowStepOver);
}

QCoro::Task<std::optional<QByteArray>> DnsForwarder::settle(QByteArray query, DohReply reply, int generation,
                                                            bool allowStepOver) {
    QPointer<DnsForwarder> self(this);
    switch (reply.kind) {
    case DohReply::Kind::answered:
        if (reply.body.size() > 65535) {
            setLastError(QStringLiteral("resolver answer too large (%1 bytes)").arg(reply.body.size()));
            log(QStringLiteral("forwarder: ") + _lastError);
            co_return std::nullopt;
        }
        // Only an answer to this query reaches the client: a captive portal's
        // page, an empty body or the answer to another question is a failed
        // exchange like any other (the bootstrap address stays).
        if (const QString wrong = checkAnswer(query, reply.body); !wrong.isEmpty()) {
            setLastError(wrong);
            log(QStringLiteral("forwarder: ") + _lastError);
            co_return std::nullopt;
        }
        _lastError.clear();
        co_return std::move(reply.body);
    case DohReply::Kind::httpStatus:
        if (reply.status == 401 || reply.status == 403)
            ++_refused;
        setLastError(QStringLiteral("resolver answered HTTP ") + QString::number(reply.status));
        log(QStringLiteral("forwarder: ") + _lastError);
        co_return std::nullopt;
    case DohReply::Kind::timedOut:
        setLastError(QString::fromLatin1(exchangeWaitText));
        log(QStringLiteral("forwarder: ") + _lastError);
        co_return std::nullopt;
    case DohReply::Kind::aborted:
        co_return std::nullopt;
    case DohReply::Kind::failed:
        break;
    }
    const QString first = scrub(reply.error);
    setLastError(first);
    log(QStringLiteral("forwarder: query failed — ") + first);
    // A query that failed on an address we have since left goes once to the
    // current one, like the query that made us leave it.
    if (allowStepOver && (generation != _clientGeneration || stepOverBootstrap())) {
        std::optional<QByteArray> retried = co_await resolve(std::move(query), false);
        if (!self)
            co_return std::nullopt;
        if (!retried && !_lastError.isEmpty())
            setLastError(first + QStringLiteral("; then ") + _lastError);
        co_return retried;
    }
    co_return std::nullopt;
}

bool DnsForwarder::stepOverBootstrap() {
    if (_bootstrap.size() < 2 || !_running)
        return false;
    const int next = (_bootstrapIndex + 1) % int(_bootstrap.size());
    if (next == 0)
        return false;
    log(QStringLiteral("forwarder: ") + _bootstrap[_bootstrapIndex].toString() +
        QStringLiteral(" did not answer, trying ") + _bootstrap[next].toString());
    _bootstrapIndex = next;
    std::erase_if(_retired, [](const std::unique_ptr<DohClient>& c) { return c->idle(); });
    std::unique_ptr<DohClient> old = std::move(_client);
    buildClient();
    if (old) {
        old->close(false);
        _retired.push_back(std::move(old));
    }
    return true;
}

QCoro::Task<> DnsForwarder::awaitHook(QByteArray answer) {
    if (!onAnswer)
        co_return;
    QPointer<DnsForwarder> self(this);
    AsyncCompletion<bool> done;
    runDetached(runHook(onAnswer, std::move(answer), done), "forwarder hook");
    if (!done.isDone())
        watchHook(done);
    const bool inTime = co_await done;
    if (!inTime && self)
        log(QStringLiteral("forwarder: answer hook took longer than %1 ms")
                .arg(_options.hookTimeout.count()));
}

// One timer for every hook still running, not one a query: the waits all
// last hookTimeout, so they end in the order they began, and the timer is
// armed for the oldest one that has not finished.
void DnsForwarder::watchHook(AsyncCompletion<bool> done) {
    while (!_hookWaits.empty() && _hookWaits.front().done.isDone())
        _hookWaits.pop_front();
    _hookWaits.push_back({HookClock::now() + _options.hookTimeout, std::move(done)});
    if (!_hookTimer) {
        _hookTimer = new QTimer(this);
        _hookTimer->setSingleShot(true);
        connect(_hookTimer, &QTimer::timeout, this, [this] { expireHooks(); });
    }
    if (!_hookTimer->isActive())
        _hookTimer->start(_options.hookTimeout);
}

void DnsForwarder::expireHooks() {
    const auto now = HookClock::now();
    std::vector<AsyncCompletion<bool>> late;
    while (!_hookWaits.empty()) {
        HookWait& w = _hookWaits.front();
        if (!w.done.isDone() && w.deadline > now)
            break;
        if (!w.done.isDone())
            late.push_back(std::move(w.done));
        _hookWaits.pop_front();
    }
    if (!_hookWaits.empty())
        _hookTimer->start(std::chrono::ceil<std::chrono::milliseconds>(_hookWaits.front().deadline - now));
    // Last: each answer released here goes out before this returns.
    for (AsyncCompletion<bool>& d : late)
        d.complete(false);
}

// ---- UDP service

void DnsForwarder::readDatagrams(QUdpSocket* socket) {
    // Qt signals once for everything queued, so read it all. A pass is
    // bounded so the other sockets get their turn under a flood: having read,
    // the socket signals again for what is left. Reading only here matters:
    // a read event that finds nothing to read would leave Qt waiting for a
    // read that never comes, and the socket would fall silent for good.
    // One receive a datagram into a buffer that holds the largest: asking
    // for the size first, or whether one is there (a peek), would cost a
    // second system call. A receive that finds nothing ends the pass (Qt
    // reports it as a temporary error, and arms the read event again).
    // A quiet forwarder (no query in flight when the pass starts) reads one
    // datagram and returns: each read arms the read event again, so one that
    // is still queued brings the next pass at once, and the lone query of a
    // quiet moment costs no receive that finds nothing. Under load (queries
    // in flight) a pass reads until the socket is empty.
    if (_datagram.size() < 65536)
        _datagram.resize(65536);
    const int limit = _inFlight == 0 ? 1 : datagramsPerPass;
    for (int n = 0; n < limit; ++n) {
        QHostAddress peer;
        quint16 port = 0;
        const qint64 size = socket->readDatagram(_datagram.data(), _datagram.size(), &peer, &port);
        if (size < 0)
            break;
        if (_inFlight >= _options.maxInFlight) {
            ++_failed;
            continue;
        }
        QByteArray query(_datagram.constData(), size);
        if (const QueryVerdict v = screenQuery(query); v.kind != QueryVerdict::Kind::forward) {
            if (v.kind == QueryVerdict::Kind::formErr)
                socket->writeDatagram(v.reply, peer, port);
            continue;
        }
        if (!_running || !_client) {
            runDetached(serveDatagram(socket, std::move(query), peer, port), "forwarder udp");
            continue;
        }
        // A query's usual course (answered, no hook) is this one callback:
        // no task frames, no completions. Anything else is handed to the
        // tasks with the reply in hand.
        ++_inFlight;
        _client->post(query, [this, self = QPointer<DnsForwarder>(this),
                              socket = QPointer<QUdpSocket>(socket), query, peer, port,
                              generation = _clientGeneration](DohReply reply) mutable {
            if (!self)
                return;
            if (_running && reply.kind == DohReply::Kind::answered && reply.body.size() <= 65535 &&
                !onAnswer && checkAnswer(query, reply.body).isEmpty()) {
                _lastError.clear();
                ++_answered;
                --_inFlight;
                if (socket)
                    socket->writeDatagram(fitUdpAnswer(query, reply.body), peer, port);
                return;
            }
            runDetached(settleDatagram(socket, std::move(query), peer, port, std::move(reply), generation),
                        "forwarder udp");
        });
    }
}

QCoro::Task<> DnsForwarder::serveDatagram(QPointer<QUdpSocket> socket, QByteArray query, QHostAddress peer,
                                          quint16 port) {
    QPointer<DnsForwarder> self(this);
    ++_inFlight;
    std::optional<QByteArray> answer = co_await resolve(query);
    if (!self)
        co_return;
    co_await answerDatagram(socket, std::move(query), std::move(answer), peer, port);
}

QCoro::Task<> DnsForwarder::settleDatagram(QPointer<QUdpSocket> socket, QByteArray query, QHostAddress peer,
                                           quint16 port, DohReply reply, int generation) {
    QPointer<DnsForwarder> self(this);
    std::optional<QByteArray> answer;
    if (_running)
        answer = co_await settle(query, std::move(reply), generation, true);
    if (!self)
        co_return;
    co_await answerDatagram(socket, std::move(query), std::move(answer), peer, port);
}

// Counted in flight by the caller. The hook has the resolver's answer, also
// when the client gets it truncated.
QCoro::Task<> DnsForwarder::answerDatagram(QPointer<QUdpSocket> socket, QByteArray query,
                                           std::optional<QByteArray> answer, QHostAddress peer,
                                           quint16 port) {
    QPointer<DnsForwarder> self(this);
    if (!answer) {
        --_inFlight;
        ++_failed;
        if (_selfTest && _selfTest->port == port && peer.isLoopback())
            _selfTest->reply.complete(std::nullopt); // last: the self-test may end this forwarder
        co_return;
    }
    ++_answered;
    if (onAnswer) {
        co_await awaitHook(*answer);
        if (!self)
            co_return;
    }
    --_inFlight;
    if (socket)
        socket->writeDatagram(fitUdpAnswer(query, *answer), peer, port);
}

// A message goes to the resolver only when it is a query we can read (the
// URL holds the device's credential): our FORMERR, which the caller sends,
// counts as answered; a message dropped unanswered counts as failed.
QueryVerdict DnsForwarder::screenQuery(const QByteArray& query) {
    QueryVerdict verdict = checkQuery(query);
    if (verdict.kind == QueryVerdict::Kind::formErr)
        ++_answered;
    else if (verdict.kind == QueryVerdict::Kind::drop)
        ++_failed;
    return verdict;
}

// ---- TCP service

namespace {
// Queries a client has sent past the ones in flight wait in the socket; more
// than this is no client we serve.
constexpr qint64 tcpBacklogLimit = 1 << 20;
// Answers a client has not read yet: past this no new query is taken.
constexpr qint64 tcpUnreadLimit = 256 << 10;
} // namespace

void DnsForwarder::acceptConnections(QTcpServer* server) {
    while (server->hasPendingConnections()) {
        QTcpSocket* s = server->nextPendingConnection();
        if (!s)
            break;
        if (int(_tcpPeers.size()) >= _options.maxTcpConnections && !makeRoomForConnection()) {
            s->abort();
            s->deleteLater();
            continue;
        }
        s->setParent(this);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        TcpPeer& peer = _tcpPeers[s];
        peer.waitingSince = TcpClock::now();
        peer.deadline = new QTimer(s);
        peer.deadline->setSingleShot(true);
        connect(peer.deadline, &QTimer::timeout, this, [this, s] { forgetTcp(s); });
        peer.deadline->start(_options.tcpIdleTimeout);
        connect(s, &QIODevice::readyRead, this, [this, s] { takeTcpQueries(s); });
        connect(s, &QIODevice::bytesWritten, this, [this, s] { takeTcpQueries(s); });
        connect(s, &QAbstractSocket::errorOccurred, this, [this, s] { forgetTcp(s); });
        connect(s, &QAbstractSocket::disconnected, this, [this, s] { forgetTcp(s); });
        if (s->bytesAvailable() > 0)
            takeTcpQueries(s);
    }
}

// All connections taken: the one that has waited longest with nothing in
// flight goes (a server may close idle connections at any time, RFC 7766),
// so that idle or trickling clients cannot keep out one with a query. False
// when every connection has a query running.
bool DnsForwarder::makeRoomForConnection() {
    QTcpSocket* oldest = nullptr;
    TcpClock::time_point since = TcpClock::time_point::max();
    for (const auto& [socket, peer] : _tcpPeers)
        if (peer.inFlight == 0 && peer.waitingSince < since) {
            oldest = socket;
            since = peer.waitingSince;
        }
    if (!oldest)
        return false;
    forgetTcp(oldest);
    return true;
}

// Starts every whole query the socket holds, up to the connection's bound of
// queries in flight; the others wait in the socket until an answer is written.
void DnsForwarder::takeTcpQueries(QTcpSocket* s) {
    for (;;) {
        // Looked up again each time: a query that ends at once (a stopped
        // forwarder) may close the connection before serveTcp returns.
        const auto it = _tcpPeers.find(s);
        if (it == _tcpPeers.end())
            return;
        TcpPeer& peer = it->second;
        if (peer.draining || peer.inFlight >= _options.maxQueriesPerTcpConnection ||
            s->bytesToWrite() > tcpUnreadLimit)
            break;
        char len[2];
        if (s->bytesAvailable() < 2 || s->peek(len, 2) != 2)
            break;
        const qint64 size = (qint64(uchar(len[0])) << 8) | uchar(len[1]);
        if (s->bytesAvailable() < 2 + size)
            break;
        s->skip(2);
        QByteArray query = s->read(size);
        if (const QueryVerdict v = screenQuery(query); v.kind == QueryVerdict::Kind::formErr) {
            writeTcpAnswer(s, v.reply);
            // A whole query came: the idle wait starts again.
            if (peer.inFlight == 0) {
                peer.waitingSince = TcpClock::now();
                peer.deadline->start(_options.tcpIdleTimeout);
            }
            continue;
        } else if (v.kind == QueryVerdict::Kind::drop) {
            // Like a query the resolver did not answer.
            peer.draining = true;
            if (peer.inFlight == 0)
                forgetTcp(s);
            return;
        }
        if (_inFlight >= _options.maxInFlight) {
            // Like a query the resolver did not answer: counted, and the
            // connection closes once what runs on it is written.
            ++_failed;
            peer.draining = true;
            if (peer.inFlight == 0)
                forgetTcp(s);
            return;
        }
        if (peer.inFlight++ == 0)
            peer.deadline->stop();
        runDetached(serveTcp(s, std::move(query)), "forwarder tcp");
    }
    if (s->bytesAvailable() > tcpBacklogLimit)
        forgetTcp(s);
}

QCoro::Task<> DnsForwarder::serveTcp(QPointer<QTcpSocket> socket, QByteArray query) {
    QPointer<DnsForwarder> self(this);
    ++_inFlight;
    std::optional<QByteArray> answer = co_await resolve(std::move(query));
    if (!self)
        co_return;
    if (!answer) {
        --_inFlight;
        ++_failed;
        if (socket)
            finishTcpQuery(socket, false);
        co_return;
    }
    ++_answered;
    co_await awaitHook(*answer);
    if (!self)
        co_return;
    --_inFlight;
    if (!socket || !_tcpPeers.contains(socket.data()))
        co_return;
    writeTcpAnswer(socket, *answer);
    finishTcpQuery(socket, true);
}

// Length and message in one write: answers of one connection never
// interleave, in whatever order they complete.
void DnsForwarder::writeTcpAnswer(QTcpSocket* s, const QByteArray& answer) {
    QByteArray frame;
    frame.reserve(2 + answer.size());
    frame.append(char(answer.size() >> 8)).append(char(answer.size() & 0xff)).append(answer);
    s->write(frame);
    s->flush();
}

void DnsForwarder::finishTcpQuery(QTcpSocket* s, bool answered) {
    const auto it = _tcpPeers.find(s);
    if (it == _tcpPeers.end())
        return;
    TcpPeer& peer = it->second;
    --peer.inFlight;
    // A query the resolver did not answer closes the connection, as before
    // it carried several: the client learns at once and asks again. The
    // others in flight on it still get their answers first.
    if (!answered)
        peer.draining = true;
    if (peer.inFlight > 0)
        return;
    peer.waitingSince = TcpClock::now();
    // Also bounds a close that waits for a client that does not read.
    peer.deadline->start(_options.tcpIdleTimeout);
    if (peer.draining) {
        s->disconnectFromHost();
        return;
    }
    takeTcpQueries(s);
}

void DnsForwarder::forgetTcp(QTcpSocket* s) {
    if (_tcpPeers.erase(s) == 0)
        return;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

// ---- probes

QCoro::Task<bool> DnsForwarder::warmUp() {
    auto answer = co_await withTimeout(resolve(probeQuery(warmUpId, dohHost())), 12s);
    co_return answer&&* answer && (*answer)->size() >= 12;
}

QCoro::Task<bool> DnsForwarder::selfTest() {
    if (_boundAddress.isEmpty())
        co_return false;
    QPointer<DnsForwarder> self(this);
    const QByteArray query = probeQuery(selfTestId, dohHost());
    const QHostAddress target(_boundAddress);
    const quint16 port = _options.port;
    std::unique_ptr<QUdpSocket, DeleteLater> socket(new QUdpSocket);
    if (!socket->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        log(QStringLiteral("forwarder: self-test could not send — ") + socket->errorString());
        co_return false;
    }
    AsyncCompletion<std::optional<QByteArray>> reply;
    QUdpSocket* s = socket.get();
    connect(s, &QIODevice::readyRead, s, [s, reply] {
        if (s->hasPendingDatagrams())
            reply.complete(s->receiveDatagram().data());
    });
    if (s->writeDatagram(query, target, port) != query.size()) {
        log(QStringLiteral("forwarder: self-test could not send — ") + s->errorString());
        co_return false;
    }
    QTimer::singleShot(9s, s, [reply] { reply.complete(std::nullopt); });
    // The resolver's reply to it may fail the check of answers, and then
    // nothing comes: that failure ends the wait too.
    _selfTest = SelfTestWait{s->localPort(), reply};
    const std::optional<QByteArray> got = co_await reply;
    if (self && _selfTest && _selfTest->port == s->localPort())
        _selfTest.reset();
    co_return got && got->size() >= 12 && uchar(got->at(0)) == 0x7A && uchar(got->at(1)) == 0x5C;
}

QCoro::Task<bool> DnsForwarder::systemLookupReachesUs() {
    QPointer<DnsForwarder> self(this);
    const qint64 before = _answered + _failed;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString name =
        QStringLiteral("probe-") + QString::number(micros, 36) + QLatin1Char('.') + dohHost();
    if (const auto server = _options.systemDnsServer ? _options.systemDnsServer() : std::nullopt) {
        co_await lookupThrough(*server, name, 5s);
    } else {
        std::unique_ptr<QObject, DeleteLater> context(new QObject);
        AsyncCompletion<bool> done;
        const int id =
            QHostInfo::lookupHost(name, context.get(), [done](const QHostInfo&) { done.complete(true); });
        QTimer::singleShot(5s, context.get(), [done] { done.complete(false); });
        if (!co_await done)
            QHostInfo::abortHostLookup(id);
    }
    if (!self)
        co_return false;
    co_return _answered + _failed > before;
}

// ---- texts

QString DnsForwarder::scrub(QString text) const {
    // The URL's path and query are the device's credential; Qt's texts like
    // to quote URLs whole.
    if (text.isEmpty())
        return text;
    const QString origin = _url.scheme() + QStringLiteral("://") + _url.authority();
    for (const QString& whole : {_url.toString(QUrl::FullyEncoded), _url.toString(), _dohUrl})
        if (!whole.isEmpty())
            text.replace(whole, origin + QStringLiteral("/…"));
    QStringList secrets;
    for (QUrl::ComponentFormattingOption f : {QUrl::FullyEncoded, QUrl::PrettyDecoded}) {
        secrets << _url.path(f) << _url.query(f);
        for (const QString& segment : _url.path(f).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            secrets << segment;
        for (const QString& item : _url.query(f).split(QLatin1Char('&'), Qt::SkipEmptyParts))
            secrets << item << item.section(QLatin1Char('='), 1);
    }
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& s : secrets)
        if (s.size() >= 4)
            text.replace(s, QStringLiteral("…"));
    return text;
}

void DnsForwarder::setLastError(const QString& text) {
    _lastError = scrub(text);
}

void DnsForwarder::log(const QString& line) {
    // A flood of one failure is one line a second, not one a query.
    const QString text = scrub(line);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (text == _lastLog && now - _lastLogAt < 1000) {
        ++_suppressedLogs;
        return;
    }
    if (_suppressedLogs > 0)
        qDebug().noquote()
            << QStringLiteral("forwarder: (previous line repeated %1 more times)").arg(_suppressedLogs);
    _suppressedLogs = 0;
    _lastLog = text;
    _lastLogAt = now;
    qDebug().noquote() << text;
}

} // namespace quelbor
