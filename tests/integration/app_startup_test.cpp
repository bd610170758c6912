#include "app/core/crash_log.h"
#include "app/core/router.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/auth/sign_in_form.h"
#include "app/features/dns/engine_view.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/startup.h"
#include "tools/devservice/dev_service.h"

#include "tests/support/qt_test.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

struct Running {
    dev::DevService service{dev::DevService::Options{}};
    std::unique_ptr<Startup> startup = std::make_unique<Startup>();

    Running() {
        EXPECT_TRUE(service.start());
        startup->preferences = SharedPreferences::inMemory();
        startup->secureStore = std::make_shared<InMemorySecureStore>();
        startup->clientSettings.baseUrl = service.baseUrl();
    }
    ~Running() { CrashLog::uninstall(); }
    Router& router() { return startup->scope().read(routerProvider); }

    void switchGate(const QJsonObject& status) {
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(service.baseUrl() + "/dev/app/status"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        auto* reply = net.post(request, QJsonDocument(status).toJson());
        ASSERT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
    }
};

TEST(AppStartup, SplashThenTheEntryRoutes) {
    Running r;
    test::await(r.startup->run({"quelbor_dns"}));
    EXPECT_TRUE(test::spinUntil([&] { return r.router().location() == "/intro"; }));
    test::await(r.startup->scope().read(introProvider).finish());
    EXPECT_EQ(r.router().location(), "/sign-in");
}

TEST(AppStartup, TheServiceSwitchesTheGate) {
    Running r;
    r.switchGate({{"maintenance", true}});
    test::await(r.startup->run({"quelbor_dns"}));
    EXPECT_TRUE(test::spinUntil([&] { return r.router().location() == "/maintenance"; }));

    r.switchGate({{"blocked", true}, {"maintenance", true}});
    test::await(r.startup->scope().read(gateProvider).recheck());
    EXPECT_EQ(r.router().location(), "/blocked");

    r.switchGate({{"force_update", true}, {"download_url", "https://quelbor.ir/download"}});
    test::await(r.startup->scope().read(gateProvider).recheck());
    EXPECT_EQ(r.router().location(), "/update");

    r.switchGate({});
    test::await(r.startup->scope().read(gateProvider).recheck());
    EXPECT_EQ(r.router().location(), "/intro");
}

TEST(AppStartup, TheDemoSignInReachesHome) {
    Running r;
    test::await(r.startup->run({"quelbor_dns"}));
    ASSERT_TRUE(test::spinUntil([&] { return r.router().location() == "/intro"; }));
    test::await(r.startup->scope().read(introProvider).finish());
    ASSERT_EQ(r.router().location(), "/sign-in");

    auto& signIn = r.startup->scope().read(signInProvider);
    test::await(signIn.submitPhone(dev::DevService::demoPhone));
    test::await(signIn.submitPassword(dev::DevService::demoPassword));
    EXPECT_EQ(signIn.errorText(), "");
    EXPECT_TRUE(test::spinUntil([&] { return r.router().location() == "/home"; }));

    // The home view's adapter: the engine is off, and every phase has its own text.
    const auto& engine = r.startup->scope().read(engineViewProvider);
    EXPECT_EQ(engine.phase(), "off");
    EXPECT_EQ(engine.phaseText(), "خاموش");
    EXPECT_FALSE(engine.failed());
    EXPECT_EQ(engine.faultText(), "");
    QSet<QString> texts;
    for (int p = 0; p <= static_cast<int>(ConnectionPhase::failed); ++p)
        texts.insert(EngineView::phaseText(static_cast<ConnectionPhase>(p)));
    EXPECT_EQ(texts.size(), 7);
    EXPECT_FALSE(texts.contains(""));
}

// A session the service refuses while it is in use is told on that run's
// sign-in page. A session kept from an earlier run and refused at the next
// start (the development service forgets every session when it starts again)
// was not lost in that start: its sign-in page has no notice.
TEST(AppStartup, TheLostSessionNoticeBelongsToTheRunThatLostIt) {
    auto prefs = SharedPreferences::inMemory();
    auto secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<dev::DevService> service;
    quint16 port = 0;
    auto serviceStartsAgain = [&] {
        service.reset();
        dev::DevService::Options options;
        options.port = port;
        service = std::make_unique<dev::DevService>(options);
        ASSERT_TRUE(service->start());
        port = service->port();
    };
    ASSERT_NO_FATAL_FAILURE(serviceStartsAgain());
    std::unique_ptr<Startup> startup;
    Router* router = nullptr;
    auto start = [&] {
        startup = std::make_unique<Startup>();
        startup->preferences = prefs;
        startup->secureStore = secure;
        startup->clientSettings.baseUrl = service->baseUrl();
        test::await(startup->run({"quelbor_dns"}));
        router = &startup->scope().read(routerProvider);
    };
    auto signIn = [&] {
        auto& flow = startup->scope().read(signInProvider);
        flow.restart();
        test::await(flow.submitPhone(dev::DevService::demoPhone));
        test::await(flow.submitPassword(dev::DevService::demoPassword));
        ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/home"; }));
    };
    auto readAccount = [&] {
        try {
            test::await(startup->scope().read(apiClientProvider).get("/api/user/auth/me"));
        } catch (const std::exception&) {
        }
    };
    auto quit = [&] {
        startup.reset();
        CrashLog::uninstall();
    };

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/intro"; }));
    test::await(startup->scope().read(introProvider).finish());
    ASSERT_NO_FATAL_FAILURE(signIn());
    // Lost in use: told.
    ASSERT_NO_FATAL_FAILURE(serviceStartsAgain());
    readAccount();
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/sign-in"; }));
    EXPECT_EQ(startup->scope().read(signInProvider).signedOutReason(), signInTexts().sessionEndedByService);

    // Signed in again and quit; the service starts again before the next start.
    ASSERT_NO_FATAL_FAILURE(signIn());
    quit();
    ASSERT_NO_FATAL_FAILURE(serviceStartsAgain());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/home"; })) << "the kept session";
    readAccount();
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/sign-in"; }));
    EXPECT_EQ(startup->scope().read(signInProvider).signedOutReason().toStdString(), "");
    EXPECT_FALSE(startup->scope().read(sessionProvider).signedIn());

    // A session accepted in this run and then refused is told again.
    ASSERT_NO_FATAL_FAILURE(signIn());
    quit();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/home"; }));
    readAccount(); // accepted
    ASSERT_NO_FATAL_FAILURE(serviceStartsAgain());
    readAccount();
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/sign-in"; }));
    EXPECT_EQ(startup->scope().read(signInProvider).signedOutReason(), signInTexts().sessionEndedByService);
    quit();
}

} // namespace
} // namespace quelbor
