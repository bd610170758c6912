// The forwarder against a real DoH server (dnsdist over TLS with a throwaway
// CA), asked by real clients (dig, kdig) at port 53 — inside a network
// namespace of its own (see dns_forwarder.cmake).
#include "app/features/dns/dns_forwarder.h"
#include "app/features/dns/windows_tunnel.h"
#include "tests/integration/doh_test_server.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace quelbor;
using namespace quelbor::test;
using namespace std::chrono_literals;

namespace {

const QString dohUrl = QStringLiteral("https://doh.test/dns-query?token=s3cr3t-device-key");

ToolRun dig(const QString& server, const QStringList& args) {
    return runTool("dig", QStringList{"@" + server, "+tries=1", "+time=2"} + args);
}
ToolRun kdig(const QString& server, const QStringList& args) {
    return runTool("kdig", QStringList{"@" + server, "+retry=0", "+timeout=2"} + args);
}

QByteArray framed(const QByteArray& q) {
    QByteArray f;
    f.append(char(q.size() >> 8)).append(char(q.size() & 0xff)).append(q);
    return f;
}

std::optional<QByteArray> udpAsk(const QString& address, const QByteArray& query,
                                 std::chrono::milliseconds wait = 3s) {
    QUdpSocket s;
    s.writeDatagram(query, QHostAddress(address), 53);
    if (!spinUntil([&] { return s.hasPendingDatagrams(); }, wait))
        return std::nullopt;
    return s.receiveDatagram().data();
}

// What the server sent on one TCP connection until `answers` whole answers
// came (the connection stays open for more).
QByteArray tcpExchange(const QString& address, const QList<QByteArray>& segments, int answers = 1) {
    QTcpSocket s;
    s.connectToHost(QHostAddress(address), 53);
    if (!spinUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }, 3s))
        return {};
    for (const QByteArray& seg : segments) {
        s.write(seg);
        s.flush();
        spinFor(100ms);
    }
    QByteArray got;
    spinUntil(
        [&] {
            got += s.readAll();
            int whole = 0;
            for (int at = 0; got.size() - at >= 2; ++whole) {
                const int length = (uchar(got[at]) << 8) | uchar(got[at + 1]);
                if (got.size() - at < 2 + length)
                    break;
                at += 2 + length;
            }
            return whole >= answers || s.state() == QAbstractSocket::UnconnectedState;
        },
        10s);
    return got + s.readAll();
}

} // namespace

class ForwarderAgainstDnsdist : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca = new ThrowawayCa;
        server = new DohTestServer(*ca, "127.0.0.10");
    }
    static void TearDownTestSuite() {
        delete server;
        delete ca;
    }

    static DnsForwarder::Options trusting() {
        DnsForwarder::Options o;
        o.extraCaCertificates = QSslCertificate::fromPath(ca->caFile());
        return o;
    }
    std::unique_ptr<DnsForwarder> started(QList<QHostAddress> bootstrap = {QHostAddress("127.0.0.10")},
                                          QString url = dohUrl) {
        auto f = std::make_unique<DnsForwarder>(url, bootstrap, trusting());
        EXPECT_TRUE(f->start()) << f->bindError().toStdString();
        return f;
    }

    static inline ThrowawayCa* ca = nullptr;
    static inline DohTestServer* server = nullptr;
};

TEST_F(ForwarderAgainstDnsdist, DigAndKdigOverUdpAndTcp) {
    auto f = started();
    EXPECT_EQ(f->boundAddress(), "127.0.0.1");
    for (const ToolRun& r : {dig("127.0.0.1", {"a.test"}), dig("127.0.0.1", {"+tcp", "a.test"}),
                             kdig("127.0.0.1", {"a.test"}), kdig("127.0.0.1", {"+tcp", "a.test"})}) {
        EXPECT_TRUE(r.output.contains("NOERROR")) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains("192.0.2.1")) << r.output.toStdString();
    }
    EXPECT_EQ(f->answered(), 4);
    EXPECT_EQ(f->failed(), 0);
    if (f->hasIpv6()) {
        const ToolRun r = dig("::1", {"a.test"});
        EXPECT_TRUE(r.output.contains("192.0.2.1")) << r.output.toStdString();
    }
}

TEST_F(ForwarderAgainstDnsdist, TakenLoopbackAddressMovesToTheNext) {
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress("127.0.0.1"), 53, QAbstractSocket::DontShareAddress));
    auto f = started();
    EXPECT_EQ(f->boundAddress(), "127.0.0.2");
    const ToolRun r = dig("127.0.0.2", {"a.test"});
    EXPECT_TRUE(r.output.contains("192.0.2.1")) << r.output.toStdString();
}

TEST_F(ForwarderAgainstDnsdist, StepsOverARefusingBootstrapOnceAndNeverBack) {
    // .13 refuses at first; .12 answers.
    auto second = std::make_unique<DohTestServer>(*ca, "127.0.0.12");
    auto f = started({QHostAddress("127.0.0.13"), QHostAddress("127.0.0.12")});
    EXPECT_TRUE(dig("127.0.0.1", {"a.test"}).output.contains("192.0.2.1"));
    EXPECT_EQ(f->currentBootstrap().toString(), "127.0.0.12");
    EXPECT_TRUE(kdig("127.0.0.1", {"a.test"}).output.contains("192.0.2.1"));
    EXPECT_EQ(f->answered(), 2);

    // Now .12 goes away and .13 would answer: the forwarder does not go back.
    second->stop();
    DohTestServer first(*ca, "127.0.0.13");
    const ToolRun r = dig("127.0.0.1", {"a.test"});
    EXPECT_FALSE(r.output.contains("192.0.2.1")) << r.output.toStdString();
    EXPECT_TRUE(spinUntil([&] { return f->failed() == 1; }));
    EXPECT_TRUE(f->lastError().startsWith("connection to doh.test (127.0.0.12:443) failed"))
        << f->lastError().toStdString();
    EXPECT_EQ(f->currentBootstrap().toString(), "127.0.0.12");
}

TEST_F(ForwarderAgainstDnsdist, Status403GivesNoAnswer) {
    auto f = started();
    const ToolRun r = dig("127.0.0.1", {"forbidden.test"});
    EXPECT_FALSE(r.output.contains("status:")) << r.output.toStdString();
    EXPECT_TRUE(spinUntil([&] { return f->failed() == 1; }));
    EXPECT_EQ(f->answered(), 0);
    EXPECT_EQ(f->lastError(), "resolver answered HTTP 403");
}

TEST_F(ForwarderAgainstDnsdist, TcpLengthAndQueryInTwoSegments) {
    auto f = started();
    const QByteArray q = DnsForwarder::probeQuery(0x1111, "a.test");
    const QByteArray got = tcpExchange("127.0.0.1", {framed(q).left(2), framed(q).mid(2)});
    ASSERT_GE(got.size(), 14);
    const int length = (uchar(got[0]) << 8) | uchar(got[1]);
    EXPECT_EQ(got.size(), 2 + length); // one whole answer
    EXPECT_EQ(got.mid(2, 2), QByteArray::fromHex("1111"));
    EXPECT_TRUE(got.contains(QByteArray::fromHex("c0000201"))); // 192.0.2.1
    EXPECT_EQ(f->answered(), 1);
}

TEST_F(ForwarderAgainstDnsdist, TcpTwoQueriesBackToBackGetTwoAnswers) {
    auto f = started();
    const QByteArray a = DnsForwarder::probeQuery(0x2222, "a.test"),
                     b = DnsForwarder::probeQuery(0x3333, "a.test");
    const QByteArray got = tcpExchange("127.0.0.1", {framed(a) + framed(b)}, 2);
    ASSERT_GE(got.size(), 14);
    const int first = 2 + ((uchar(got[0]) << 8) | uchar(got[1]));
    ASSERT_GE(got.size(), first + 14);
    EXPECT_EQ(got.size(), first + 2 + ((uchar(got[first]) << 8) | uchar(got[first + 1])));
    EXPECT_EQ((QSet<QByteArray>{got.mid(2, 2), got.mid(first + 2, 2)}),
              (QSet<QByteArray>{QByteArray::fromHex("2222"), QByteArray::fromHex("3333")}));
    EXPECT_EQ(f->answered(), 2);
}

TEST_F(ForwarderAgainstDnsdist, ProbeQueryIsUnderstoodByARealServer) {
    auto f = started();
    EXPECT_TRUE(QCoro::waitFor(f->warmUp()));
    const auto answer = udpAsk("127.0.0.1", DnsForwarder::probeQuery(DnsForwarder::warmUpId, "a.test"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->left(2), QByteArray::fromHex("5a7c"));
    EXPECT_EQ(uchar(answer->at(3)) & 0x0f, 0);                 // NOERROR
    EXPECT_EQ(answer->mid(6, 2), QByteArray::fromHex("0001")); // one answer
    EXPECT_TRUE(answer->contains(QByteArray::fromHex("0004c0000201"))) << answer->toHex().toStdString();
    EXPECT_TRUE(QCoro::waitFor(f->selfTest()));
}

// dnsdist answers 200 with three bytes: no answer for the client, so the
// self-test's own exchange fails, and that decides, not the 9 s wait.
TEST_F(ForwarderAgainstDnsdist, ShortSelfTestReplyFailsAtOnce) {
    auto f = started({QHostAddress("127.0.0.10")}, "https://doh.test/short");
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(QCoro::waitFor(f->selfTest()));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(f->answered(), 0);
    EXPECT_EQ(f->failed(), 1);
    // ("short" is a part of this URL's path, so the text hides it.)
    EXPECT_EQ(f->lastError(), "resolver answer too … for a DNS message (3 bytes)");
}

TEST_F(ForwarderAgainstDnsdist, AnswerLargerThan512BytesOverTcp) {
    auto f = started();
    const ToolRun r = kdig("127.0.0.1", {"+tcp", "big.test", "TXT"});
    EXPECT_TRUE(r.output.contains("NOERROR")) << r.output.toStdString();
    EXPECT_EQ(r.output.count("big.test."), 5) << r.output.toStdString(); // question + 4 records
    const QByteArray q = DnsForwarder::probeQuery(0x4444, "big.test");
    QByteArray txt = q;
    txt[txt.size() - 3] = 16; // type TXT
    const QByteArray got = tcpExchange("127.0.0.1", {framed(txt)});
    EXPECT_GT(got.size(), 2 + 512);
    EXPECT_EQ(got.size(), 2 + ((uchar(got[0]) << 8) | uchar(got[1])));
}

TEST_F(ForwarderAgainstDnsdist, PassesQueriesAndAnswersByteForByte) {
    auto f = started();
    // Mixed-case name, EDNS with an option, odd id: what a client sends is what
    // the resolver sees, and its answer comes back unchanged.
    QByteArray q = QByteArray::fromHex("beef0120000100000000000101") + "A" + QByteArray::fromHex("04") +
                   "tEsT" + QByteArray::fromHex("0000010001") +
                   QByteArray::fromHex("00002904d0000000000008000a0004a1b2c3d4");
    q[12] = 1;
    auto direct = makeHttpsDohClient([&] {
        DohEndpoint ep;
        ep.host = "doh.test";
        ep.target = "/dns-query";
        ep.address = QHostAddress("127.0.0.10");
        ep.extraCaCertificates = QSslCertificate::fromPath(ca->caFile());
        return ep;
    }());
    const DohReply expected = QCoro::waitFor(postAsync(*direct, q));
    ASSERT_EQ(expected.kind, DohReply::Kind::answered) << expected.error.toStdString();
    EXPECT_EQ(udpAsk("127.0.0.1", q), expected.body);
    const QByteArray viaTcp = tcpExchange("127.0.0.1", {framed(q)});
    EXPECT_EQ(viaTcp.mid(2), expected.body);
    EXPECT_TRUE(expected.body.contains("A\x04tEsT"));
}

// What is no query never goes to the resolver (its URL holds the device's
// credential): a datagram too short for a header gets nothing, a query with a
// label of 64 bytes gets FORMERR from us; a real answer follows as before.
TEST_F(ForwarderAgainstDnsdist, MalformedQueryNeverReachesTheResolver) {
    auto f = started();
    EXPECT_FALSE(udpAsk("127.0.0.1", QByteArray::fromHex("12340100ffff"), 1s));
    ASSERT_TRUE(spinUntil([&] { return f->failed() == 1; }));
    const QByteArray label64 = QByteArray::fromHex("432101000001000000000000") + char(64) +
                               QByteArray(64, 'a') + QByteArray::fromHex("0000010001");
    EXPECT_EQ(udpAsk("127.0.0.1", label64).value_or("none").toHex(), "432181810000000000000000");
    EXPECT_TRUE(f->lastError().isEmpty()) << f->lastError().toStdString();
    const QByteArray q = DnsForwarder::probeQuery(0x2468, "a.test");
    const auto answer = udpAsk("127.0.0.1", q);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->left(2), q.left(2));
    EXPECT_EQ(f->answered(), 2);
    EXPECT_EQ(f->failed(), 1);
}

TEST_F(ForwarderAgainstDnsdist, TlsVerifiesTheNameAtThePinnedAddress) {
    {
        auto f = started({QHostAddress("127.0.0.10")}, "https://other.test/dns-query");
        EXPECT_FALSE(QCoro::waitFor(f->warmUp()));
        EXPECT_TRUE(f->lastError().startsWith("TLS handshake with other.test (127.0.0.10:443) failed: "))
            << f->lastError().toStdString();
    }
    DnsForwarder untrusting(dohUrl, {QHostAddress("127.0.0.10")});
    ASSERT_TRUE(untrusting.start());
    EXPECT_FALSE(QCoro::waitFor(untrusting.warmUp()));
    EXPECT_TRUE(untrusting.lastError().startsWith("TLS handshake with doh.test"))
        << untrusting.lastError().toStdString();
    EXPECT_FALSE(untrusting.lastError().contains("s3cr3t"));
}

TEST_F(ForwarderAgainstDnsdist, LoadFromManySocketsLosesNothing) {
    // dnsperf from eight sockets with 200 queries outstanding: every query is
    // answered; a listener that stops reading would lose them by the hundred.
    auto f = started();
    QTemporaryFile names;
    ASSERT_TRUE(names.open());
    for (int i = 0; i < 2000; ++i)
        names.write(QByteArray("a.test A\n"));
    names.flush();
    const ToolRun r = runTool(
        "dnsperf", {"-s", "127.0.0.1", "-d", names.fileName(), "-l", "2", "-c", "8", "-q", "200", "-t", "4"},
        20s);
    EXPECT_TRUE(r.output.contains(QRegularExpression("Queries lost:\\s+0 "))) << r.output.toStdString();
    EXPECT_EQ(f->failed(), 0);
    EXPECT_GT(f->answered(), 200);
}

TEST_F(ForwarderAgainstDnsdist, AnswersWhileTheMainThreadIsBlocked) {
    // The product's forwarder runs on the DNS thread: a main thread that does
    // not return to its loop for two seconds holds back no answer; the answer
    // hook runs on the DNS thread, before each answer, without the main thread.
    std::shared_ptr<TunnelForwarder> f =
        dnsForwarderFactory(trusting())(dohUrl, {QHostAddress("127.0.0.10")});
    ASSERT_TRUE(await(f->start())) << f->bindError().toStdString();
    ASSERT_TRUE(await(f->warmUp())) << f->lastError().toStdString();
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    std::mutex hookMutex;
    std::vector<Qt::HANDLE> hookThreads;
    f->setOnAnswer([&](QByteArray) -> QCoro::Task<> {
        const std::lock_guard lock(hookMutex);
        hookThreads.push_back(QThread::currentThreadId());
        co_return;
    });
    spinFor(50ms); // the hook reaches the DNS thread

    using Clock = std::chrono::steady_clock;
    struct Exchange {
        Clock::time_point sent;
        std::optional<Clock::time_point> answered;
    };
    std::vector<Exchange> exchanges;
    std::atomic<bool> blocking{false}, done{false};
    // A client of its own thread asks every 50 ms while the main thread sleeps.
    std::thread asker([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(53);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        while (!blocking)
            std::this_thread::sleep_for(1ms);
        for (quint16 id = 1; !done; ++id) {
            const QByteArray q = DnsForwarder::probeQuery(id, "a.test");
            Exchange e{Clock::now(), std::nullopt};
            ::sendto(fd, q.constData(), size_t(q.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd p{fd, POLLIN, 0};
            char buf[1500];
            // Only the answer to this query counts (a late one to an earlier
            // query carries that query's id).
            while (::poll(&p, 1, 3000) == 1) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n >= 12 && uchar(buf[0]) == (id >> 8) && uchar(buf[1]) == (id & 0xff)) {
                    e.answered = Clock::now();
                    break;
                }
            }
            exchanges.push_back(e);
            std::this_thread::sleep_for(50ms);
        }
        ::close(fd);
    });
    const Clock::time_point blockStart = Clock::now();
    blocking = true;
    std::this_thread::sleep_for(2s); // the main thread is busy: no event of it runs
    const Clock::time_point blockEnd = Clock::now();
    done = true;
    asker.join();

    // Every query sent well inside the block was answered inside it.
    int inside = 0;
    for (const Exchange& e : exchanges) {
        if (e.sent > blockEnd - 500ms)
            continue;
        ++inside;
        ASSERT_TRUE(e.answered) << "query sent " << (e.sent - blockStart) / 1ms
                                << " ms into the block got no answer";
        EXPECT_LT(*e.answered, blockEnd) << "answered only after the main thread woke";
    }
    EXPECT_GE(inside, 10);
    EXPECT_GE(f->answered(), inside + 1);
    // The hook had every answer before its asker, on the DNS thread.
    {
        const std::lock_guard lock(hookMutex);
        EXPECT_GE(int(hookThreads.size()), inside);
        for (Qt::HANDLE t : hookThreads)
            EXPECT_NE(t, mainThread);
    }

    // Stopped and released, the thread is gone and port 53 is free again.
    f->stop();
    f.reset();
    QUdpSocket again;
    EXPECT_TRUE(again.bind(QHostAddress("127.0.0.1"), 53, QAbstractSocket::DontShareAddress))
        << again.errorString().toStdString();
}

TEST_F(ForwarderAgainstDnsdist, SystemLookupReachesUsOnlyWhenTheSystemAsksUs) {
    if (qgetenv("QUELBOR_TEST_RESOLVER") != "127.0.0.1")
        GTEST_SKIP() << "needs a resolv.conf that points at 127.0.0.1 (see dns_forwarder.cmake)";
    {
        auto f = started();
        EXPECT_TRUE(QCoro::waitFor(f->systemLookupReachesUs()));
        EXPECT_GE(f->answered() + f->failed(), 1);
    }
    QUdpSocket squatter; // the system asks 127.0.0.1, we listen on 127.0.0.2
    ASSERT_TRUE(squatter.bind(QHostAddress("127.0.0.1"), 53, QAbstractSocket::DontShareAddress));
    auto f = started();
    ASSERT_EQ(f->boundAddress(), "127.0.0.2");
    EXPECT_FALSE(QCoro::waitFor(f->systemLookupReachesUs()));
}

TEST_F(ForwarderAgainstDnsdist, CommandLineTool) {
    QProcess tool;
    tool.start(QStringLiteral(DNSFORWARD_PATH),
               {"--doh-url", dohUrl, "--bootstrap", "127.0.0.10", "--ca-file", ca->caFile()});
    ASSERT_TRUE(spinUntil([&] { return tool.canReadLine(); }, 5s))
        << tool.readAllStandardError().toStdString();
    EXPECT_EQ(tool.readLine(), "listening on 127.0.0.1:53\n");
    EXPECT_TRUE(dig("127.0.0.1", {"a.test"}).output.contains("192.0.2.1"));
    // Everything taken: it says why and exits non-zero.
    QUdpSocket squatter2, squatter53;
    ASSERT_TRUE(squatter2.bind(QHostAddress("127.0.0.2"), 53, QAbstractSocket::DontShareAddress));
    ASSERT_TRUE(squatter53.bind(QHostAddress("127.0.0.53"), 53, QAbstractSocket::DontShareAddress));
    QProcess second;
    second.start(QStringLiteral(DNSFORWARD_PATH), {"--doh-url", dohUrl, "--bootstrap", "127.0.0.10"});
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, 5s));
    EXPECT_NE(second.exitCode(), 0);
    const QString why = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(why.contains("bind 127.0.0.1:53 failed")) << why.toStdString();
    EXPECT_TRUE(why.contains("bind 127.0.0.53:53 failed")) << why.toStdString();

    tool.terminate();
    ASSERT_TRUE(spinUntil([&] { return tool.state() == QProcess::NotRunning; }, 5s));
    const QString rest = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(rest.contains("answered 1, failed 0")) << rest.toStdString();
    EXPECT_EQ(tool.exitCode(), 0);
}
