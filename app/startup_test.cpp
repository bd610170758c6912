// The whole start-up against the status and crash endpoints on loopback.
#include "app/startup.h"

#include "app/core/crash_log.h"
#include "app/core/router.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/shell/windows_tray.h"
#include "app/net/secure_store.h"

#include "tests/support/qt_test.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

struct DevEndpoints {
    QHttpServer server;
    quint16 port = 0;
    QByteArray status = "{}";
    int statusHits = 0;
    QList<QJsonObject> crashes;
    DevEndpoints() {
        server.route("/api/public/app/status", [this] {
            ++statusHits;
            return QHttpServerResponse("application/json", status);
        });
        server.route("/api/public/app/crash", QHttpServerRequest::Method::Post,
                     [this](const QHttpServerRequest& r) {
                         crashes << QJsonDocument::fromJson(r.body()).object();
                         return QHttpServerResponse(QJsonObject{{"ok", true}});
                     });
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    ApiClientSettings settings() const {
        ApiClientSettings s;
        s.baseUrl = QString("http://127.0.0.1:%1").arg(port);
        return s;
    }
};

struct Started {
    std::unique_ptr<Startup> startup = std::make_unique<Startup>();
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
};

void start(Started& s, const DevEndpoints& dev, QStringList args = {"quelbor_dns"}) {
    s.startup->preferences = s.prefs;
    s.startup->secureStore = std::make_shared<InMemorySecureStore>();
    s.startup->clientSettings = dev.settings();
    test::await(s.startup->run(args));
}

TEST(Startup, FreshInstallationShowsTheSplashThenTheIntro) {
    DevEndpoints dev;
    Started s;
    start(s, dev);
    auto& router = s.startup->scope().read(routerProvider);
    ASSERT_TRUE(s.startup->root()->window());
    EXPECT_TRUE(s.startup->root()->window()->isVisible());
    EXPECT_TRUE(test::spinUntil([&] { return router.location() == "/intro"; }))
        << router.location().toStdString();
    EXPECT_TRUE(s.startup->scope().read(windowsTrayProvider).started());
    CrashLog::uninstall();
}

TEST(Startup, MaintenanceHoldsTheUserOnItsScreen) {
    DevEndpoints dev;
    dev.status = R"({"maintenance": true})";
    Started s;
    start(s, dev);
    auto& router = s.startup->scope().read(routerProvider);
    EXPECT_TRUE(test::spinUntil([&] { return router.location() == "/maintenance"; }));
    // Coming back to the foreground asks again.
    dev.status = "{}";
    const int before = dev.statusHits;
    s.startup->root()->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(test::spinUntil([&] { return router.location() == "/intro"; }));
    EXPECT_EQ(dev.statusHits, before + 1);
    s.startup->root()->onApplicationStateChanged(Qt::ApplicationInactive);
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(dev.statusHits, before + 1);
    CrashLog::uninstall();
}

TEST(Startup, MinimisedStartsHiddenButTheTrayStarts) {
    DevEndpoints dev;
    Started s;
    start(s, dev, {"quelbor_dns", "--minimised"});
    EXPECT_TRUE(s.startup->hidden());
    EXPECT_FALSE(s.startup->root()->window()->isVisible());
    EXPECT_TRUE(s.startup->scope().read(windowsTrayProvider).started());
    CrashLog::uninstall();
}

TEST(Startup, TheLastCrashIsSentWithTheVersionText) {
    DevEndpoints dev;
    Started s;
    s.prefs->setBool("v2_storage_initialised", true);
    s.prefs->setString(CrashLog::reportKey, "framework error at 2026-01-01T00:00:00.000\nboom\n");
    start(s, dev);
    ASSERT_TRUE(test::spinUntil([&] { return !dev.crashes.isEmpty(); }));
    EXPECT_EQ(dev.crashes[0].value("version").toString(), s.startup->scope().read(appVersionProvider));
    CrashLog::uninstall();
}

TEST(RootView, TextScaleIsClamped) {
    EXPECT_EQ(QuelborApp::clampTextScale(2.0), 1.35);
    EXPECT_EQ(QuelborApp::clampTextScale(0.5), 0.85);
    EXPECT_EQ(QuelborApp::clampTextScale(1.1), 1.1);
}

} // namespace
} // namespace quelbor
