// Token renewal and replay over real HTTP against the loopback fake.
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/net/token_store.h"
#include "tests/support/loopback_http_fake.h"
#include "tests/support/qt_test.h"
#include "tests/support/task_probe.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::FakeRequest;
using test::FakeResponse;
using test::LoopbackHttpFake;

const QString signInText = QString::fromUtf8("برای ادامه باید وارد حساب خود شوید.");
const QStringList secrets{"old-acc", "old-ref", "new-acc", "new-ref"};

void expectClientHeadersInOrder(const FakeRequest& r) {
    QList<QByteArray> seen;
    for (const QByteArray& n : r.headerNames())
        if (n.startsWith("X-") || n == "Authorization")
            seen << n;
    QList<QByteArray> expected{"X-Auth-Mode", "X-Platform", "X-App-Version", "X-Channel"};
    if (!r.header("Authorization").isEmpty())
        expected << "Authorization";
    EXPECT_EQ(seen, expected) << r.method.constData() << " " << r.target.constData();
    EXPECT_EQ(r.header("X-App-Version"), "1.4.0+7");
    EXPECT_EQ(r.header("X-Channel"), "direct");
}

// Every debug line of the test, to show that no token reaches a log.
QStringList* capturedLog = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedLog)
        capturedLog->append(message);
}

// The ApiException a request fails with ("none" when it succeeds).
ApiException failureOf(QCoro::Task<QJsonObject>&& request) {
    try {
        test::await(std::move(request));
    } catch (const ApiException& e) {
        return e;
    }
    return ApiException(QStringLiteral("none"));
}

class RenewalTest : public ::testing::Test {
protected:
    void SetUp() override {
        capturedLog = &log;
        previousHandler = qInstallMessageHandler(capture);
        test::await(tokens->save({"old-acc", "old-ref"}));
        scope.overrideWithValue(tokenStoreProvider, tokens);
        scope.overrideWithValue(sessionSignalProvider, signal);
        QObject::connect(signal.get(), &SessionSignal::changed, [this] { ++signalChanges; });
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        capturedLog = nullptr;
        for (const QString& line : log)
            for (const QString& s : secrets)
                EXPECT_FALSE(line.contains(s)) << line.toStdString();
    }

    void startClient(LoopbackHttpFake& on, ApiClientSettings settings) {
        settings.baseUrl = on.baseUrl();
        api = ApiClient::create(
            "1.4.0+7", "direct", [this] { signal->reportSessionLost(); }, tokens, settings);
    }
    void startClient() { startClient(server, {}); }

    // Protected paths answer 200 to the new token and 401 to anything else;
    // the refresh endpoint answers `refreshAnswer` after a short delay, so that
    // refused requests pile up behind one renewal.
    void serveProtected(LoopbackHttpFake& on) {
        on.setHandler([this](const FakeRequest& r) {
            if (r.path == "/api/user/auth/refresh") {
                FakeResponse a = refreshAnswer;
                a.delay = 300ms;
                return a;
            }
            if (r.header("Authorization") == "Bearer new-acc")
                return FakeResponse::json(200, QJsonObject{{"path", r.path}});
            onRefused();
            return FakeResponse::json(401, QJsonObject());
        });
    }

    QList<std::shared_ptr<test::TaskProbe<QJsonObject>>> startThree() {
        QList<std::shared_ptr<test::TaskProbe<QJsonObject>>> probes;
        for (const char* path : {"/api/user/a", "/api/user/b", "/api/user/c"})
            probes << test::startTask(api->get(QString::fromLatin1(path)));
        [&] {
            ASSERT_TRUE(
                test::spinUntil([&] { return probes[0]->done && probes[1]->done && probes[2]->done; }));
        }();
        return probes;
    }

    SessionStatus status() { return scope.read(sessionProvider).state(); }

    LoopbackHttpFake server;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(store);
    std::shared_ptr<SessionSignal> signal = std::make_shared<SessionSignal>();
    std::shared_ptr<ApiClient> api;
    ProviderScope scope;
    FakeResponse refreshAnswer =
        FakeResponse::json(200, QJsonObject{{"access_token", "new-acc"}, {"refresh_token", "new-ref"}});
    std::function<void()> onRefused = [] {};
    int signalChanges = 0;
    QStringList log;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(RenewalTest, ThreeRefusedRequestsShareOneRenewalAndReplayOnce) {
    serveProtected(server);
    startClient();
    EXPECT_EQ(status(), SessionStatus::signedIn);
    const auto probes = startThree();

    EXPECT_EQ(server.count("/api/user/auth/refresh"), 1);
    const QStringList paths{"/api/user/a", "/api/user/b", "/api/user/c"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(probes[i]->value) << i;
        EXPECT_EQ(probes[i]->value->value("path").toString(), paths[i]);
        EXPECT_EQ(server.count(paths[i]), 2);
    }
    for (const FakeRequest& r : server.requests()) {
        expectClientHeadersInOrder(r);
        if (r.path == "/api/user/auth/refresh") {
            EXPECT_TRUE(r.header("Authorization").isEmpty());
            EXPECT_EQ(r.json(), (QJsonObject{{"refresh_token", "old-ref"}}));
        }
    }
    int replays = 0;
    for (const FakeRequest& r : server.requests())
        replays += r.header("Authorization") == "Bearer new-acc";
    EXPECT_EQ(replays, 3);
    // The refused requests all came before the renewal.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.requests()[i].header("Authorization"), "Bearer old-acc");

    EXPECT_EQ(tokens->accessToken(), "new-acc");
    EXPECT_EQ(store->values().value("auth_access_token"), "new-acc");
    EXPECT_EQ(store->values().value("auth_refresh_token"), "new-ref");
    EXPECT_EQ(status(), SessionStatus::signedIn);
    EXPECT_EQ(signalChanges, 0);
}

// Whether the service accepted the held session in this run: a public path
// answers any token and says nothing; an answered request with the token, or a
// renewal, does; the end of the session forgets it.
TEST_F(RenewalTest, TheSessionIsAcceptedOnlyByAnAnswerThatNeededIt) {
    server.setHandler([this](const FakeRequest& r) {
        if (r.path.startsWith("/api/public/"))
            return FakeResponse::json(200, QJsonObject());
        if (r.path == "/api/user/auth/refresh")
            return refreshAnswer;
        if (r.header("Authorization") == "Bearer old-acc" || r.header("Authorization") == "Bearer new-acc")
            return FakeResponse::json(r.path == "/api/user/me" ? 200 : 401, QJsonObject());
        return FakeResponse::json(401, QJsonObject());
    });
    startClient();
    test::await(api->get("/api/public/app/status"));
    EXPECT_FALSE(api->sessionAccepted()) << "a public answer";
    test::await(api->get("/api/user/me"));
    EXPECT_TRUE(api->sessionAccepted());

    // A fresh client (the next start) whose first protected request renews.
    startClient();
    EXPECT_FALSE(api->sessionAccepted());
    try {
        test::await(api->get("/api/user/stale")); // 401, renewed, 401 again
    } catch (const ApiException&) {
    }
    EXPECT_TRUE(api->sessionAccepted()) << "the service renewed it";

    // Refused at its first use: never accepted, and the next session starts over.
    refreshAnswer = FakeResponse::json(401, QJsonObject());
    bool acceptedWhenLost = true;
    api = ApiClient::create("1.4.0+7", "direct",
                            [this, &acceptedWhenLost] {
                                acceptedWhenLost = api->sessionAccepted();
                                signal->reportSessionRefused(acceptedWhenLost);
                            },
                            tokens, {.baseUrl = server.baseUrl()});
    test::await(api->get("/api/public/app/status"));
    try {
        test::await(api->get("/api/user/gone"));
    } catch (const ApiException&) {
    }
    EXPECT_FALSE(acceptedWhenLost);
    EXPECT_FALSE(signal->endedByService()) << "no notice for a session refused at its first use";
    EXPECT_EQ(status(), SessionStatus::signedOut);
}

struct RefreshCase {
    const char* name;
    FakeResponse answer;
    bool signsOut;
};

class RefreshAnswers : public RenewalTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshAnswers, SignOutOnlyOnRefusal) {
    const RefreshCase& c = GetParam();
    refreshAnswer = c.answer;
    serveProtected(server);
    startClient();
    EXPECT_EQ(status(), SessionStatus::signedIn);
    const auto probes = startThree();

    EXPECT_EQ(server.count("/api/user/auth/refresh"), 1) << c.name;
    for (const auto& p : probes) {
        const auto e = p->errorAs<ApiException>();
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->statusCode(), 401); // each fails with its own 401
        EXPECT_EQ(e->message(), signInText);
        for (const QString& s : secrets)
            EXPECT_FALSE(QString::fromUtf8(e->what()).contains(s));
    }
    EXPECT_EQ(server.requests().size(), 4) << c.name; // no replay
    if (c.signsOut) {
        EXPECT_EQ(signalChanges, 1) << c.name; // once
        EXPECT_FALSE(tokens->accessToken());
        EXPECT_FALSE(tokens->refreshToken());
        EXPECT_TRUE(store->values().isEmpty());
        EXPECT_EQ(status(), SessionStatus::signedOut);
    } else {
        EXPECT_EQ(signalChanges, 0) << c.name;
        EXPECT_EQ(tokens->accessToken(), "old-acc");
        EXPECT_EQ(store->values().value("auth_refresh_token"), "old-ref");
        EXPECT_EQ(status(), SessionStatus::signedIn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefreshAnswers,
    ::testing::Values(
        RefreshCase{"403", FakeResponse::json(403, QJsonObject{{"detail", "revoked old-ref"}}), true},
        RefreshCase{"401", FakeResponse::json(401, QJsonObject()), true},
        RefreshCase{"object without refresh_token",
                    FakeResponse::json(200, QJsonObject{{"access_token", "x"}}), true},
        RefreshCase{"tokens that are not texts",
                    FakeResponse::json(200, QJsonObject{{"access_token", 1}, {"refresh_token", 2}}), true},
        RefreshCase{"empty json", FakeResponse::raw(200, "application/json", ""), true},
        RefreshCase{"empty without content type", FakeResponse::raw(200, std::nullopt, ""), true},
        RefreshCase{"204", FakeResponse::raw(204, std::nullopt, ""), true},
        RefreshCase{"json list", FakeResponse::json(200, QJsonArray{"new-acc", "new-ref"}), false},
        RefreshCase{"json number", FakeResponse::raw(200, "application/json", "7"), false},
        RefreshCase{"text not declared as json",
                    FakeResponse::text(200, R"({"access_token":"new-acc","refresh_token":"new-ref"})"),
                    false},
        RefreshCase{"500", FakeResponse::json(500, QJsonObject()), false},
        RefreshCase{"429", FakeResponse::json(429, QJsonObject()), false}));

TEST_F(RenewalTest, TimedOutRenewalKeepsTheUserSignedIn) {
    QTemporaryDir dir;
    LoopbackHttpFake tls(test::TestCertificate::make(dir.path()));
    serveProtected(tls);
    // The renewal goes out on a fresh connection, whose handshake then stalls.
    onRefused = [&] { tls.setStallNewConnections(true); };
    startClient(tls, {.connectTimeout = 400ms, .extraTrust = QList{tls.certificate()}});

    const ApiException e = failureOf(api->get("/api/user/profile"));
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_EQ(e.message(), signInText);
    EXPECT_EQ(tls.count("/api/user/auth/refresh"), 0); // never got through
    EXPECT_EQ(status(), SessionStatus::signedIn);
    EXPECT_EQ(signalChanges, 0);
    EXPECT_EQ(tokens->refreshToken(), "old-ref");
    EXPECT_EQ(store->values().value("auth_access_token"), "old-acc");
}

TEST_F(RenewalTest, ARenewalAnsweredAfterTheSignOutStoresNoTokens) {
    serveProtected(server);
    // The sign-out comes while the renewal's answer is on its way.
    server.setHandler([this](const FakeRequest& r) {
        if (r.path == "/api/user/auth/refresh") {
            test::await(tokens->clear());
            return refreshAnswer;
        }
        return FakeResponse::json(401, QJsonObject());
    });
    startClient();
    EXPECT_THROW(test::await(api->get("/api/user/profile")), ApiException);
    EXPECT_EQ(server.count("/api/user/auth/refresh"), 1);
    EXPECT_FALSE(tokens->accessToken());
    EXPECT_FALSE(tokens->refreshToken());
    EXPECT_TRUE(store->values().isEmpty()) << store->values().keys().join(',').toStdString();
}

// The run ended (the client closed) while a refused renewal's answer was on
// its way: the stored session stays for the next run, nobody is told of a lost
// session, and nothing more is sent.
TEST_F(RenewalTest, AClosedClientLeavesTheStoredSessionAsItIs) {
    server.setHandler([this](const FakeRequest& r) {
        if (r.path == "/api/user/auth/refresh") {
            api->close();
            return FakeResponse::json(401, QJsonObject());
        }
        return FakeResponse::json(401, QJsonObject());
    });
    startClient();
    EXPECT_THROW(test::await(api->get("/api/user/profile")), ApiException);
    EXPECT_EQ(server.count("/api/user/auth/refresh"), 1);
    EXPECT_EQ(tokens->refreshToken(), QString("old-ref"));
    EXPECT_EQ(store->values().size(), 2);
    EXPECT_EQ(signalChanges, 0);
    const int sent = server.count("/api/user/profile");
    const ApiException e = failureOf(api->get("/api/user/profile"));
    EXPECT_FALSE(e.isNetwork()) << e.toString().toStdString(); // not tried again
    EXPECT_EQ(server.count("/api/user/profile"), sent);
}

TEST_F(RenewalTest, StoreRefusingTheNewPairFailsTheWaitingRequests) {
    serveProtected(server);
    startClient();
    store->setFailWrites(true);
    const auto probes = startThree();
    for (const auto& p : probes) {
        const auto e = p->errorAs<ApiException>();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->statusCode(), 401);
    }
    EXPECT_EQ(server.count("/api/user/auth/refresh"), 1);
    // The renewal is over: the next request goes out with the pair in memory.
    store->setFailWrites(false);
    EXPECT_EQ(test::await(api->get("/api/user/d")).value("path").toString(), "/api/user/d");
}

TEST_F(RenewalTest, ReplayRefusedAgainIsNotRenewedTwice) {
    server.setHandler([](const FakeRequest& r) {
        if (r.path == "/api/user/auth/refresh")
            return FakeResponse::json(200,
                                      QJsonObject{{"access_token", "new-acc"}, {"refresh_token", "new-ref"}});
        return FakeResponse::json(401, QJsonObject{{"detail", "نشست شما منقضی شده است."}});
    });
    startClient();
    try {
        test::await(api->get("/api/user/x"));
        ADD_FAILURE();
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 401);
        EXPECT_EQ(e.message(), QString::fromUtf8("نشست شما منقضی شده است.")); // the service's own detail
    }
    EXPECT_EQ(server.count("/api/user/auth/refresh"), 1);
    EXPECT_EQ(server.count("/api/user/x"), 2);
    EXPECT_EQ(status(), SessionStatus::signedIn);
}

TEST_F(RenewalTest, LaterRefusalRenewsWithTheNewRefreshToken) {
    int generation = 0;
    server.setHandler([&](const FakeRequest& r) {
        if (r.path == "/api/user/auth/refresh") {
            ++generation;
            return FakeResponse::json(
                200, QJsonObject{{"access_token", QStringLiteral("acc-%1").arg(generation)},
                                 {"refresh_token", QStringLiteral("ref-%1").arg(generation)}});
        }
        if (r.header("Authorization") == QStringLiteral("Bearer acc-%1").arg(generation).toUtf8() &&
            r.path != "/api/user/2")
            return FakeResponse::json(200, QJsonObject());
        if (r.path == "/api/user/2" && r.header("Authorization") == "Bearer acc-2")
            return FakeResponse::json(200, QJsonObject());
        return FakeResponse::json(401, QJsonObject());
    });
    startClient();
    test::await(api->get("/api/user/1"));
    test::await(api->get("/api/user/2")); // refused with acc-1: renews again
    ASSERT_EQ(server.count("/api/user/auth/refresh"), 2);
    QList<QJsonObject> bodies;
    for (const FakeRequest& r : server.requests())
        if (r.path == "/api/user/auth/refresh")
            bodies << r.json();
    EXPECT_EQ(bodies[0].value("refresh_token").toString(), "old-ref");
    EXPECT_EQ(bodies[1].value("refresh_token").toString(), "ref-1");
}

TEST_F(RenewalTest, NoRenewalWithoutRefreshTokenOrForOtherRefusals) {
    server.setHandler([](const FakeRequest& r) {
        return FakeResponse::json(r.path == "/api/user/forbidden" ? 403 : 401, QJsonObject());
    });
    startClient();
    EXPECT_THROW(test::await(api->get("/api/user/forbidden")), ApiException);
    EXPECT_EQ(server.count("/api/user/auth/refresh"), 0); // 403 never renews

    auto accessOnly =
        std::make_shared<InMemorySecureStore>(QMap<QString, QString>{{"auth_access_token", "old-acc"}});
    auto t = std::make_shared<TokenStore>(accessOnly);
    test::await(t->load());
    auto bare = ApiClient::create("1.4.0+7", "direct", {}, t, {.baseUrl = server.baseUrl()});
    try {
        test::await(bare->get("/api/user/me"));
        ADD_FAILURE();
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
    EXPECT_EQ(server.count("/api/user/auth/refresh"), 0);
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer old-acc");
}

} // namespace
} // namespace quelbor
