// The DoH client's HTTP/1.1 side against a scripted plain-HTTP server (TLS is
// covered by the integration tests against a real DoH server).
#include "app/features/dns/doh_client.h"

#include "tests/support/case_name.h"
#include "tests/support/qt_test.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quelbor;
using namespace std::chrono_literals;
using quelbor::test::await;
using quelbor::test::spinUntil;

namespace {

class HttpServer {
public:
    struct Request {
        QByteArray head;
        QByteArray body;
        int connection = 0;
    };
    // Raw bytes to send back for the n-th request (0-based); empty: stay silent.
    std::function<QByteArray(const Request&, int n)> respond = [](const Request& r, int) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\nContent-Length: " +
               QByteArray::number(r.body.size()) + "\r\n\r\n" + r.body;
    };
    std::chrono::milliseconds delay{0};
    bool closeAfterResponse = false;
    bool dribble = false; // write the response a byte at a time

    QList<Request> requests;
    int connections = 0;
    int maxOpen = 0;

    HttpServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                const int id = ++connections;
                ++_open;
                maxOpen = std::max(maxOpen, _open);
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QAbstractSocket::disconnected, s, [this, s] {
                    --_open;
                    s->deleteLater();
                });
                QObject::connect(s, &QIODevice::readyRead, s, [this, s, buffer, id] {
                    *buffer += s->readAll();
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        Request r{buffer->left(end), {}, id};
                        const qsizetype at = r.head.toLower().indexOf("content-length: ");
                        const int length = at < 0 ? 0 : r.head.mid(at + 16).split('\r').first().toInt();
                        if (buffer->size() < end + 4 + length)
                            return;
                        r.body = buffer->mid(end + 4, length);
                        buffer->remove(0, end + 4 + length);
                        requests << r;
                        const QByteArray out = respond(r, int(requests.size()) - 1);
                        QPointer<QTcpSocket> p(s);
                        QTimer::singleShot(delay, s, [this, p, out] {
                            if (!p || out.isEmpty())
                                return;
                            if (dribble)
                                for (char c : out) {
                                    p->write(&c, 1);
                                    p->flush();
                                }
                            else
                                p->write(out);
                            if (closeAfterResponse)
                                p->disconnectFromHost();
                        });
                    }
                });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    int open() const { return _open; }

private:
    QTcpServer _server;
    int _open = 0;
};

DohEndpoint endpoint(quint16 port) {
    DohEndpoint ep;
    ep.host = QStringLiteral("doh.test");
    ep.port = port;
    ep.target = "/dns-query?dns=secret";
    ep.address = QHostAddress::LocalHost;
    ep.tls = false;
    return ep;
}

} // namespace

TEST(DohClient, PostsRfc8484AndReadsAContentLengthBody) {
    HttpServer server;
    auto client = makeHttpsDohClient(endpoint(server.port()));
    const QByteArray q = QByteArray::fromHex("abcd0100000100000000000003777777") + QByteArray(1, '\0');
    const DohReply r = await(postAsync(*client, q));
    EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, q);
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray head = server.requests[0].head;
    EXPECT_TRUE(head.startsWith("POST /dns-query?dns=secret HTTP/1.1\r\n")) << head.toStdString();
    const QByteArray host = "Host: doh.test:" + QByteArray::number(server.port()) + "\r\n";
    EXPECT_TRUE(head.contains(host)) << head.toStdString();
    EXPECT_TRUE(head.contains("Content-Type: application/dns-message\r\n"));
    EXPECT_TRUE(head.contains("Accept: application/dns-message\r\n"));
    EXPECT_TRUE(head.contains("Content-Length: " + QByteArray::number(q.size())));
}

struct DohBodyCase {
    const char* name;
    QByteArray response;
    DohReply::Kind kind;
    int status;
    QByteArray body;
    const char* error = nullptr; // in the failure's text
};

class DohClientBodies : public ::testing::TestWithParam<DohBodyCase> {};

TEST_P(DohClientBodies, ReadsTheResponse) {
    const DohBodyCase& c = GetParam();
    for (bool dribble : {false, true}) {
        HttpServer server;
        server.dribble = dribble;
        server.respond = [&](const HttpServer::Request&, int) { return c.response; };
        server.closeAfterResponse = c.response.contains("close-delimited");
        auto client = makeHttpsDohClient(endpoint(server.port()));
        const DohReply r = await(postAsync(*client, "q"));
        EXPECT_EQ(r.kind, c.kind) << c.name << " dribble=" << dribble << " " << r.error.toStdString();
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body, c.body) << c.name;
        if (c.error) {
            EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << c.name << " " << r.error.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DohClientBodies,
    ::testing::Values(
        DohBodyCase{"chunked",
                    "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\nTransfer-Encoding: "
                    "chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\nX-T: 1\r\n\r\n",
                    DohReply::Kind::answered, 200, "abcde"},
        DohBodyCase{
            "close-delimited",
            "HTTP/1.1 200 OK\r\nX-Note: close-delimited\r\nContent-Type: application/dns-message\r\n\r\nxyz",
            DohReply::Kind::answered, 200, "xyz"},
        DohBodyCase{
            "interim 100 first",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\n"
            "Content-Length: 2\r\n\r\nok",
            DohReply::Kind::answered, 200, "ok"},
        DohBodyCase{"403", "HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\n\r\nnope!\n",
                    DohReply::Kind::httpStatus, 403, "nope!\n"},
        DohBodyCase{"bad status line", "HTTP/2 200\r\n\r\n", DohReply::Kind::failed, 0, ""},
        DohBodyCase{"bad content-length", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n1",
                    DohReply::Kind::failed, 0, ""},
        DohBodyCase{"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                    DohReply::Kind::failed, 0, ""},
        DohBodyCase{
            "header names in any case, values padded",
            "HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh: \t 3 \r\nX-Empty:\r\nCONTENT-TYPE:  Application/DNS-Message \r\n\r\nabc",
            DohReply::Kind::answered, 200, "abc"},
        DohBodyCase{
            "chunked last of the codings",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, CHUNKED\r\ncontent-type: application/dns-message\r\n\r\n"
            "2\r\nab\r\n0\r\n\r\n",
            DohReply::Kind::answered, 200, "ab"},
        DohBodyCase{"header line without a colon", "HTTP/1.1 200 OK\r\nContent-Length 2\r\n\r\nok",
                    DohReply::Kind::failed, 0, ""},
        DohBodyCase{"status code not three digits", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\nok",
                    DohReply::Kind::failed, 0, ""},
        DohBodyCase{"two content-lengths that differ",
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok",
                    DohReply::Kind::failed, 0, ""},
        // A 200 is an answer only as a DNS message (a captive portal's page is not).
        DohBodyCase{"a 200 that is an HTML page",
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\n<html>",
                    DohReply::Kind::failed, 200, "", "content type \"text/html\""},
        DohBodyCase{"a 200 without a content type", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                    DohReply::Kind::failed, 200, "", "without a content type"},
        DohBodyCase{"a content type with a parameter",
                    "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message; x=1\r\nContent-Length: "
                    "2\r\n\r\nok",
                    DohReply::Kind::answered, 200, "ok"},
        DohBodyCase{
            "a body past what a DNS message holds",
            "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\nContent-Length: 65536\r\n\r\n",
            DohReply::Kind::failed, 0, "", "body too large"}),
    test::CaseName{});

TEST(DohClient, KeepsTheConnectionAlive) {
    HttpServer server;
    auto client = makeHttpsDohClient(endpoint(server.port()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(await(postAsync(*client, QByteArray::number(i))).body, QByteArray::number(i));
    EXPECT_EQ(server.connections, 1);
}

// One connection's buffers serve every exchange: answers longer and shorter
// than the one before each come back whole, and each request carries its own
// length.
TEST(DohClient, ExchangesOfDifferentSizesOnOneConnection) {
    HttpServer server;
    auto client = makeHttpsDohClient(endpoint(server.port()));
    const QList<int> sizes{700, 5, 1500, 1, 40, 1499};
    for (int size : sizes) {
        const QByteArray q(size, char('a' + size % 26));
        EXPECT_EQ(await(postAsync(*client, q)).body, q) << size;
    }
    ASSERT_EQ(server.requests.size(), sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(server.requests[i].body.size(), sizes[i]);
        EXPECT_TRUE(server.requests[i].head.endsWith("\r\nContent-Length: " + QByteArray::number(sizes[i])))
            << server.requests[i].head.toStdString();
    }
    EXPECT_EQ(server.connections, 1);
}

// Whether the head lets the connection be reused: two exchanges, on one
// connection or on two.
TEST(DohClient, TheResponseHeadDecidesWhetherTheConnectionIsKept) {
    struct Case {
        const char* head;
        int connections;
    };
    for (const Case& c :
         {Case{"HTTP/1.1 200 OK\r\n", 1}, Case{"HTTP/1.1 200 OK\r\nConnection: Close\r\n", 2},
          Case{"HTTP/1.1 200 OK\r\nconnection: Keep-Alive, close\r\n", 2}, Case{"HTTP/1.0 200 OK\r\n", 2},
          Case{"HTTP/1.0 200 OK\r\nCONNECTION:  keep-alive \r\n", 1}}) {
        HttpServer server;
        server.respond = [&](const HttpServer::Request& r, int) {
            return c.head + QByteArray("Content-Type: application/dns-message\r\nContent-Length: ") +
                   QByteArray::number(r.body.size()) + "\r\n\r\n" + r.body;
        };
        auto client = makeHttpsDohClient(endpoint(server.port()));
        EXPECT_EQ(await(postAsync(*client, "one")).body, "one") << c.head;
        EXPECT_EQ(await(postAsync(*client, "two")).body, "two") << c.head;
        EXPECT_EQ(server.connections, c.connections) << c.head;
    }
}

// One exchange a connection: past what 8 carry, up to 32 connections open at
// once, the rest queue, and the extra ones close once idle.
TEST(DohClient, AtMostThirtyTwoConnectionsAndTheRestQueue) {
    HttpServer server;
    server.delay = 50ms;
    DohEndpoint ep = endpoint(server.port());
    ep.extraIdleWait = 100ms;
    auto client = makeHttpsDohClient(ep);
    constexpr int n = 50;
    auto replies = std::make_shared<QList<DohReply>>();
    for (int i = 0; i < n; ++i)
        client->post(QByteArray::number(i), [replies](DohReply r) { *replies << r; });
    ASSERT_TRUE(spinUntil([&] { return replies->size() == n; }));
    for (const DohReply& r : *replies)
        EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
    EXPECT_EQ(server.maxOpen, 32);
    EXPECT_EQ(server.connections, 32);
    EXPECT_TRUE(spinUntil([&] { return server.open() == 8; }));
}

TEST(DohClient, AnIdleConnectionTakesAQueryWhileAnotherIsBusy) {
    HttpServer server;
    const auto answer = server.respond;
    server.respond = [answer](const HttpServer::Request& r, int n) {
        return r.body == "slow" ? QByteArray() : answer(r, n); // "slow" is never answered
    };
    auto client = makeHttpsDohClient(endpoint(server.port()));
    auto replies = std::make_shared<QList<DohReply>>();
    auto keep = [replies](DohReply r) { *replies << r; };
    client->post("a", keep);
    client->post("b", keep);
    ASSERT_TRUE(spinUntil([&] { return replies->size() == 2; }));
    ASSERT_EQ(server.connections, 2);
    // One connection waits on "slow"; the other, idle, takes "fast" at once.
    client->post("slow", keep);
    client->post("fast", keep);
    ASSERT_TRUE(spinUntil([&] { return replies->size() == 3; }));
    EXPECT_EQ(replies->last().body, "fast");
    EXPECT_EQ(server.connections, 2);
    EXPECT_FALSE(client->idle());
}

// Each wait of a kept-alive connection holds whatever ran before on it.
TEST(DohClient, AKeptAliveConnectionRunsOutTheHeadWaitOfALaterExchange) {
    HttpServer server;
    const auto answer = server.respond;
    server.respond = [answer](const HttpServer::Request& r, int n) {
        return n < 3 ? answer(r, n) : QByteArray();
    };
    DohEndpoint ep = endpoint(server.port());
    ep.headWait = 300ms;
    auto client = makeHttpsDohClient(ep);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(await(postAsync(*client, QByteArray::number(i))).kind, DohReply::Kind::answered);
    const DohReply r = await(postAsync(*client, "silent"));
    EXPECT_EQ(r.kind, DohReply::Kind::timedOut) << r.error.toStdString();
    EXPECT_EQ(server.connections, 1);
}

TEST(DohClient, AConnectionClosesAfterTheIdleWaitThatFollowsAnExchange) {
    HttpServer server;
    DohEndpoint ep = endpoint(server.port());
    ep.idleTimeout = 300ms; // far shorter than the head wait that ran before it
    auto client = makeHttpsDohClient(ep);
    EXPECT_EQ(await(postAsync(*client, "q")).body, "q");
    EXPECT_EQ(server.open(), 1);
    EXPECT_TRUE(spinUntil([&] { return server.open() == 0; }));
    EXPECT_EQ(await(postAsync(*client, "again")).body, "again");
    EXPECT_EQ(server.connections, 2);
}

TEST(DohClient, RetriesOnceWhenTheServerDroppedAKeptAliveConnection) {
    HttpServer server;
    server.closeAfterResponse = true; // without saying so in a header
    auto client = makeHttpsDohClient(endpoint(server.port()));
    EXPECT_EQ(await(postAsync(*client, "one")).body, "one");
    quelbor::test::spinFor(50ms);
    const DohReply r = await(postAsync(*client, "two"));
    EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
    EXPECT_EQ(r.body, "two");
}

TEST(DohClient, RefusedConnectionGivesACleanText) {
    quint16 port;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    auto client = makeHttpsDohClient(endpoint(port));
    const DohReply r = await(postAsync(*client, "q"));
    EXPECT_EQ(r.kind, DohReply::Kind::failed);
    EXPECT_EQ(r.error,
              QStringLiteral("connection to doh.test (127.0.0.1:%1) failed: Connection refused").arg(port));
    EXPECT_FALSE(r.error.contains("secret"));
}

TEST(DohClient, SilentServerRunsOutTheHeadWait) {
    HttpServer server;
    server.respond = [](const HttpServer::Request&, int) { return QByteArray(); };
    DohEndpoint ep = endpoint(server.port());
    ep.headWait = 200ms;
    auto client = makeHttpsDohClient(ep);
    EXPECT_EQ(await(postAsync(*client, "q")).kind, DohReply::Kind::timedOut);
}

TEST(DohClient, QueuedRequestRunsOutTheConnectionWait) {
    HttpServer server;
    server.respond = [](const HttpServer::Request&, int) { return QByteArray(); };
    DohEndpoint ep = endpoint(server.port());
    ep.maxConnections = ep.mostConnections = 1;
    ep.connectionWait = 200ms;
    auto client = makeHttpsDohClient(ep);
    auto replies = std::make_shared<QList<DohReply>>();
    client->post("first", [replies](DohReply r) { *replies << r; });
    client->post("second", [replies](DohReply r) { *replies << r; });
    ASSERT_TRUE(spinUntil([&] { return replies->size() == 1; }, 3s));
    EXPECT_EQ((*replies)[0].kind, DohReply::Kind::timedOut);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(DohClient, DestroyingAbortsWhatRuns) {
    HttpServer server;
    server.respond = [](const HttpServer::Request&, int) { return QByteArray(); };
    auto client = makeHttpsDohClient(endpoint(server.port()));
    auto replies = std::make_shared<QList<DohReply>>();
    client->post("a", [replies](DohReply r) { *replies << r; });
    client->post("b", [replies](DohReply r) { *replies << r; });
    ASSERT_TRUE(spinUntil([&] { return server.requests.size() == 2; }));
    client.reset();
    ASSERT_TRUE(spinUntil([&] { return replies->size() == 2; }));
    for (const DohReply& r : *replies)
        EXPECT_EQ(r.kind, DohReply::Kind::aborted);
}

TEST(DohClient, GracefulCloseFinishesRunningExchanges) {
    HttpServer server;
    server.delay = 100ms;
    auto client = makeHttpsDohClient(endpoint(server.port()));
    auto replies = std::make_shared<QList<DohReply>>();
    client->post("a", [replies](DohReply r) { *replies << r; });
    client->close(false);
    client->post("late", [replies](DohReply r) { *replies << r; });
    ASSERT_TRUE(spinUntil([&] { return replies->size() == 2; }));
    EXPECT_EQ((*replies)[0].kind, DohReply::Kind::aborted); // "late" came back first
    EXPECT_EQ((*replies)[1].body, "a");
    EXPECT_TRUE(spinUntil([&] { return client->idle(); }));
}
