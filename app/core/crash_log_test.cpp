/*
 * Exercises CrashLog from building a report to delivering it. Sending runs against an HTTP server
 * on a loopback port, with failures chosen by status code; the handler tests install the
 * process-wide hooks, provoke an error and read the stored report. The hooks are global state, so
 * the tests that set them in this process also remove them, while the fatal case runs in a child.
 */
#include "app/core/crash_log.h"

#include "app/core/detached.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/token_store.h"

#include "tests/support/qt_test.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

// The crash endpoint on loopback, over real HTTP.
struct CrashEndpoint {
    QHttpServer server;
    quint16 port = 0;
    QList<QJsonObject> received;
    // Zero accepts reports; another value is returned as the HTTP status, and the refused report
    // is not added to received.
    int failWith = 0;

    CrashEndpoint() {
        // The handler captures this, so the endpoint must stay where it was built; its QHttpServer
        // member cannot be copied, which rules out copies of the struct.
        server.route(
            "/api/public/app/crash", QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& r) {
                if (failWith)
                    return QHttpServerResponse(QJsonObject{{"message", "no"}},
                                               static_cast<QHttpServerResponder::StatusCode>(failWith));
                received << QJsonDocument::fromJson(r.body()).object();
                return QHttpServerResponse(QJsonObject{{"ok", true}});
            });
        // Port 0 lets the system pick a free one, so parallel runs do not collide. A result of 0
        // means that listening failed.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    std::shared_ptr<ApiClient> client() const {
        ApiClientSettings s;
        s.baseUrl = QString("http://127.0.0.1:%1").arg(port);
        return ApiClient::create("1.2.3+4", "direct", {},
                                 std::make_shared<TokenStore>(std::make_shared<InMemorySecureStore>()), s);
    }
};

TEST(CrashLog, ReportFormatKeepsTwelveNonBlankLines) {
    QStringList stack;
    // Odd entries are blank, which leaves frames 0, 2, … 18: ten lines, below the limit of twelve.
    for (int i = 0; i < 20; ++i)
        stack << (i % 2 ? QString("  ") : QString("frame %1").arg(i));
    // The 89 ms check the padding to three digits, "089".
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    const QString report = CrashLog::buildReport(CrashLog::frameworkKind, "boom", stack, at);
    const auto lines = report.split('\n');
    EXPECT_EQ(lines[0], "framework error at 2026-03-04T05:06:07.089");
    EXPECT_EQ(lines[1], "boom");
    EXPECT_EQ(lines.size(), 2 + 10); // only 10 non-blank lines exist
    EXPECT_EQ(lines[2], "frame 0");

    stack.clear();
    // All 30 entries have text here, so the limit applies: header, message and 12 frames.
    for (int i = 0; i < 30; ++i)
        stack << QString("f%1").arg(i);
    EXPECT_EQ(CrashLog::buildReport("async", "x", stack, at).split('\n').size(), 2 + 12);
}

TEST(CrashLog, SendsOnceAndRetriesAfterAFailure) {
    CrashEndpoint endpoint;
    ASSERT_NE(endpoint.port, 0);
    auto client = endpoint.client();
    auto prefs = SharedPreferences::inMemory();
    CrashLog log(prefs);

    test::await(log.sendOnce(*client, "direct", "1.2.3+4")); // nothing stored
    EXPECT_TRUE(endpoint.received.isEmpty());
    EXPECT_FALSE(prefs->containsKey(CrashLog::sentKey));

    // Longer than maxSentLength, so the same report also tests the cut to 4000.
    prefs->setString(CrashLog::reportKey, QString(5000, QChar('x')));
    endpoint.failWith = 503;
    test::await(log.sendOnce(*client, "direct", "1.2.3+4"));
    // A refused report must leave no mark, or the retry below would be skipped.
    EXPECT_FALSE(prefs->containsKey(CrashLog::sentKey));

    endpoint.failWith = 0;
    test::await(log.sendOnce(*client, "direct", "1.2.3+4"));
    ASSERT_EQ(endpoint.received.size(), 1);
    const auto body = endpoint.received[0];
    EXPECT_EQ(body.value("platform").toString(), "windows");
    EXPECT_EQ(body.value("version").toString(), "1.2.3+4");
    EXPECT_EQ(body.value("channel").toString(), "direct");
    EXPECT_EQ(body.value("report").toString().size(), 4000);

    test::await(log.sendOnce(*client, "direct", "1.2.3+4")); // the next start: same report
    EXPECT_EQ(endpoint.received.size(), 1);

    // The new report differs from the text marked as sent, so a second post follows.
    log.record(CrashLog::asyncKind, "another", {});
    test::await(log.sendOnce(*client, "direct", "1.2.3+4"));
    EXPECT_EQ(endpoint.received.size(), 2);

    log.clear();
    EXPECT_EQ(log.read(), std::nullopt);
    // clear() drops only the report. With the mark kept, the same text would still count as sent
    // if it were stored again.
    EXPECT_TRUE(prefs->containsKey(CrashLog::sentKey));
}

TEST(CrashLog, NoServiceIsSwallowed) {
    // Listening and closing again yields a port that was free a moment ago, so a connection to it
    // should be refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const auto port = closed.serverPort();
    closed.close();
    ApiClientSettings s;
    s.baseUrl = QString("http://127.0.0.1:%1").arg(port);
    auto client = ApiClient::create("1+1", "direct", {},
                                    std::make_shared<TokenStore>(std::make_shared<InMemorySecureStore>()), s);
    auto prefs = SharedPreferences::inMemory();
    prefs->setString(CrashLog::reportKey, "framework error at x\nboom\n");
    // The temporary log lives until the end of the full expression, and so through the await.
    test::await(CrashLog(prefs).sendOnce(*client, "direct", "1+1"));
    EXPECT_FALSE(prefs->containsKey(CrashLog::sentKey));
}

TEST(CrashLog, InstalledHandlersRecordDetachedErrors) {
    auto prefs = SharedPreferences::inMemory();
    CrashLog log(prefs);
    log.install();
    runDetached(
        []() -> QCoro::Task<> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // Without it the exception would leave the call itself, before runDetached() had a
            // task.
            throw std::runtime_error("detached went wrong");
            co_return;
        }(),
        "test");
    // A QCoro task starts running at once and this one never suspends, so the report can be read
    // without an event loop.
    const auto report = log.read();
    CrashLog::uninstall();
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->startsWith("async error at "));
    EXPECT_TRUE(report->contains("detached went wrong"));
}

TEST(CrashLog, QmlBindingAndHandlerErrorsAreFrameworkErrorsAndStillPrinted) {
    // Static because a message handler is a plain function pointer, so the lambda below cannot
    // capture anything.
    static QStringList printed;
    printed.clear();
    // Set before install(), so the log saves this collector as the previous handler and passes
    // messages on to it.
    const auto before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { printed.push_back(m); });
    auto prefs = SharedPreferences::inMemory();
    CrashLog log(prefs);
    log.install();
    QQmlEngine engine;
    CrashLog::watchQmlErrors(engine);
    struct Case {
        const char* qml;
        const char* error;
    };
    // The first case fails while a binding is evaluated, the second inside a signal handler.
    // Neither stops the object from being created.
    for (const Case& c : {Case{"QtObject { property int v: missing.value }", "ReferenceError"},
                          Case{"QtObject { Component.onCompleted: null.go() }", "TypeError"}}) {
        // Report and messages are emptied for each case, so the first case's error cannot satisfy
        // the second's checks.
        log.clear();
        printed.clear();
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQml\n") + c.qml, QUrl("qrc:/case.qml"));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        const auto report = log.read();
        ASSERT_TRUE(report) << c.qml;
        EXPECT_TRUE(report->startsWith("framework error at ")) << report->toStdString();
        EXPECT_TRUE(report->contains(c.error)) << report->toStdString();
        EXPECT_TRUE(printed.join('\n').contains(c.error)) << "the previous handler still runs";
    }
    // Undone in reverse order: uninstall() brings the collector back, then the handler from before
    // the test replaces it.
    CrashLog::uninstall();
    qInstallMessageHandler(before);
}

TEST(CrashLog, FatalMessagesAreRecordedThenPassedOn) {
    // qFatal ends the process: check in a child.
    EXPECT_DEATH(
        {
            auto prefs = SharedPreferences::open(QDir::temp().filePath("quelbor_crash_death.json"));
            prefs->clear();
            CrashLog log(prefs);
            log.install();
            qFatal("fatal for the test");
        },
        "fatal for the test");
    // The file is the only link to the child. Finding the report in it shows that the write was
    // complete before the process died.
    auto prefs = SharedPreferences::open(QDir::temp().filePath("quelbor_crash_death.json"));
    const auto report = CrashLog(prefs).read();
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->startsWith("framework error at "));
    EXPECT_TRUE(report->contains("fatal for the test"));
    QFile::remove(prefs->path());
}

TEST(CrashLog, FailedWriteIsSwallowed) {
    auto prefs = SharedPreferences::inMemory();
    prefs->failWritesForTest(true);
    CrashLog(prefs).record("framework", "x", {}); // must not throw
    // The refused value must not linger in memory either, where read() would take it for a stored
    // report.
    EXPECT_FALSE(prefs->containsKey(CrashLog::reportKey));
}

} // namespace
} // namespace quelbor
