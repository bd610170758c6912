// Sign-in, renewal and a refused renewal against the development service.
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/api_retry.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

class DevServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QProcess ca;
        ca.start("bash", {QUELBOR_DEVCA_SCRIPT, dir.path()});
        ASSERT_TRUE(ca.waitForFinished(30000));
        ASSERT_EQ(ca.exitCode(), 0) << ca.readAllStandardError().toStdString();

        service.start(QUELBOR_DEVSERVICE_BIN,
                      {"--port", "0", "--access-ttl", "1", "--cert", dir.filePath("server.pem"), "--key",
                       dir.filePath("server-key.pem")});
        ASSERT_TRUE(service.waitForStarted(10000));
        ASSERT_TRUE(test::spinUntil([&] { return service.canReadLine(); }, 10s));
        const QString line = QString::fromUtf8(service.readLine());
        const auto m = QRegularExpression("listening on (https://\\S+)").match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        baseUrl = m.captured(1);

        scope.overrideWithValue(tokenStoreProvider, tokens);
        scope.overrideWithValue(sessionSignalProvider, signal);
        api = ApiClient::create(
            "1.0.0+1", "direct", [this] { signal->reportSessionLost(); }, tokens,
            {.baseUrl = baseUrl, .extraTrust = QSslCertificate::fromPath(dir.filePath("ca.pem"))});
    }
    void TearDown() override {
        service.kill();
        service.waitForFinished(5000);
    }

    // Signs the demo user in as the sign-in flow does.
    void signIn() {
        const QJsonObject answer = test::await(api->post(
            "/api/user/auth/login", QJsonObject{{"phone", "09123456789"}, {"password", "demo1234"}}));
        const auto pair = TokenPair::fromJson(answer);
        ASSERT_TRUE(pair);
        test::await(scope.read(sessionProvider).acceptTokens(*pair));
    }

    QTemporaryDir dir;
    QProcess service;
    QString baseUrl;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(store);
    std::shared_ptr<SessionSignal> signal = std::make_shared<SessionSignal>();
    ProviderScope scope;
    std::shared_ptr<ApiClient> api;
};

TEST_F(DevServiceTest, ExpiredAccessTokenIsRenewedAndTheRequestReplayed) {
    signIn();
    EXPECT_EQ(scope.read(sessionProvider).state(), SessionStatus::signedIn);
    const QString firstRefresh = *tokens->refreshToken();
    EXPECT_EQ(test::await(api->get("/api/user/auth/me")).value("user").toObject().value("phone"),
              "09123456789");

    test::spinFor(1500ms); // the access token expires
    EXPECT_EQ(test::await(api->get("/api/user/auth/me")).value("user").toObject().value("id"), 1);
    EXPECT_NE(*tokens->refreshToken(), firstRefresh);
    EXPECT_EQ(store->values().value("auth_refresh_token"), *tokens->refreshToken());
    EXPECT_EQ(scope.read(sessionProvider).state(), SessionStatus::signedIn);
}

TEST_F(DevServiceTest, RevokedSessionSignsOutOnTheNextRenewal) {
    signIn();
    test::await(api->post("/api/user/auth/logout", QJsonObject{{"refresh_token", *tokens->refreshToken()}}));
    test::spinFor(1500ms);
    try {
        test::await(api->get("/api/user/auth/me"));
        ADD_FAILURE();
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
    EXPECT_TRUE(signal->sessionLost());
    EXPECT_EQ(scope.read(sessionProvider).state(), SessionStatus::signedOut);
    EXPECT_TRUE(store->values().isEmpty());
}

TEST_F(DevServiceTest, WithoutTheDevelopmentCaTheServiceIsRefused) {
    auto untrusted = ApiClient::create("1.0.0+1", "direct", {}, tokens,
                                       {.baseUrl = baseUrl, .extraTrust = QList<QSslCertificate>{}});
    try {
        test::await(untrusted->get("/api/user/auth/me"));
        ADD_FAILURE();
    } catch (const ApiException& e) {
        EXPECT_TRUE(e.isNetwork());
        EXPECT_EQ(
            e.message(),
            QString::fromUtf8(
                "گواهی امنیتی سرور تأیید نشد. ممکن است شبکه‌ای که به آن "
                "وصل‌اید ارتباط را دستکاری کند."));
    }
}

TEST_F(DevServiceTest, WrongPasswordIsTheServicesOwnMessage) {
    try {
        test::await(
            api->post("/api/user/auth/login", QJsonObject{{"phone", "09123456789"}, {"password", "x"}}));
        ADD_FAILURE();
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 401);
        EXPECT_EQ(e.reason(), "invalid_credentials");
    }
    EXPECT_EQ(scope.read(sessionProvider).state(), SessionStatus::signedOut);
}

TEST_F(DevServiceTest, TheLogNeverShowsADohPathsToken) {
    try {
        test::await(api->post("/dns-query/tok3nS3cret", QJsonObject{}));
    } catch (const ApiException&) {
    }
    QByteArray log;
    test::spinUntil([&] {
        log += service.readAllStandardError();
        return log.contains("/dns-query/");
    });
    EXPECT_TRUE(log.contains("/dns-query/")) << log.toStdString();
    EXPECT_FALSE(log.contains("tok3nS3cret")) << log.toStdString();
}

// Qt files these statuses under protocol and proxy errors; the status decides.
TEST_F(DevServiceTest, RefusalStatusesCarryTheServicesMessageAndAreNotRetried) {
    for (const int status : {400, 407, 418}) {
        try {
            test::await(api->get(QStringLiteral("/dev/refusal/%1").arg(status)));
            ADD_FAILURE() << status;
        } catch (const ApiException& e) {
            EXPECT_EQ(e.statusCode(), status);
            EXPECT_EQ(e.reason(), "dev_refusal") << status;
            EXPECT_EQ(e.message(), QString::fromUtf8("درخواست شما پذیرفته نشد (سرویس توسعه).")) << status;
            EXPECT_FALSE(e.isNetwork()) << status;
            EXPECT_FALSE(apiRetry(0, std::make_exception_ptr(e))) << status;
        }
    }
}

// The route status and the devices list are one list of the account's devices
// against one limit: a route registration is the device of that name given a
// key, and a device the account does not have takes a place under the limit.
TEST_F(DevServiceTest, TheRouteAndTheDevicesCountTheSameDevicesAgainstOneLimit) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    const QJsonObject enrolled = test::await(api->post(
        "/api/user/devices",
        QJsonObject{{"device_id_hash", "h1"}, {"label", "desk"}, {"platform", "windows"}, {"model", "m"}}));
    const QJsonObject devices = test::await(api->get("/api/user/devices"));
    const int limit = devices.value("max_devices").toInt();
    ASSERT_GE(limit, 2);
    auto routeStatus = [&] { return test::await(api->get("/api/kestrivon/status")); };
    EXPECT_EQ(routeStatus().value("max_devices").toInt(), limit);
    EXPECT_EQ(routeStatus().value("devices").toArray().size(), 1) << "the enrolled device, no key yet";

    const QJsonObject config =
        test::await(api->post("/api/kestrivon/devices",
                              QJsonObject{{"public_key", key}, {"name", "desk"}, {"platform", "windows"}}));
    EXPECT_EQ(config.value("device_id").toInteger(), enrolled.value("id").toInteger());
    EXPECT_EQ(routeStatus().value("devices").toArray().size(), 1);

    // Other computers register for the route until the plan's limit.
    for (int n = 1; n < limit; ++n)
        test::await(api->post(
            "/api/kestrivon/devices",
            QJsonObject{{"public_key", key}, {"name", QString("other %1").arg(n)}, {"platform", "linux"}}));
    EXPECT_EQ(test::await(api->get("/api/user/devices")).value("used").toInt(), limit);
    EXPECT_EQ(routeStatus().value("devices").toArray().size(), limit);
    try {
        test::await(
            api->post("/api/kestrivon/devices",
                      QJsonObject{{"public_key", key}, {"name", "one too many"}, {"platform", "linux"}}));
        ADD_FAILURE() << "past the limit";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 403);
    }
}

} // namespace
} // namespace quelbor
