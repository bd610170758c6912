#include "app/features/dns/dns_forwarder.h"

#include "tests/support/loopback_http_fake.h"
#include "tests/support/qt_test.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

using namespace quelbor;
using namespace std::chrono_literals;
using quelbor::test::await;
using quelbor::test::spinUntil;

namespace {

// What a resolver answers to `query`: the query with QR and RA set (no records).
QByteArray answerTo(QByteArray query) {
    query[2] = char(query[2] | 0x80);
    query[3] = char(query[3] | 0x80);
    return query;
}

// A DoH client that answers from a script and records what it was sent.
struct FakeDoh {
    struct Call {
        QString address;
        QByteArray body;
        QByteArray target;
    };
    std::function<DohReply(const Call&)> respond = [](const Call& c) {
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = answerTo(c.body);
        return r;
    };
    std::chrono::milliseconds delay{0};
    bool hold = false; // keep requests until release()
    QList<Call> calls;
    QStringList clientsFor; // bootstrap address of every client made
    std::deque<std::pair<Call, DohClient::Done>> held;

    void release() {
        while (!held.empty()) {
            auto [call, done] = std::move(held.front());
            held.pop_front();
            done(respond(call));
        }
    }

    DohClientFactory factory() {
        return [this](const DohEndpoint& ep) -> std::unique_ptr<DohClient> {
            clientsFor << ep.address.toString();
            return std::make_unique<Client>(*this, ep);
        };
    }

    class Client : public DohClient {
    public:
        Client(FakeDoh& fake, DohEndpoint ep)
            : _fake(fake)
            , _ep(std::move(ep)) {}
        void post(QByteArray message, Done done) override {
            Call call{_ep.address.toString(), message, _ep.target};
            _fake.calls << call;
            if (_fake.hold) {
                _fake.held.emplace_back(call, std::move(done));
                return;
            }
            DohReply reply = _fake.respond(call);
            QTimer::singleShot(_fake.delay, qApp, [done = std::move(done), reply]() { done(reply); });
        }
        void close(bool) override {}
        bool idle() const override { return true; }

    private:
        FakeDoh& _fake;
        DohEndpoint _ep;
    };
};

DohReply status(int code) {
    DohReply r;
    r.kind = DohReply::Kind::httpStatus;
    r.status = code;
    return r;
}
DohReply ioFailure(QString text) {
    DohReply r;
    r.kind = DohReply::Kind::failed;
    r.error = std::move(text);
    return r;
}

// A port free on every address the forwarder may bind, so tests do not need
// port 53 (the integration tests use the real one in a namespace of their own).
quint16 freePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 port = quint16(20000 + QRandomGenerator::global()->bounded(40000));
        bool ok = true;
        for (const char* a : {"127.0.0.1", "127.0.0.2", "127.0.0.53", "::1"}) {
            QUdpSocket u;
            QTcpServer t;
            const bool v6 = QByteArray(a) == "::1";
            const bool bound =
                u.bind(QHostAddress(QString::fromLatin1(a)), port, QAbstractSocket::DontShareAddress) &&
                t.listen(QHostAddress(QString::fromLatin1(a)), port);
            ok = ok && (bound || v6);
        }
        if (ok)
            return port;
    }
    return 0;
}

const QString url = QStringLiteral("https://doh.test/dns-query/s3cr3t-token?key=hunter22");

struct DnsForwarderTest : ::testing::Test {
    FakeDoh fake;
    quint16 port = freePort();

    DnsForwarder::Options options() {
        DnsForwarder::Options o;
        o.port = port;
        o.clientFactory = fake.factory();
        return o;
    }
    std::unique_ptr<DnsForwarder> make(QList<QHostAddress> bootstrap = {QHostAddress("192.0.2.1")},
                                       DnsForwarder::Options o = {}) {
        if (!o.clientFactory)
            o = options();
        return std::make_unique<DnsForwarder>(url, bootstrap, o);
    }

    // Sends one datagram and returns the first reply (or nothing in `wait`).
    std::optional<QByteArray> udpAsk(const QString& address, const QByteArray& query,
                                     std::chrono::milliseconds wait = 3s) {
        QUdpSocket s;
        s.writeDatagram(query, QHostAddress(address), port);
        if (!spinUntil([&] { return s.hasPendingDatagrams(); }, wait))
            return std::nullopt;
        return s.receiveDatagram().data();
    }
};

QByteArray query(quint16 id, const char* name = "example.com") {
    return DnsForwarder::probeQuery(id, name);
}

} // namespace

TEST(DnsForwarderProbe, QueryBytes) {
    const QByteArray expected = QByteArray::fromHex("5A7C01000001000000000000016101620000010001");
    EXPECT_EQ(DnsForwarder::probeQuery(0x5A7C, "a.b").toHex(), expected.toHex());
}

TEST_F(DnsForwarderTest, ServesUdpAndTcpAndCounts) {
    ASSERT_NE(port, 0);
    auto f = make();
    ASSERT_TRUE(f->start());
    EXPECT_EQ(f->boundAddress(), "127.0.0.1");
    const QByteArray q = query(0x1234);
    EXPECT_EQ(udpAsk("127.0.0.1", q), answerTo(q));
    EXPECT_EQ(f->answered(), 1);
    EXPECT_EQ(f->failed(), 0);
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].address, "192.0.2.1");
    EXPECT_EQ(fake.calls[0].target, "/dns-query/s3cr3t-token?key=hunter22");
    if (f->hasIpv6()) {
        EXPECT_EQ(udpAsk("::1", q), answerTo(q));
    }
}

TEST_F(DnsForwarderTest, TakenAddressStepsToTheNextCandidate) {
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress("127.0.0.1"), port, QAbstractSocket::DontShareAddress));
    auto f = make();
    ASSERT_TRUE(f->start());
    EXPECT_EQ(f->boundAddress(), "127.0.0.2");
    EXPECT_TRUE(f->bindError().isEmpty());
    EXPECT_EQ(udpAsk("127.0.0.2", query(7)), answerTo(query(7)));
}

TEST_F(DnsForwarderTest, NothingBindsGivesEveryFailureInOrder) {
    std::vector<std::unique_ptr<QTcpServer>> squatters;
    for (const char* a : {"127.0.0.1", "127.0.0.2", "127.0.0.53"}) {
        squatters.push_back(std::make_unique<QTcpServer>());
        ASSERT_TRUE(squatters.back()->listen(QHostAddress(QString::fromLatin1(a)), port));
    }
    auto f = make();
    EXPECT_FALSE(f->start());
    const QStringList parts = f->bindError().split("; ");
    ASSERT_EQ(parts.size(), 3) << f->bindError().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(parts[i].startsWith(QStringLiteral("bind %1:%2 failed: ")
                                            .arg(QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.53"}[i])
                                            .arg(port)))
            << parts[i].toStdString();
    EXPECT_TRUE(f->boundAddress().isEmpty());
}

TEST_F(DnsForwarderTest, Status403GivesNoAnswerAndTheExactError) {
    fake.respond = [](const FakeDoh::Call&) { return status(403); };
    auto f = make();
    ASSERT_TRUE(f->start());
    EXPECT_FALSE(udpAsk("127.0.0.1", query(1), 500ms));
    EXPECT_TRUE(spinUntil([&] { return f->failed() == 1; }));
    EXPECT_EQ(f->answered(), 0);
    EXPECT_EQ(f->lastError(), "resolver answered HTTP 403");
}

TEST_F(DnsForwarderTest, StepsOverToTheSecondBootstrapOnceAndNeverBack) {
    QSet<QString> refusing{"192.0.2.1"};
    fake.respond = [&](const FakeDoh::Call& c) {
        if (refusing.contains(c.address))
            return ioFailure("connection to doh.test (" + c.address + ":443) failed: Connection refused");
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = answerTo(c.body);
        return r;
    };
    auto f = make({QHostAddress("192.0.2.1"), QHostAddress("192.0.2.2")});
    ASSERT_TRUE(f->start());
    EXPECT_EQ(udpAsk("127.0.0.1", query(1)), answerTo(query(1)));
    EXPECT_EQ(f->currentBootstrap().toString(), "192.0.2.2");
    EXPECT_EQ(fake.clientsFor, (QStringList{"192.0.2.1", "192.0.2.2"}));
    EXPECT_TRUE(f->lastError().isEmpty());

    // Later the second fails too: no way back to the first, which would answer now.
    refusing = {"192.0.2.2"};
    EXPECT_FALSE(udpAsk("127.0.0.1", query(2), 500ms));
    EXPECT_EQ(fake.clientsFor.size(), 2);
    EXPECT_EQ(f->lastError(), "connection to doh.test (192.0.2.2:443) failed: Connection refused");
    EXPECT_EQ(f->answered(), 1);
    EXPECT_TRUE(spinUntil([&] { return f->failed() == 1; }));
}

TEST_F(DnsForwarderTest, BothBootstrapsFailingJoinsTheErrors) {
    fake.respond = [](const FakeDoh::Call& c) { return ioFailure("refused by " + c.address); };
    auto f = make({QHostAddress("192.0.2.1"), QHostAddress("192.0.2.2")});
    ASSERT_TRUE(f->start());
    EXPECT_FALSE(await(f->warmUp()));
    EXPECT_EQ(f->lastError(), "refused by 192.0.2.1; then refused by 192.0.2.2");
}

TEST_F(DnsForwarderTest, QueriesInFlightDuringTheStepOverAreRetriedOnTheNewAddress) {
    fake.hold = true;
    fake.respond = [](const FakeDoh::Call& c) {
        if (c.address == "192.0.2.1")
            return ioFailure("refused");
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = answerTo(c.body);
        return r;
    };
    auto f = make({QHostAddress("192.0.2.1"), QHostAddress("192.0.2.2")});
    ASSERT_TRUE(f->start());
    QUdpSocket client;
    for (quint16 id = 1; id <= 3; ++id)
        client.writeDatagram(query(id), QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return fake.held.size() == 3; }));
    fake.hold = false;
    fake.release();
    EXPECT_TRUE(spinUntil([&] { return f->answered() == 3; }));
    EXPECT_EQ(f->failed(), 0);
}

TEST_F(DnsForwarderTest, NeverLeaksTheUrlPathOrQuery) {
    fake.respond = [](const FakeDoh::Call&) {
        return ioFailure("Error transferring " + url + " - server replied: /dns-query/s3cr3t-token");
    };
    auto f = make();
    ASSERT_TRUE(f->start());
    EXPECT_FALSE(await(f->warmUp()));
    EXPECT_FALSE(f->lastError().isEmpty());
    for (const char* secret : {"s3cr3t-token", "hunter22", "key="})
        EXPECT_FALSE(f->lastError().contains(QLatin1String(secret))) << f->lastError().toStdString();
    EXPECT_TRUE(f->lastError().contains("doh.test")) << f->lastError().toStdString();
}

TEST_F(DnsForwarderTest, PlainHttpUrlIsRefused) {
    auto o = options();
    DnsForwarder f(QStringLiteral("http://doh.test/dns-query"), {QHostAddress("192.0.2.1")}, o);
    ASSERT_TRUE(f.start());
    EXPECT_FALSE(await(f.warmUp()));
    EXPECT_EQ(f.lastError(), "DoH URL refused: only https is allowed");
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_TRUE(fake.clientsFor.isEmpty());
}

// A message that is no query we can read gets FORMERR from us at once and
// never reaches the resolver (its URL holds the device's credential); a
// datagram too short for a header, or a response, gets nothing.
TEST_F(DnsForwarderTest, NotAQueryGetsFormErrAndIsNeverPosted) {
    auto f = make();
    ASSERT_TRUE(f->start());
    const QByteArray label64 = QByteArray::fromHex("abcd01000001000000000000") + char(64) +
                               QByteArray(64, 'a') + QByteArray("\0\0\1\0\1", 5);
    const QByteArray noQuestion = QByteArray::fromHex("abce01000000000000000000");
    EXPECT_EQ(udpAsk("127.0.0.1", label64).value_or("none").toHex(), "abcd81810000000000000000");
    EXPECT_EQ(udpAsk("127.0.0.1", noQuestion).value_or("none").toHex(), "abce81810000000000000000");
    EXPECT_EQ(f->answered(), 2);

    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    for (const QByteArray& d : {QByteArray::fromHex("abcd010000"), answerTo(query(6)), query(7)})
        client.writeDatagram(d, QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return client.hasPendingDatagrams(); }));
    EXPECT_EQ(client.receiveDatagram().data(), answerTo(query(7)));
    EXPECT_EQ(f->failed(), 2);
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].body, query(7));
}

TEST_F(DnsForwarderTest, ReadsEveryQueuedDatagramOfOneReadEvent) {
    auto f = make();
    ASSERT_TRUE(f->start());
    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    // All of them are queued before the forwarder reads once (within the
    // default socket buffers of both sides).
    constexpr int n = 200;
    for (int i = 0; i < n; ++i)
        client.writeDatagram(query(quint16(i)), QHostAddress("127.0.0.1"), port);
    QSet<QByteArray> got;
    spinUntil([&] {
        while (client.hasPendingDatagrams())
            got.insert(client.receiveDatagram().data());
        return got.size() == n;
    });
    EXPECT_EQ(got.size(), n);
    EXPECT_EQ(f->answered(), n);
}

TEST_F(DnsForwarderTest, QueriesPastTheInFlightBoundAreDroppedAndCounted) {
    fake.hold = true;
    auto o = options();
    o.maxInFlight = 4;
    auto f = make({QHostAddress("192.0.2.1")}, o);
    ASSERT_TRUE(f->start());
    QUdpSocket client;
    for (int i = 0; i < 10; ++i)
        client.writeDatagram(query(quint16(i)), QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return f->failed() == 6; }));
    EXPECT_EQ(fake.held.size(), 4u);
    fake.release();
    EXPECT_TRUE(spinUntil([&] { return f->answered() == 4; }));
}

namespace {
// What a stuck hook waits for: opened only when the test ends, so that no hook
// outlives its test (the leak check of the sanitizer run would see it).
struct StuckHooks {
    std::vector<AsyncCompletion<bool>> gates; // one each: a completion has one waiter
    AsyncCompletion<bool> next() { return gates.emplace_back(); }
    ~StuckHooks() {
        for (const AsyncCompletion<bool>& g : gates)
            g.complete(true);
    }
};
} // namespace

TEST_F(DnsForwarderTest, AStuckHookDelaysAnAnswerOnlyBriefly) {
    StuckHooks stuck;
    auto f = make();
    ASSERT_TRUE(f->start());
    QList<QByteArray> hooked;
    f->onAnswer = [&hooked, &stuck](QByteArray answer) -> QCoro::Task<> {
        hooked << answer;
        AsyncCompletion<bool> wait = stuck.next();
        co_await wait;
    };
    const QByteArray q = query(0x4242);
    EXPECT_EQ(udpAsk("127.0.0.1", q, 3s), answerTo(q));
    EXPECT_EQ(hooked, QList<QByteArray>{answerTo(q)});
}

// The hooks' waits share one timer: a stuck hook that began while an earlier
// one was still running (and then finished in time) is released too, and
// every answer goes out once.
TEST_F(DnsForwarderTest, HooksOfManyAnswersEachWaitOnlyBriefly) {
    StuckHooks stuck;
    auto o = options();
    o.hookTimeout = 200ms;
    auto f = make({QHostAddress("192.0.2.1")}, o);
    ASSERT_TRUE(f->start());
    QList<QByteArray> hooked;
    f->onAnswer = [&hooked, &stuck](QByteArray answer) -> QCoro::Task<> {
        hooked << answer;
        // Even ids finish within the wait; odd ids never do.
        if (uchar(answer.at(1)) % 2 == 0) {
            co_await QCoro::sleepFor(50ms);
        } else {
            AsyncCompletion<bool> wait = stuck.next();
            co_await wait;
        }
    };
    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    QSet<QByteArray> got;
    const auto collect = [&] {
        while (client.hasPendingDatagrams())
            got.insert(client.receiveDatagram().data());
    };
    for (quint16 id : {2, 4}) // quick ones first, so the timer is armed for them
        client.writeDatagram(query(id), QHostAddress("127.0.0.1"), port);
    quelbor::test::spinFor(100ms);
    for (quint16 id : {1, 3, 6})
        client.writeDatagram(query(id), QHostAddress("127.0.0.1"), port);
    EXPECT_TRUE(spinUntil([&] {
        collect();
        return got.size() == 5;
    }));
    EXPECT_EQ(got, (QSet<QByteArray>{answerTo(query(1)), answerTo(query(2)), answerTo(query(3)),
                                     answerTo(query(4)), answerTo(query(6))}));
    EXPECT_EQ(hooked.size(), 5);
    EXPECT_EQ(f->answered(), 5);
    quelbor::test::spinFor(300ms);
    collect();
    EXPECT_EQ(got.size(), 5); // none twice
}

// A forwarder destroyed while a hook still holds an answer: the answer is
// dropped, nothing is sent on the closed socket, nothing outlives it badly.
TEST_F(DnsForwarderTest, DestroyedWhileAHookHoldsAnAnswer) {
    auto f = make();
    ASSERT_TRUE(f->start());
    int hooked = 0;
    f->onAnswer = [&hooked](QByteArray) -> QCoro::Task<> {
        ++hooked;
        co_await QCoro::sleepFor(400ms);
    };
    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    client.writeDatagram(query(7), QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return hooked == 1; }));
    f.reset();
    quelbor::test::spinFor(600ms); // past the hook's own end
    EXPECT_FALSE(client.hasPendingDatagrams());
}

TEST_F(DnsForwarderTest, AFailingHookDoesNotStopTheAnswer) {
    auto f = make();
    ASSERT_TRUE(f->start());
    f->onAnswer = [](QByteArray) -> QCoro::Task<> {
        throw std::runtime_error("boom");
        co_return;
    };
    EXPECT_EQ(udpAsk("127.0.0.1", query(9)), answerTo(query(9)));
}

namespace {
QByteArray framed(const QByteArray& q) {
    QByteArray f;
    f.append(char(q.size() >> 8)).append(char(q.size() & 0xff)).append(q);
    return f;
}
// Queries 1 to `last`, framed one after the other as a single write would send them.
QByteArray framedQueries(quint16 last) {
    QByteArray burst;
    for (quint16 id = 1; id <= last; ++id)
        burst += framed(query(id));
    return burst;
}
} // namespace

namespace {
// A client of the TCP listener: what it read so far, split into answers.
struct TcpAsker {
    QTcpSocket socket;
    QByteArray got;
    explicit TcpAsker(quint16 port) { socket.connectToHost(QHostAddress("127.0.0.1"), port); }
    bool connected() {
        return spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    // The whole answers read so far; what is left of `got` is a part of one.
    QList<QByteArray> answers() {
        got += socket.readAll();
        QList<QByteArray> whole;
        int at = 0;
        while (got.size() - at >= 2) {
            const int length = (uchar(got[at]) << 8) | uchar(got[at + 1]);
            if (got.size() - at < 2 + length)
                break;
            whole << got.mid(at + 2, length);
            at += 2 + length;
        }
        return whole;
    }
    bool waitForAnswers(int n, std::chrono::milliseconds limit = 10s) {
        return spinUntil([&] { return answers().size() >= n; }, limit);
    }
    bool closedByServer(std::chrono::milliseconds limit = 10s) {
        return spinUntil(
            [&] {
                got += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            limit);
    }
};
} // namespace

TEST_F(DnsForwarderTest, TcpLengthAndQueryInTwoSegments) {
    auto f = make();
    ASSERT_TRUE(f->start());
    TcpAsker c(port);
    ASSERT_TRUE(c.connected());
    const QByteArray q = query(0x0102);
    c.socket.write(framed(q).left(2));
    c.socket.flush();
    quelbor::test::spinFor(100ms);
    c.socket.write(framed(q).mid(2));
    ASSERT_TRUE(c.waitForAnswers(1));
    EXPECT_EQ(c.answers(), QList<QByteArray>{answerTo(q)});
    EXPECT_EQ(f->answered(), 1);
    // The connection stays open for the next query.
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
}

// Every query of a connection runs at once and is answered as it completes,
// each answer whole, in the order the resolver gives them.
TEST_F(DnsForwarderTest, TcpTenQueriesBackToBackAreAllAnsweredAsTheyComplete) {
    fake.hold = true;
    auto f = make();
    ASSERT_TRUE(f->start());
    TcpAsker c(port);
    c.socket.write(framedQueries(10));
    ASSERT_TRUE(spinUntil([&] { return fake.held.size() == 10; }));
    std::reverse(fake.held.begin(), fake.held.end());
    fake.hold = false;
    fake.release();
    ASSERT_TRUE(c.waitForAnswers(10));
    QList<QByteArray> expected;
    for (quint16 id = 10; id >= 1; --id)
        expected << answerTo(query(id));
    EXPECT_EQ(c.answers(), expected);
    EXPECT_EQ(f->answered(), 10);
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(DnsForwarderTest, TcpQueriesInFlightPerConnectionAreBounded) {
    fake.hold = true;
    auto f = make();
    ASSERT_TRUE(f->start());
    TcpAsker c(port);
    c.socket.write(framedQueries(40));
    ASSERT_TRUE(spinUntil([&] { return fake.held.size() == 32; }));
    quelbor::test::spinFor(100ms);
    EXPECT_EQ(fake.held.size(), 32u); // the other 8 wait in the socket
    fake.release();
    // Answers make room: the other 8 start and are answered too.
    ASSERT_TRUE(spinUntil([&] {
        fake.release();
        return c.answers().size() == 40;
    }));
    EXPECT_EQ(f->answered(), 40);
    EXPECT_EQ(fake.calls.size(), 40);
}

TEST_F(DnsForwarderTest, TcpHookIsAwaitedBeforeEachAnswer) {
    auto f = make();
    ASSERT_TRUE(f->start());
    QList<quint16> hooked;
    f->onAnswer = [&hooked](QByteArray answer) -> QCoro::Task<> {
        const quint16 id = quint16((uchar(answer[0]) << 8) | uchar(answer[1]));
        hooked << id;
        co_await QCoro::sleepFor(id == 1 ? 150ms : 0ms);
    };
    TcpAsker c(port);
    c.socket.write(framed(query(1)) + framed(query(2)));
    ASSERT_TRUE(c.waitForAnswers(1));
    // The slow hook holds back only its own answer.
    EXPECT_EQ(c.answers(), QList<QByteArray>{answerTo(query(2))});
    EXPECT_EQ(hooked.size(), 2);
    ASSERT_TRUE(c.waitForAnswers(2));
    EXPECT_EQ(c.answers(), (QList<QByteArray>{answerTo(query(2)), answerTo(query(1))}));
}

// A query the resolver does not answer closes the connection, as it always
// did, but only once the others in flight on it have their answers.
// Over TCP the same: a framed FORMERR, and the connection serves on; a message
// too short for a header ends the connection as an unanswered query does.
TEST_F(DnsForwarderTest, TcpNotAQueryGetsAFramedFormErr) {
    auto f = make();
    ASSERT_TRUE(f->start());
    const QByteArray pointer = QByteArray::fromHex("010201000001000000000000c00c00010001");
    TcpAsker c(port);
    c.socket.write(framed(pointer) + framed(query(5)));
    ASSERT_TRUE(c.waitForAnswers(2));
    EXPECT_EQ(c.answers(),
              (QList<QByteArray>{QByteArray::fromHex("010281810000000000000000"), answerTo(query(5))}));
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(f->answered(), 2);

    c.socket.write(framed("abc"));
    ASSERT_TRUE(c.closedByServer());
    EXPECT_EQ(c.answers().size(), 2);
    EXPECT_EQ(f->failed(), 1);
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].body, query(5));
}

TEST_F(DnsForwarderTest, TcpUnansweredQueryClosesTheConnectionAfterTheOthers) {
    fake.hold = true;
    fake.respond = [](const FakeDoh::Call& c) {
        if (c.body == query(1))
            return status(403);
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = answerTo(c.body);
        return r;
    };
    auto f = make();
    ASSERT_TRUE(f->start());
    TcpAsker c(port);
    c.socket.write(framed(query(1)) + framed(query(2)));
    ASSERT_TRUE(spinUntil([&] { return fake.held.size() == 2; }));
    fake.release(); // 1 fails first, then 2 is answered
    ASSERT_TRUE(c.closedByServer());
    EXPECT_EQ(c.answers(), QList<QByteArray>{answerTo(query(2))});
    EXPECT_EQ(f->answered(), 1);
    EXPECT_EQ(f->failed(), 1);
}

TEST_F(DnsForwarderTest, TcpConnectionClosesOnlyAfterItsLastAnswer) {
    auto o = options();
    o.tcpIdleTimeout = 300ms;
    auto f = make({QHostAddress("192.0.2.1")}, o);
    ASSERT_TRUE(f->start());
    TcpAsker c(port);
    ASSERT_TRUE(c.connected());
    // A query in flight longer than the idle time keeps the connection.
    fake.delay = 600ms;
    c.socket.write(framed(query(1)));
    ASSERT_TRUE(c.waitForAnswers(1));
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
    fake.delay = 0ms;
    c.socket.write(framed(query(2)));
    ASSERT_TRUE(c.waitForAnswers(2));
    // Then, with nothing in flight, it closes.
    EXPECT_TRUE(c.closedByServer(5s));
    EXPECT_EQ(f->answered(), 2);
}

// Bytes that make no whole query do not put the deadline off: one byte every
// 50 ms of a query that would take a minute to arrive.
TEST_F(DnsForwarderTest, TcpTricklingConnectionIsClosedAtItsDeadline) {
    auto o = options();
    o.tcpIdleTimeout = 400ms;
    auto f = make({QHostAddress("192.0.2.1")}, o);
    ASSERT_TRUE(f->start());
    TcpAsker c(port);
    ASSERT_TRUE(c.connected());
    const QByteArray slow = framed(QByteArray(1200, 'q'));
    int sent = 0;
    QElapsedTimer sinceByte;
    sinceByte.start();
    EXPECT_TRUE(spinUntil(
        [&] {
            if (sinceByte.elapsed() >= 50 && sent < slow.size()) {
                c.socket.write(slow.mid(sent++, 1));
                c.socket.flush();
                sinceByte.restart();
            }
            return c.socket.state() == QAbstractSocket::UnconnectedState;
        },
        8s))
        << sent << " bytes sent";
    EXPECT_TRUE(fake.calls.isEmpty());
}

// Every connection taken by clients that send nothing: a new one with a query
// is served, and the one that waited longest makes room for it.
TEST_F(DnsForwarderTest, TcpIdleConnectionsMakeRoomForANewOne) {
    auto o = options();
    o.maxTcpConnections = 2;
    auto f = make({QHostAddress("192.0.2.1")}, o);
    ASSERT_TRUE(f->start());
    TcpAsker first(port);
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(spinUntil([&] { return f->findChildren<QTcpSocket*>().size() == 1; }));
    TcpAsker second(port);
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(spinUntil([&] { return f->findChildren<QTcpSocket*>().size() == 2; }));
    TcpAsker third(port);
    third.socket.write(framed(query(3)));
    ASSERT_TRUE(third.waitForAnswers(1));
    EXPECT_EQ(third.answers(), QList<QByteArray>{answerTo(query(3))});
    EXPECT_TRUE(first.closedByServer());
    EXPECT_EQ(second.socket.state(), QAbstractSocket::ConnectedState);
}

// Over UDP an answer larger than the client takes comes back truncated (the
// hook still has the whole answer); over TCP the same query gets it whole.
TEST_F(DnsForwarderTest, UdpAnswerTooLargeForTheClientIsTruncated) {
    QByteArray large = answerTo(query(0x0A0A));
    large.append(700, 'x');
    fake.respond = [&](const FakeDoh::Call&) {
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = large;
        return r;
    };
    auto f = make();
    ASSERT_TRUE(f->start());
    QList<QByteArray> hooked;
    f->onAnswer = [&hooked](QByteArray answer) -> QCoro::Task<> {
        hooked << answer;
        co_return;
    };
    const QByteArray q = query(0x0A0A);
    const auto udp = udpAsk("127.0.0.1", q);
    ASSERT_TRUE(udp);
    QByteArray tc = answerTo(q);
    tc[2] = char(tc[2] | 0x02);
    EXPECT_EQ(udp->toHex().toStdString(), tc.toHex().toStdString());
    EXPECT_EQ(hooked, QList<QByteArray>{large});
    TcpAsker c(port);
    c.socket.write(framed(q));
    ASSERT_TRUE(c.waitForAnswers(1));
    EXPECT_EQ(c.answers(), QList<QByteArray>{large});
    EXPECT_EQ(f->answered(), 2);

    // Without a hook (the quick path) too.
    f->onAnswer = {};
    EXPECT_EQ(udpAsk("127.0.0.1", q), tc);
}

TEST_F(DnsForwarderTest, IdleTcpConnectionIsClosed) {
    auto o = options();
    o.tcpIdleTimeout = 300ms;
    auto f = make({QHostAddress("192.0.2.1")}, o);
    ASSERT_TRUE(f->start());
    QTcpSocket s;
    s.connectToHost(QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write("\x00", 1); // half a length, then silence
    EXPECT_TRUE(spinUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 3s));
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(DnsForwarderTest, SelfTestPassesAndCounts) {
    auto f = make();
    ASSERT_TRUE(f->start());
    EXPECT_TRUE(await(f->selfTest()));
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].body, DnsForwarder::probeQuery(0x7A5C, "doh.test"));
    EXPECT_EQ(f->answered(), 1);
}

TEST_F(DnsForwarderTest, SelfTestFailsAtOnceOnAShortReply) {
    fake.respond = [](const FakeDoh::Call&) {
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = QByteArray::fromHex("7a5c8180");
        return r;
    };
    auto f = make();
    ASSERT_TRUE(f->start());
    QElapsedTimer t;
    t.start();
    // The short reply never reaches the self-test's socket: its failed
    // exchange decides, not the 9 s wait.
    EXPECT_FALSE(await(f->selfTest()));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(f->failed(), 1);
    EXPECT_EQ(f->lastError(), "resolver answer too short for a DNS message (4 bytes)");
}

TEST_F(DnsForwarderTest, WarmUpSendsTheProbeAndNeedsAFullHeader) {
    auto f = make();
    ASSERT_TRUE(f->start());
    EXPECT_TRUE(await(f->warmUp()));
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].body, DnsForwarder::probeQuery(0x5A7C, "doh.test"));
    EXPECT_EQ(f->answered(), 0); // the warm-up is no query of the computer

    fake.respond = [](const FakeDoh::Call&) {
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = "short";
        return r;
    };
    EXPECT_FALSE(await(f->warmUp()));
}

TEST_F(DnsForwarderTest, StopClosesEverythingAndKeepsTheCounters) {
    auto f = make();
    ASSERT_TRUE(f->start());
    EXPECT_TRUE(udpAsk("127.0.0.1", query(3)));
    f->stop();
    EXPECT_TRUE(f->boundAddress().isEmpty());
    EXPECT_FALSE(f->hasIpv6());
    EXPECT_EQ(f->answered(), 1);
    EXPECT_FALSE(udpAsk("127.0.0.1", query(4), 300ms));
    EXPECT_FALSE(await(f->selfTest()));
    // The port is free again.
    QUdpSocket again;
    quelbor::test::spinFor(50ms);
    EXPECT_TRUE(again.bind(QHostAddress("127.0.0.1"), port, QAbstractSocket::DontShareAddress));
}

TEST_F(DnsForwarderTest, DestroyedWhileQueriesRunIsSafe) {
    fake.hold = true;
    auto f = make();
    ASSERT_TRUE(f->start());
    QUdpSocket client;
    client.writeDatagram(query(5), QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return fake.held.size() == 1; }));
    f.reset();
    fake.release();
    quelbor::test::spinFor(50ms);
    SUCCEED();
}

// What the resolver's reply must be to reach the client: a resolver, or a
// captive portal or proxy in front of it, that answers 200 with anything else
// fails the exchange like any other failure: silent to the client, counted as
// failed, the last error naming what was wrong. Through the real client, over
// UDP (the quick path) and TCP.
namespace {
struct JunkAnswer {
    const char* name;
    QByteArray contentType;
    std::function<QByteArray(const QByteArray& query)> body;
    const char* error; // empty: it is the answer; "*": any failure
};
void PrintTo(const JunkAnswer& c, std::ostream* os) {
    *os << c.name;
}
struct DnsForwarderJunkAnswer : DnsForwarderTest, ::testing::WithParamInterface<JunkAnswer> {};
} // namespace

TEST_P(DnsForwarderJunkAnswer, ReachesNoClientAndCountsAsFailed) {
    const JunkAnswer& c = GetParam();
    quelbor::test::LoopbackHttpFake server;
    server.setHandler([&](const quelbor::test::FakeRequest& r) {
        return quelbor::test::FakeResponse::raw(200, c.contentType, c.body(r.body));
    });
    auto o = options();
    o.clientFactory = {};
    o.allowPlainHttp = true;
    DnsForwarder f(server.baseUrl() + QStringLiteral("/dns-query/s3cr3t"), {}, o);
    ASSERT_TRUE(f.start());
    const bool answers = *c.error == 0;

    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    const QByteArray udpQuery = query(0x2222);
    client.writeDatagram(udpQuery, QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return f.failed() + f.answered() == 1; }));
    if (answers) {
        ASSERT_TRUE(spinUntil([&] { return client.hasPendingDatagrams(); }));
        EXPECT_EQ(client.receiveDatagram().data(), c.body(udpQuery));
        EXPECT_EQ(f.answered(), 1);
        EXPECT_TRUE(f.lastError().isEmpty());
    } else {
        EXPECT_EQ(f.answered(), 0);
        if (QByteArray(c.error) != "*") {
            EXPECT_EQ(f.lastError().toStdString(), c.error);
        }
        EXPECT_FALSE(f.lastError().isEmpty());
    }

    TcpAsker tcp(port);
    const QByteArray tcpQuery = query(0x3333);
    tcp.socket.write(framed(tcpQuery));
    if (answers) {
        ASSERT_TRUE(tcp.waitForAnswers(1));
        EXPECT_EQ(tcp.answers(), QList<QByteArray>{c.body(tcpQuery)});
    } else {
        ASSERT_TRUE(tcp.closedByServer());
        EXPECT_TRUE(tcp.answers().isEmpty());
        EXPECT_EQ(f.failed(), 2);
    }
    EXPECT_EQ(f.answered(), answers ? 2 : 0);
    EXPECT_FALSE(answers ? false : client.hasPendingDatagrams());
}

namespace {
QByteArray withId(QByteArray m, quint16 id) {
    m[0] = char(id >> 8);
    m[1] = char(id & 0xff);
    return m;
}
const QByteArray dnsMessage = "application/dns-message";
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, DnsForwarderJunkAnswer,
    ::testing::Values(JunkAnswer{"TheAnswerWithTheNameInAnotherCase", dnsMessage,
                                 [](const QByteArray& q) {
                                     QByteArray a = answerTo(q);
                                     a[13] = 'E'; // eXample: RFC 4343
                                     return a;
                                 },
                                 ""},
                      JunkAnswer{"Empty", dnsMessage, [](const QByteArray&) { return QByteArray(); },
                                 "resolver answered with an empty body"},
                      JunkAnswer{"FiveBytes", dnsMessage,
                                 [](const QByteArray& q) { return answerTo(q).left(5); },
                                 "resolver answer too short for a DNS message (5 bytes)"},
                      JunkAnswer{"HtmlPageCalledADnsMessage", dnsMessage,
                                 [](const QByteArray&) {
                                     return QByteArray("<!DOCTYPE html><html><body>Sign in</body></html>");
                                 },
                                 "resolver answer is not a DNS response"},
                      JunkAnswer{"HtmlPage", "text/html; charset=utf-8",
                                 [](const QByteArray&) {
                                     return QByteArray("<!DOCTYPE html><html><body>Sign in</body></html>");
                                 },
                                 "*"},
                      JunkAnswer{"AnotherId", dnsMessage,
                                 [](const QByteArray& q) { return withId(answerTo(q), 0x0101); }, "*"},
                      JunkAnswer{"AnotherQuestion", dnsMessage,
                                 [](const QByteArray& q) {
                                     return withId(answerTo(query(0, "example.net")),
                                                   quint16((uchar(q[0]) << 8) | uchar(q[1])));
                                 },
                                 "resolver answered another question"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hook (the route's learning of addresses) never sees a reply that is no
// answer to the query.
TEST_F(DnsForwarderTest, JunkAnswerNeverReachesTheHook) {
    fake.respond = [](const FakeDoh::Call& c) {
        DohReply r;
        r.kind = DohReply::Kind::answered;
        r.status = 200;
        r.body = withId(answerTo(c.body), 0xFFFF);
        return r;
    };
    auto f = make();
    ASSERT_TRUE(f->start());
    int hooked = 0;
    f->onAnswer = [&hooked](QByteArray) -> QCoro::Task<> {
        ++hooked;
        co_return;
    };
    QUdpSocket client;
    client.writeDatagram(query(0x0042), QHostAddress("127.0.0.1"), port);
    ASSERT_TRUE(spinUntil([&] { return f->failed() == 1; }));
    EXPECT_EQ(hooked, 0);
    EXPECT_EQ(f->answered(), 0);
    EXPECT_EQ(f->lastError(), "resolver answered another query (id 65535, sent 66)");
}
