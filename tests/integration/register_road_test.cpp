// The public address registered end to end: connected against the development
// service, the challenge name looked up through the system's resolver (which in
// this namespace is our forwarder on 127.0.0.1), over DoH to the device's
// resolver; the service sees it, the poll matches, the address is registered.
// A blocked address and a full plan give their texts. Runs in network and
// mount namespaces of its own (see account_dns.cmake).
#include "app/features/identity/ip_registrar.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

using test::Child;

TEST(RegisterRoad, TheChallengeLeavesThroughOurForwarderAndTheAddressIsRegistered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess ca;
    ca.start("bash", {QUELBOR_DEVCA_SCRIPT, dir.filePath("ca")});
    ASSERT_TRUE(ca.waitForFinished(30000));
    ASSERT_EQ(ca.exitCode(), 0) << ca.readAllStandardError().toStdString();
    Child service;
    service.process.start(QUELBOR_DEVSERVICE_BIN, {"--port", "0", "--cert", dir.filePath("ca/server.pem"),
                                                   "--key", dir.filePath("ca/server-key.pem")});
    const auto line = service.waitFor(QRegularExpression("listening on https://"), 10s);
    ASSERT_TRUE(line) << service.transcript().toStdString();
    const QString baseUrl = QRegularExpression("(https://\\S+)").match(*line).captured(1);
    const QString state = dir.filePath("state");
    QDir().mkpath(state);

    Child driver;
    driver.process.start(QUELBOR_CONNECT_DRIVER, {"connect", state, baseUrl, dir.filePath("ca/ca.pem")});
    ASSERT_TRUE(driver.waitFor(QRegularExpression("^state connected .*host=")))
        << driver.transcript().toStdString();
    ASSERT_TRUE(driver.waitFor(QRegularExpression("^listening 127\\.0\\.0\\.1")))
        << driver.transcript().toStdString();

    // Blocked: the service's warning, no probe.
    driver.process.write("dev {\"blocked\":true,\"block_reason\":\"datacenter\",\"warning\":\"این آدرس مال "
                         "یک مرکز داده است.\"}\n");
    ASSERT_TRUE(driver.waitFor(QRegularExpression("^dev ok")));
    driver.process.write("register\n");
    auto r = driver.waitFor(QRegularExpression("^registrar "));
    ASSERT_TRUE(r) << driver.transcript().toStdString();
    EXPECT_EQ(*r, "registrar idle registered=no message=این آدرس مال یک مرکز داده است.");

    // A full plan: the cap text, no probe.
    driver.process.write("dev {\"blocked\":false,\"block_reason\":\"\",\"warning\":\"\",\"max_ips\":0}\n");
    ASSERT_TRUE(driver.waitFor(QRegularExpression("^dev ok")));
    driver.process.write("register\n");
    r = driver.waitFor(QRegularExpression("^registrar "));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "registrar idle registered=no message=" + ipRegistrarTexts().capReached);

    // Room on the plan: the probe's lookup travels our DNS path and the address is registered.
    driver.process.write("dev {\"max_ips\":2}\n");
    ASSERT_TRUE(driver.waitFor(QRegularExpression("^dev ok")));
    driver.process.write("register\n");
    r = driver.waitFor(QRegularExpression("^registrar "), 30s);
    ASSERT_TRUE(r) << driver.transcript().toStdString();
    EXPECT_EQ(*r, "registrar registered registered=yes message=") << driver.transcript().toStdString();
    EXPECT_TRUE(service.transcript().contains("/api/identity/ips/confirm 200"))
        << service.transcript().toStdString();

    driver.process.write("disconnect\n");
    EXPECT_TRUE(driver.waitFor(QRegularExpression("^disconnected")));
    driver.process.waitForFinished(10000);
    service.process.kill();
    service.process.waitForFinished(5000);
}

} // namespace
} // namespace quelbor
