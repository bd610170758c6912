#include "app/features/gate/gate_controller.h"
#include "app/features/gate/gate_screen_model.h"
#include "app/features/gate/redirect_inputs.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/net/token_store.h"

#include "tests/support/qt_test.h"

#include <QHttpServer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

// The status endpoint on loopback, over real HTTP; each test sets its answer.
struct StatusEndpoint {
    QHttpServer server;
    quint16 port = 0;
    QByteArray body = "{}";
    int status = 200;
    int hits = 0;

    StatusEndpoint() {
        server.route("/api/public/app/status", [this] {
            ++hits;
            return QHttpServerResponse("application/json", body,
                                       static_cast<QHttpServerResponder::StatusCode>(status));
        });
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    std::shared_ptr<ApiClient> client() const { return clientAt(port); }
    static std::shared_ptr<ApiClient> clientAt(quint16 port) {
        ApiClientSettings s;
        s.baseUrl = QString("http://127.0.0.1:%1").arg(port);
        return ApiClient::create("1.0.0+1", "direct", {},
                                 std::make_shared<TokenStore>(std::make_shared<InMemorySecureStore>()), s);
    }
};

std::shared_ptr<GateController> loadedGate(std::shared_ptr<ApiClient> client) {
    auto gate = GateController::overClient(client);
    EXPECT_TRUE(test::spinUntil([&] { return gate->loaded(); }));
    return gate;
}

TEST(Gate, ReadsTheServiceAnswer) {
    StatusEndpoint endpoint;
    endpoint.body =
        R"({"maintenance": true, "blocked": true, "maintenance_message": "   ", "update_available": true})";
    auto gate = loadedGate(endpoint.client());
    ASSERT_TRUE(gate->state());
    EXPECT_TRUE(gate->state()->blocked);
    EXPECT_TRUE(gate->state()->maintenance);
    EXPECT_EQ(gate->state()->maintenanceMessage, std::nullopt);
}

TEST(Gate, FailuresOpenTheGate) {
    StatusEndpoint endpoint;
    endpoint.status = 500;
    endpoint.body = R"({"maintenance": true})";
    EXPECT_EQ(*loadedGate(endpoint.client())->state(), AppStatus::open());
    endpoint.status = 200;
    endpoint.body = "<html>not json";
    EXPECT_EQ(*loadedGate(endpoint.client())->state(), AppStatus::open());

    QTcpServer closed; // the network is down
    closed.listen(QHostAddress::LocalHost, 0);
    const auto port = closed.serverPort();
    closed.close();
    EXPECT_EQ(*loadedGate(StatusEndpoint::clientAt(port))->state(), AppStatus::open());
}

TEST(Gate, AnErrorAfterItsRetriesOpensTheGate) {
    int calls = 0;
    GateController gate(
        [&]() -> QCoro::Task<QJsonObject> {
            ++calls;
            throw std::runtime_error("not an ApiException");
            co_return QJsonObject{};
        },
        [](int retry, std::exception_ptr) -> std::optional<std::chrono::milliseconds> {
            if (retry < 2)
                return std::chrono::milliseconds(5);
            return std::nullopt;
        });
    ASSERT_TRUE(test::spinUntil([&] { return gate.loaded(); }));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(*gate.state(), AppStatus::open());
}

TEST(Gate, RecheckReplacesWithoutLoading) {
    StatusEndpoint endpoint;
    endpoint.body = R"({"maintenance": true})";
    auto gate = loadedGate(endpoint.client());
    QSignalSpy spy(gate.get(), &GateController::changed);
    endpoint.body = R"({"maintenance": false})";
    auto task = gate->recheck();
    EXPECT_TRUE(gate->state()->maintenance); // readers keep the old status meanwhile
    test::await(std::move(task));
    EXPECT_FALSE(gate->state()->maintenance);
    EXPECT_EQ(spy.count(), 1);
}

TEST(GateScreens, MaintenanceButtonRechecksAndTellsTheUser) {
    StatusEndpoint endpoint;
    endpoint.body = R"({"maintenance": true, "maintenance_message": " back at noon "})";
    GateScreenModel model;
    model.setKind("maintenance");
    model.setController(loadedGate(endpoint.client()));
    EXPECT_EQ(model.body(), "back at noon");
    EXPECT_EQ(model.buttonLabel(), "بررسی دوباره");
    model.press();
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(model.message().isEmpty());
    model.press(); // busy: no second request
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }));
    EXPECT_EQ(endpoint.hits, 2);
    EXPECT_EQ(model.message(), "هنوز تمام نشده. کمی بعد دوباره امتحان کنید.");
    model.press();
    EXPECT_TRUE(model.message().isEmpty()); // hidden until the answer comes
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }));
}

TEST(GateScreens, Texts) {
    AppStatus s;
    EXPECT_EQ(
        GateScreenTexts::maintenance(s).body,
        "سرویس برای مدت کوتاهی در دسترس نیست. به‌زودی برمی‌گردیم.");
    EXPECT_EQ(GateScreenTexts::blocked(s).body, "دسترسی این دستگاه به سرویس مسدود شده است.");
    EXPECT_TRUE(GateScreenTexts::blocked(s).buttonLabel.isEmpty());
    s.blockReason = "reason";
    EXPECT_EQ(GateScreenTexts::blocked(s).body, "reason");

    AppStatus u;
    u.forceUpdate = true;
    u.latestVersion = "2.0.0";
    u.downloadUrl = "https://quelbor.ir/setup.exe";
    u.changelog = "fixes";
    auto t = GateScreenTexts::forceUpdate(u, true);
    EXPECT_EQ(t.body, "نسخهٔ 2.0.0 منتشر شده و ادامهٔ کار با نسخهٔ فعلی ممکن نیست.");
    EXPECT_EQ(t.buttonLabel, "دانلود نسخهٔ جدید");
    EXPECT_EQ(t.footnote, "fixes");
    const QString store =
        "برای به‌روزرسانی، برنامه را از همان فروشگاهی که نصبش کرده‌اید به‌روز کنید.";
    t = GateScreenTexts::forceUpdate(u, false); // a dorva build
    EXPECT_TRUE(t.buttonLabel.isEmpty());
    EXPECT_EQ(t.footnote, store);
    u.downloadUrl.reset();
    u.latestVersion.reset();
    t = GateScreenTexts::forceUpdate(u, true);
    EXPECT_TRUE(t.buttonLabel.isEmpty());
    EXPECT_EQ(t.footnote, store);
    EXPECT_EQ(
        t.body,
        "نسخهٔ تازه‌ای منتشر شده و ادامهٔ کار با این نسخه ممکن نیست.");
}

TEST(GateScreens, DownloadOpensOnlyHttpsLinks) {
    for (const auto& [url, opened] :
         std::vector<std::pair<QString, bool>>{{"https://quelbor.ir/setup.exe", true},
                                               {"file:///C:/x.exe", false},
                                               {"\\\\host\\share\\x.exe", false}}) {
        StatusEndpoint endpoint;
        endpoint.body = QJsonDocument(QJsonObject{{"force_update", true}, {"download_url", url}}).toJson();
        GateScreenModel model;
        model.setKind("update");
        QStringList seen;
        model.setUrlOpener([&](const QString& u) { seen << u; });
        model.setController(loadedGate(endpoint.client()));
        model.press();
        EXPECT_EQ(seen.size(), opened ? 1 : 0) << url.toStdString();
    }
}

TEST(AppRedirectInputs, RouterFollowsGateSessionAndFlags) {
    StatusEndpoint endpoint;
    endpoint.body = R"({"maintenance": true})";
    auto prefs = SharedPreferences::inMemory();
    prefs->setBool(IntroController::key, true);
    auto secure = std::make_shared<InMemorySecureStore>();
    auto tokens = std::make_shared<TokenStore>(secure);
    ProviderScope scope;
    scope.overrideWithValue(bootstrapProvider,
                            std::make_shared<AppBootstrap>(AppBootstrap{prefs, tokens, {}, secure, "1+1"}));
    scope.overrideWithValue(apiClientProvider, endpoint.client());
    scope.overrideWithValue(tokenStoreProvider, tokens);
    scope.overrideWithValue(sessionSignalProvider, std::make_shared<SessionSignal>());
    installRedirectInputs(scope);

    Router& router = scope.read(routerProvider);
    EXPECT_EQ(router.location(), "/"); // the splash while the gate loads
    ASSERT_TRUE(test::spinUntil([&] { return router.location() == "/maintenance"; }));
    endpoint.body = "{}";
    test::await(scope.read(gateProvider).recheck());
    EXPECT_EQ(router.location(), "/intro");
    test::await(scope.read(introProvider).finish());
    EXPECT_EQ(router.location(), "/sign-in");
    EXPECT_FALSE(prefs->containsKey(IntroController::key));
    test::await(scope.read(sessionProvider).acceptTokens(TokenPair{"a", "r"}));
    EXPECT_EQ(router.location(), "/home");
    test::await(scope.read(sessionProvider).forget());
    EXPECT_EQ(router.location(), "/sign-in");
}

} // namespace
} // namespace quelbor
