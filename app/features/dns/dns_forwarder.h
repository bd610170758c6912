#pragma once
// The DNS server that Windows is pointed at while connected: UDP and TCP on a
// loopback address at port 53, every query sent unchanged as a DNS-over-HTTPS
// POST to the device's resolver, every answer returned unchanged. A message
// that is no query gets FORMERR from us and never reaches the resolver, and
// only an answer to the query reaches the client (dns_answer_check.h). It reaches
// the resolver by the addresses looked up before Windows' DNS was changed.
// An answer larger than a UDP client takes goes to it truncated (TC set), and
// the client asks again over TCP (udp_answer_fit.h). A TCP connection carries
// any number of queries, answered as they complete (RFC 7766).
//
// Threading: a forwarder owns its listeners, its TCP connections, its DoH
// client (and the clients it stepped over) and runs them and its hook on the
// thread it lives on (in the product the DNS thread of dns_thread.h, reached
// from the main thread by queued calls only; in the tests and the
// command-line tool the main thread); every member is called there, and it
// is destroyed there. Only answered(), failed() and refused() may be read from any
// thread. The hook must not wait for another thread: every answer waits for it.

#include "app/features/dns/dns_answer_check.h"
#include "app/features/dns/doh_client.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTcpServer;
class QTimer;
class QTcpSocket;
class QUdpSocket;

namespace quelbor {

class DnsForwarder : public QObject {
public:
    using AnswerHook = std::function<QCoro::Task<>(QByteArray answer)>;

    // The defaults are the product's; tests and the command-line tool change
    // the listening addresses, the trust anchors or the client.
    struct Options {
        QStringList candidates{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"),
                               QStringLiteral("127.0.0.53")};
        QString ipv6Address = QStringLiteral("::1");
        quint16 port = 53;
        bool allowPlainHttp = false;                // tests only: a DoH URL without TLS
        QList<QSslCertificate> extraCaCertificates; // added to the system roots
        DohClientFactory clientFactory;             // empty: the HTTPS client
        int maxInFlight = 1024;                     // past it a query is dropped and counted failed
        int maxTcpConnections = 256;                // past it the longest idle one makes room
        int maxQueriesPerTcpConnection = 32;        // in flight at once; the rest wait in the socket
        // A connection with nothing in flight closes this long after it was
        // accepted or gave its last answer, unless a whole query came first;
        // bytes that make no whole query do not put it off.
        std::chrono::milliseconds tcpIdleTimeout{10000};
        std::chrono::milliseconds hookTimeout{250};
        // The server the system's resolver asks, where the platform says
        // (system_lookup.h); none, or no function: the machine's own resolver.
        std::function<std::optional<QHostAddress>()> systemDnsServer;
    };

    DnsForwarder(QString dohUrl, QList<QHostAddress> bootstrap, QObject* parent = nullptr);
    DnsForwarder(QString dohUrl, QList<QHostAddress> bootstrap, Options options, QObject* parent = nullptr);
    ~DnsForwarder() override;

    // Binds the first free candidate (UDP and TCP) and ::1 when it can; false
    // when no candidate binds (bindError says why).
    bool start();
    // Closes the listeners and the client, aborting running exchanges.
    // Counters, lastError and bindError stay readable.
    void stop();

    // One DoH exchange for the resolver's own host (at most 12 s).
    QCoro::Task<bool> warmUp();
    // One query through our own UDP listener (at most 9 s).
    QCoro::Task<bool> selfTest();
    // Whether a lookup through the system's resolver reached us (at most 5 s).
    QCoro::Task<bool> systemLookupReachesUs();

    // Awaited with every answer before it is sent, at most hookTimeout; runs
    // on the forwarder's thread.
    AnswerHook onAnswer;

    qint64 answered() const { return _answered.load(std::memory_order_relaxed); }
    qint64 failed() const { return _failed.load(std::memory_order_relaxed); }
    // Exchanges the resolver refused (401 or 403: the device's address withdrawn).
    qint64 refused() const { return _refused.load(std::memory_order_relaxed); }
    const QString& lastError() const { return _lastError; }
    const QString& bindError() const { return _bindError; }
    const QString& boundAddress() const { return _boundAddress; }
    bool hasIpv6() const { return _udp6 != nullptr; }
    const QString& dohUrl() const { return _dohUrl; }
    const QList<QHostAddress>& bootstrap() const { return _bootstrap; }
    // The bootstrap address the client connects to now (null without bootstrap).
    QHostAddress currentBootstrap() const;

    // A standard query: recursion desired, one question of type A, class IN.
    static QByteArray probeQuery(quint16 id, const QString& name);

    static constexpr quint16 warmUpId = 0x5A7C;
    static constexpr quint16 selfTestId = 0x7A5C;

private:
    QString bindOn(const QString& address);
    void bindIpv6();
    void buildClient();
    QCoro::Task<std::optional<QByteArray>> resolve(QByteArray query, bool allowStepOver = true);
    // What a reply of the client of `generation` gives for `query`.
    QCoro::Task<std::optional<QByteArray>> settle(QByteArray query, DohReply reply, int generation,
                                                  bool allowStepOver);
    bool stepOverBootstrap();
    QCoro::Task<> awaitHook(QByteArray answer);
    void watchHook(AsyncCompletion<bool> done);
    void expireHooks();
    QueryVerdict screenQuery(const QByteArray& query);
    void readDatagrams(QUdpSocket* socket);
    QCoro::Task<> serveDatagram(QPointer<QUdpSocket> socket, QByteArray query, QHostAddress peer,
                                quint16 port);
    QCoro::Task<> settleDatagram(QPointer<QUdpSocket> socket, QByteArray query, QHostAddress peer,
                                 quint16 port, DohReply reply, int generation);
    QCoro::Task<> answerDatagram(QPointer<QUdpSocket> socket, QByteArray query,
                                 std::optional<QByteArray> answer, QHostAddress peer, quint16 port);
    struct TcpPeer;
    void acceptConnections(QTcpServer* server);
    bool makeRoomForConnection();
    void takeTcpQueries(QTcpSocket* socket);
    QCoro::Task<> serveTcp(QPointer<QTcpSocket> socket, QByteArray query);
    void writeTcpAnswer(QTcpSocket* socket, const QByteArray& answer);
    void finishTcpQuery(QTcpSocket* socket, bool answered);
    void forgetTcp(QTcpSocket* socket);
    void setLastError(const QString& text);
    QString scrub(QString text) const;
    void log(const QString& text);
    QString dohHost();

    QString _dohUrl;
    QList<QHostAddress> _bootstrap;
    Options _options;
    QUrl _url;
    QString _urlError;

    QUdpSocket* _udp4 = nullptr;
    QUdpSocket* _udp6 = nullptr;
    QTcpServer* _tcp4 = nullptr;
    QTcpServer* _tcp6 = nullptr;
    using TcpClock = std::chrono::steady_clock;
    struct TcpPeer {
        QTimer* deadline = nullptr; // runs while nothing is in flight
        TcpClock::time_point waitingSince;
        int inFlight = 0;
        bool draining = false; // takes no new query; closes once the running ones are written
    };
    std::unordered_map<QTcpSocket*, TcpPeer> _tcpPeers;
    QByteArray _datagram; // receive buffer
    std::unique_ptr<DohClient> _client;
    std::vector<std::unique_ptr<DohClient>> _retired; // stepped over; finishing what they run
    int _clientGeneration = 0;
    int _bootstrapIndex = 0;
    QString _dohHost;
    bool _running = false;
    int _inFlight = 0;

    std::atomic<qint64> _answered = 0;
    std::atomic<qint64> _failed = 0;
    std::atomic<qint64> _refused = 0;
    QString _bindError;
    QString _lastError;
    QString _boundAddress;

    using HookClock = std::chrono::steady_clock;
    struct HookWait {
        HookClock::time_point deadline;
        AsyncCompletion<bool> done;
    };
    std::deque<HookWait> _hookWaits; // hooks still running, oldest first
    QTimer* _hookTimer = nullptr;    // armed for the oldest of them

    struct SelfTestWait {
        quint16 port = 0; // the self-test's own socket
        AsyncCompletion<std::optional<QByteArray>> reply;
    };
    std::optional<SelfTestWait> _selfTest; // while a self-test waits for its reply

    QString _lastLog;
    qint64 _lastLogAt = 0;
    int _suppressedLogs = 0;

    friend struct InFlightGuard;
};

} // namespace quelbor
