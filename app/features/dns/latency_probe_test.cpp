#include "app/features/dns/latency_probe.h"

#include "tests/support/qt_test.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace quelbor;
using quelbor::test::await;

TEST(LatencyProbe, TimesAConnect) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const LatencyProbe probe{server.serverPort()};
    const auto t = await(probe.measure(QHostAddress::LocalHost));
    ASSERT_TRUE(t);
    EXPECT_GE(t->count(), 0);
    EXPECT_LT(*t, std::chrono::seconds(4));
}

TEST(LatencyProbe, AnAnsweredProbeLeavesNoTimeLimitBehind) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto limit = std::chrono::milliseconds(37);
    const LatencyProbe probe{server.serverPort(), limit};
    ASSERT_TRUE(await(probe.measureHere(QHostAddress::LocalHost)));
    // Every 12 s while connected, also while the window is hidden: a limit
    // left armed would wake the thread once more each time.
    EXPECT_EQ(quelbor::test::oneShotTimersWithin(limit * 4, limit), 0);
}

TEST(LatencyProbe, RefusedGivesNothing) {
    quint16 port;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    EXPECT_FALSE(await(LatencyProbe{port}.measure(QHostAddress::LocalHost)));
}

TEST(LatencyProbe, DefaultsArePort443AndFourSeconds) {
    const LatencyProbe probe;
    EXPECT_EQ(probe.port, 443);
    EXPECT_EQ(probe.timeout, std::chrono::seconds(4));
}
