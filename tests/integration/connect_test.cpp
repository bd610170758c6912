// The connection road: connect against the development service, Windows (the
// simulated host) pointed at the forwarder on 127.0.0.1:53, dig resolving a
// demo name through it over DoH, counters moving; disconnect restoring the
// adapters exactly; a killed run restored by the next start. Runs inside its
// own network namespace (see connect.cmake).
#include "app/platform/simulated_windows_host.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

using test::Child;

// Each test gets its own temporary folder, development service and driver process. The tests steer
// the driver through its stdin and wait for the lines it prints, but they read the adapters and
// the saved copy straight from the files under `state`. Those files outlive the driver, so a
// second driver started on the same folder can pick up what a killed one left.
class ConnectRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString problem;
        baseUrl = test::startDevService(service, QUELBOR_DEVCA_SCRIPT, QUELBOR_DEVSERVICE_BIN,
                                        dir.filePath("ca"), &problem);
        // A fatal failure here makes gtest skip the test body but still run TearDown, which
        // therefore has to cope with a driver that was never started.
        ASSERT_FALSE(baseUrl.isEmpty()) << problem.toStdString();
        state = dir.filePath("state");
        // The driver's preferences store drops a write whose file it cannot open, so without this
        // folder the saved copy would be lost silently.
        QDir().mkpath(state);
    }
    void TearDown() override {
        for (Child* c : {&driver, &service}) {
            c->process.kill();
            c->process.waitForFinished(5000);
        }
    }

    void startDriver() {
        driver.process.setProcessChannelMode(QProcess::SeparateChannels);
        driver.process.start(QUELBOR_CONNECT_DRIVER, {"connect", state, baseUrl, dir.filePath("ca/ca.pem")});
    }
    SimulatedHostTable table() { return SimulatedWindowsHost::readFile(state + "/host.json"); }
    // A missing file counts as no copy. The key is looked for, not the file, because removing the
    // key leaves the file in place.
    bool savedCopy() {
        QFile f(state + "/prefs.json");
        if (!f.open(QIODevice::ReadOnly))
            return false;
        return QJsonDocument::fromJson(f.readAll()).object().contains("windows_dns_previous");
    }
    QString dig(const QStringList& extra) {
        QProcess p;
        // One try of at most 5 s ends well inside the 15 s wait below, so dig reports a dead
        // server itself.
        p.start("dig", QStringList{"@127.0.0.1", "+time=5", "+tries=1"} + extra);
        p.waitForFinished(15000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    void expectPointedAtUs() {
        const auto t = table();
        for (const auto& a : t.adapters) {
            // Adapters that are down are not checked; for those that are up, IPv6 may be either
            // empty or the loopback address.
            if (!a.up)
                continue;
            EXPECT_EQ(a.ipv4, QStringList{"127.0.0.1"}) << a.alias.toStdString();
            EXPECT_TRUE(a.ipv6.isEmpty() || a.ipv6 == QStringList{"::1"}) << a.alias.toStdString();
        }
    }

    QTemporaryDir dir;
    QString state;
    QString baseUrl;
    Child service;
    Child driver;
};

TEST_F(ConnectRoad, ConnectsResolvesOverDohAndRestoresExactly) {
    startDriver();
    // The failure lines are in the pattern too, so a failed start ends the wait at once and the
    // assertion below prints the transcript.
    const auto listening = driver.waitFor(QRegularExpression("^listening |^state failed|^error"));
    ASSERT_TRUE(listening && listening->startsWith("listening 127.0.0.1"))
        << driver.transcript().toStdString();
    ASSERT_TRUE(driver.waitFor(QRegularExpression("^state connected .*host=127\\.0\\.0\\.1")));
    expectPointedAtUs();
    EXPECT_TRUE(savedCopy());

    EXPECT_EQ(dig({"demo.quelbor.test", "+short"}).trimmed(), "192.0.2.10");
    EXPECT_EQ(dig({"games.demo.quelbor.test", "+short", "+tcp"}).trimmed(), "192.0.2.11");
    // Asked without +short, because the status stands in the header that +short leaves out.
    EXPECT_TRUE(dig({"nothing.example"}).contains("status: NXDOMAIN"));

    // The 2 s status events carry the counters (the self-test and warm-up add their own).
    const auto moved =
        driver.waitFor(QRegularExpression("^state connected answered=([4-9]|[1-9][0-9]+) "), 10s);
    // The pattern takes 4 to 9 or any number of two or more digits: 3 does not match, 12 does. The
    // three lookups above are thus not enough by themselves.
    EXPECT_TRUE(moved) << driver.transcript().toStdString();

    driver.process.write("disconnect\n");
    ASSERT_TRUE(driver.waitFor(QRegularExpression("^disconnected")));
    ASSERT_TRUE(driver.ended(std::chrono::milliseconds(10000)));
    // The driver exits with 3 when sign-in fails and with 4 on an uncaught error, so 0 means the
    // disconnect ran to its end.
    EXPECT_EQ(driver.process.exitCode(), 0);
    EXPECT_EQ(table(), SimulatedHostTable::demo()) << "the adapters are the user's own again";
    EXPECT_FALSE(savedCopy());
    EXPECT_TRUE(dig({"demo.quelbor.test", "+short"}).contains("no servers could be reached") ||
                dig({"demo.quelbor.test", "+short"}).trimmed().isEmpty())
        << "nothing listens on port 53 any more";
}

TEST_F(ConnectRoad, KilledWhileConnectedIsRestoredByTheNextStart) {
    startDriver();
    const auto listening = driver.waitFor(QRegularExpression("^listening |^state failed|^error"));
    ASSERT_TRUE(listening && listening->startsWith("listening ")) << driver.transcript().toStdString();
    expectPointedAtUs();
    // The kill gives the driver no chance to run its disconnect, so the adapters and the saved
    // copy stay as they were while connected.
    driver.process.kill();
    ASSERT_TRUE(driver.ended(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(savedCopy()) << "a crash leaves the saved copy behind";
    expectPointedAtUs();

    Child next;
    // Only the folder is passed on: the restore works from the saved copy and needs neither the
    // service nor a sign-in.
    next.process.start(QUELBOR_CONNECT_DRIVER, {"recover", state});
    ASSERT_TRUE(next.waitFor(QRegularExpression("^adopted"))) << next.transcript().toStdString();
    next.process.waitForFinished(5000);
    EXPECT_EQ(table(), SimulatedHostTable::demo());
    EXPECT_FALSE(savedCopy());
}

} // namespace
} // namespace quelbor
