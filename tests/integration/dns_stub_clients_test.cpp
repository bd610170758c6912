// The forwarder asked by stub clients nobody here wrote, over TCP with many
// queries a connection (glibc with use-vc, dig +keepopen) and over UDP with
// answers larger than the client takes (dig without EDNS, with 512 bytes), a
// real DoH server (dnsdist) behind it. Runs in the namespace of
// dns_forwarder.cmake, beside dns_forwarder_test.cpp.
#include "app/features/dns/dns_forwarder.h"
#include "tests/integration/doh_test_server.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quelbor;
using namespace quelbor::test;
using namespace std::chrono_literals;

namespace {

const QString stubDohUrl = QStringLiteral("https://doh.test/dns-query?token=stub-clients");
const QString stubServerAddress = QStringLiteral("127.0.0.20");

// Names of these tests, before the shared rules: one with A and AAAA, and a
// TXT answer of about 3 kB (past any usual EDNS size).
const QString stubRules = QStringLiteral(R"(
addAction(QNameRule("vc.test."), SpoofAction({"192.0.2.7", "2001:db8::7"}))
addAction(AndRule({QNameRule("huge.test."), QTypeRule(DNSQType.TXT)}), SpoofRawAction({
  "\200" .. string.rep("e", 200), "\200" .. string.rep("f", 200), "\200" .. string.rep("g", 200),
  "\200" .. string.rep("h", 200), "\200" .. string.rep("i", 200), "\200" .. string.rep("j", 200),
  "\200" .. string.rep("k", 200), "\200" .. string.rep("l", 200), "\200" .. string.rep("m", 200),
  "\200" .. string.rep("n", 200), "\200" .. string.rep("o", 200), "\200" .. string.rep("p", 200),
  "\200" .. string.rep("q", 200), "\200" .. string.rep("r", 200), "\200" .. string.rep("s", 200)}))
)");

using StubRun = ToolRun;

StubRun runStub(const QString& program, const QStringList& args, std::chrono::milliseconds limit = 15s) {
    return runTool(program, args, limit);
}

StubRun digAt(const QStringList& args) {
    return runStub("dig", QStringList{"@127.0.0.1", "+tries=1", "+time=3"} + args);
}

QByteArray lengthPrefixed(const QByteArray& q) {
    QByteArray f;
    f.append(char(q.size() >> 8)).append(char(q.size() & 0xff)).append(q);
    return f;
}

} // namespace

class StubClients : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca = new ThrowawayCa;
        server = new DohTestServer(*ca, stubServerAddress, stubRules);
    }
    static void TearDownTestSuite() {
        delete server;
        delete ca;
    }
    void SetUp() override {
        DnsForwarder::Options o;
        o.extraCaCertificates = QSslCertificate::fromPath(ca->caFile());
        forwarder = std::make_unique<DnsForwarder>(stubDohUrl,
                                                   QList<QHostAddress>{QHostAddress(stubServerAddress)}, o);
        ASSERT_TRUE(forwarder->start()) << forwarder->bindError().toStdString();
        ASSERT_EQ(forwarder->boundAddress(), "127.0.0.1");
        forwarder->onAnswer = [this](QByteArray answer) -> QCoro::Task<> {
            hooked << answer;
            co_return;
        };
    }

    std::unique_ptr<DnsForwarder> forwarder;
    QList<QByteArray> hooked;
    static inline ThrowawayCa* ca = nullptr;
    static inline DohTestServer* server = nullptr;
};

// glibc's resolver with use-vc writes the A and the AAAA query on one TCP
// connection and reads both answers from it.
TEST_F(StubClients, GlibcGetaddrinfoOverTcp) {
    QTemporaryFile conf;
    ASSERT_TRUE(conf.open());
    conf.write("nameserver 127.0.0.1\noptions use-vc timeout:3 attempts:1\n");
    conf.flush();
    // A mount namespace of its own, so only this lookup reads that resolv.conf.
    const StubRun r = runStub(
        "unshare", {"-m", "sh", "-c", "mount --bind \"$0\" /etc/resolv.conf && exec getent ahosts vc.test",
                    conf.fileName()});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("192.0.2.7")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("2001:db8::7")) << r.output.toStdString();
    EXPECT_EQ(forwarder->answered(), 2);
    EXPECT_EQ(forwarder->failed(), 0);
}

TEST_F(StubClients, DigKeepsOneTcpConnectionForThreeNames) {
    const StubRun r = digAt({"+tcp", "+keepopen", "a.test", "vc.test", "vc.test", "AAAA"});
    EXPECT_EQ(r.output.count("status: NOERROR"), 3) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QRegularExpression("a\\.test\\.\\s+\\d+\\s+IN\\s+A\\s+192\\.0\\.2\\.1")))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QRegularExpression("vc\\.test\\.\\s+\\d+\\s+IN\\s+A\\s+192\\.0\\.2\\.7")))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QRegularExpression("vc\\.test\\.\\s+\\d+\\s+IN\\s+AAAA\\s+2001:db8::7")))
        << r.output.toStdString();
    EXPECT_EQ(forwarder->answered(), 3);
}

TEST_F(StubClients, TenQueriesBackToBackOnOneConnection) {
    QTcpSocket s;
    s.connectToHost(QHostAddress("127.0.0.1"), 53);
    ASSERT_TRUE(spinUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    QByteArray burst;
    QSet<quint16> asked;
    for (quint16 id = 0x100; id < 0x10A; ++id) {
        burst += lengthPrefixed(DnsForwarder::probeQuery(id, id % 2 ? "vc.test" : "a.test"));
        asked << id;
    }
    s.write(burst); // one write: the ten queries arrive together
    QByteArray got;
    QSet<quint16> answered;
    QList<QByteArray> answers;
    ASSERT_TRUE(spinUntil([&] {
        got += s.readAll();
        while (got.size() >= 2 && got.size() >= 2 + ((uchar(got[0]) << 8) | uchar(got[1]))) {
            const int length = (uchar(got[0]) << 8) | uchar(got[1]);
            answers << got.mid(2, length);
            got.remove(0, 2 + length);
        }
        return answers.size() == 10 || s.state() != QAbstractSocket::ConnectedState;
    })) << answers.size()
        << " answers";
    ASSERT_EQ(answers.size(), 10);
    for (const QByteArray& a : answers) {
        ASSERT_GE(a.size(), 12);
        const quint16 id = quint16((uchar(a[0]) << 8) | uchar(a[1]));
        answered << id;
        EXPECT_TRUE(a.contains(QByteArray::fromHex(id % 2 ? "c0000207" : "c0000201")))
            << a.toHex().toStdString();
    }
    EXPECT_EQ(answered, asked);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(s.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(hooked.size(), 10);
}

// Every TCP slot taken by connections that trickle a byte now and then: a
// client with a whole query still gets its answer.
TEST_F(StubClients, TricklingConnectionsDoNotKeepDigOut) {
    std::vector<std::unique_ptr<QTcpSocket>> tricklers;
    for (int i = 0; i < 256; ++i) {
        tricklers.push_back(std::make_unique<QTcpSocket>());
        tricklers.back()->connectToHost(QHostAddress("127.0.0.1"), 53);
    }
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& t : tricklers)
            if (t->state() != QAbstractSocket::ConnectedState)
                return false;
        return true;
    }));
    for (const auto& t : tricklers) {
        t->write("\x01", 1); // half of a length
        t->flush();
    }
    ASSERT_TRUE(spinUntil([&] { return forwarder->findChildren<QTcpSocket*>().size() >= 256; }));
    const StubRun r = digAt({"+tcp", "a.test"});
    EXPECT_TRUE(r.output.contains("status: NOERROR")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("192.0.2.1")) << r.output.toStdString();
}

// An answer longer than the client takes over UDP comes back with TC set and
// the question alone; dig asks again over TCP and gets it whole, through the
// hook. One that fits passes unchanged.
TEST_F(StubClients, LargeAnswersAreTruncatedOverUdpAndWholeOverTcp) {
    struct Case {
        QStringList args;
        int records;
        int size; // of the whole answer, at least
    };
    for (const Case& c :
         {Case{{"+noedns", "big.test", "TXT"}, 4, 800}, Case{{"+bufsize=512", "big.test", "TXT"}, 4, 800},
          Case{{"huge.test", "TXT"}, 15, 3000}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        hooked.clear();
        // The truncated reply itself, as dig got it over UDP.
        const StubRun udp = digAt(QStringList{"+ignore"} + c.args);
        EXPECT_TRUE(udp.output.contains(
            QRegularExpression("flags: qr[a-z ]* tc[a-z ]*; QUERY: 1, ANSWER: 0, AUTHORITY: 0")))
            << udp.output.toStdString();
        // And dig left to itself.
        const StubRun r = digAt(c.args);
        EXPECT_TRUE(r.output.contains("Truncated, retrying in TCP mode")) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("ANSWER: %1,").arg(c.records)))
            << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QRegularExpression("MSG SIZE  rcvd: \\d+")));
        const QRegularExpressionMatch size = QRegularExpression("MSG SIZE  rcvd: (\\d+)").match(r.output);
        EXPECT_GE(size.captured(1).toInt(), c.size) << r.output.toStdString();
        ASSERT_FALSE(hooked.isEmpty());
        EXPECT_GE(hooked.last().size(), c.size);
    }
    // With the usual EDNS size the big answer fits and comes over UDP whole.
    const StubRun fits = digAt({"+bufsize=1232", "big.test", "TXT"});
    EXPECT_FALSE(fits.output.contains("Truncated")) << fits.output.toStdString();
    EXPECT_TRUE(fits.output.contains("ANSWER: 4,")) << fits.output.toStdString();
}
