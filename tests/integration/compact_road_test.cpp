// The compact layout's home road, as a person drives the real application:
// QUELBOR_COMPACT=1, the demo account signed in with a one-time code, a click
// on the home's connect button, the simulated adapters pointed at the
// forwarder and a lookup through it answered over DoH, the route screens
// opened, and the account hub's sign-out that puts the adapters back. The development service
// runs in process over plain HTTP; the test runs in a network namespace of its
// own (the forwarder binds 127.0.0.1:53).
#include "app/core/app_env.h"
#include "app/core/router.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/dns/dns_wiring.h"
#include "app/features/dns/windows_tunnel.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/net/secure_store.h"
#include "app/platform/simulated_windows_host.h"
#include "app/startup.h"
#include "tools/devservice/dev_service.h"

#include "tests/support/qt_test.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// Before anything reads the layout flag (it is read once).
const bool compactLayout = [] {
    qputenv("QUELBOR_COMPACT", "1");
    return true;
}();

QQuickItem* findItem(QQuickItem* in, const QString& name) {
    for (auto* child : in->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (auto* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The routed page loaded for `location`, if its loader has built it.
QQuickItem* loadedPage(QQuickItem* in, const QString& location) {
    for (auto* child : in->childItems()) {
        const QByteArray type = child->metaObject()->className();
        const bool here = child->property("shownLocation").toString() == location;
        // Pages outside the shell come through a loader, a branch's pages through its stack.
        if (here && type.startsWith("PageLoader") && child->property("status").toInt() == 1)
            return child->property("item").value<QQuickItem*>();
        if (here && type.startsWith("DeskPageStack") && !child->property("busy").toBool())
            if (auto* page = child->property("currentItem").value<QQuickItem*>())
                return page;
        if (auto* found = loadedPage(child, location))
            return found;
    }
    return nullptr;
}

// The forwarder answers on this thread: the event loop runs while dig waits.
QString dig(const QString& name) {
    QProcess p;
    p.start("dig", {"@127.0.0.1", "+time=5", "+tries=1", "+short", name});
    test::spinUntil([&] { return p.state() == QProcess::NotRunning; }, 15s);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class CompactRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        auto& scope = startup->scope();
        scope.overrideWithValue<CommandRunner>(powershellRunnerProvider, host);
        // The in-process service's resolver speaks plain HTTP.
        scope.overrideWith<DnsEngineDeps>(dnsEngineDepsProvider, [](ProviderScope& s) {
            auto deps = dnsEngineDepsFromScope(s);
            DnsForwarder::Options options;
            options.allowPlainHttp = true;
            deps->tunnel.forwarders = dnsForwarderFactory(options);
            return deps;
        });
        startup->preferences = SharedPreferences::inMemory();
        startup->secureStore = std::make_shared<InMemorySecureStore>();
        startup->clientSettings.baseUrl = service.baseUrl();
        test::await(startup->run({"quelbor_dns"}));
        window = startup->root()->window();
        ASSERT_TRUE(window);
        window->resize(440, 860);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        router = &scope.read(routerProvider);
    }
    void TearDown() override { CrashLog::uninstall(); }

    bool at(const QString& location) {
        return test::spinUntil([&] { return router->location() == location; }, 5s);
    }
    QQuickItem* item(const char* name) { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    void click(QQuickItem* it) {
        const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    dev::DevService service{dev::DevService::Options{}};
    std::shared_ptr<SimulatedWindowsHost> host = std::make_shared<SimulatedWindowsHost>();
    std::unique_ptr<Startup> startup = std::make_unique<Startup>();
    QQuickWindow* window = nullptr;
    Router* router = nullptr;
};

TEST_F(CompactRoad, SignsInConnectsFromTheHomeOpensTheRouteScreensAndSignsOut) {
    ASSERT_TRUE(compactLayout);
    ASSERT_FALSE(AppEnv::desktopLayout());
    auto& scope = startup->scope();
    test::await(scope.read(introProvider).finish());
    ASSERT_TRUE(at("/sign-in")) << router->location().toStdString();

    // The demo account by a one-time code.
    auto& flow = scope.read(signInProvider);
    test::await(flow.submitPhone(QStringLiteral("09123456789")));
    ASSERT_EQ(flow.state().step, SignInStep::password);
    test::await(flow.useOneTimeCodeInstead());
    ASSERT_EQ(flow.state().step, SignInStep::code);
    test::await(flow.submitCode(QStringLiteral("123456")));
    ASSERT_TRUE(at("/home"));
    EXPECT_EQ(router->current().title, "HomeScreen");
    ASSERT_TRUE(test::spinUntil([&] { return loadedPage(window->contentItem(), "/home") != nullptr; }));
    for (const char* slot : {"routeCardSlot", "checklistSlot", "inviteSlot"})
        EXPECT_TRUE(findItem(window->contentItem(), QString::fromLatin1(slot))) << slot;

    // The header and the shortcuts open their pages above the home.
    const std::pair<const char*, const char*> targets[] = {{"homeBell", "/account/notifications"},
                                                           {"homeAccount", "/account/profile"},
                                                           {"homeShortcut-0", "/services/filters"}};
    for (const auto& [name, location] : targets) {
        ASSERT_TRUE(test::spinUntil([&] { return item(name) != nullptr; })) << name;
        test::spinFor(600ms); // the entrance has settled
        click(item(name));
        EXPECT_TRUE(at(location)) << name << " at " << router->location().toStdString();
        router->go("/home");
        ASSERT_TRUE(at("/home"));
    }

    // A click on the connect button connects; Windows' DNS points at the forwarder.
    auto& engine = scope.read(dnsEngineProvider);
    ASSERT_TRUE(test::spinUntil([&] { return engine.adopted(); }));
    ASSERT_TRUE(test::spinUntil([&] { return item("connectButtonArea") != nullptr; }));
    test::spinFor(600ms); // the entrance has settled
    click(item("connectButtonArea"));
    ASSERT_TRUE(test::spinUntil([&] { return engine.state().phase == ConnectionPhase::connected; }, 30s))
        << phaseName(engine.state().phase).toStdString() << " "
        << engine.state().advice.value_or("").toStdString();
    EXPECT_NE(host->table(), SimulatedHostTable::demo());
    for (const auto& a : host->table().adapters) {
        if (a.up) {
            EXPECT_EQ(a.ipv4, QStringList{"127.0.0.1"}) << a.alias.toStdString();
        }
    }
    EXPECT_EQ(dig("demo.quelbor.test"), "192.0.2.10");
    // The home shows the connection: its title and the live figures.
    ASSERT_TRUE(test::spinUntil([&] { return item("sessionStats") != nullptr; }));
    EXPECT_EQ(item("statusTitle")->property("text").toString(), QStringLiteral("محافظت فعال است"));

    // The route screens are the compact layout's own.
    for (const char* location : {"/account/kestrivon", "/account/kestrivon/apps"}) {
        router->go(QString::fromLatin1(location));
        ASSERT_TRUE(at(location)) << router->location().toStdString();
        EXPECT_EQ(router->branch(), 4);
        EXPECT_TRUE(test::spinUntil([&] { return loadedPage(window->contentItem(), location) != nullptr; }))
            << location;
    }

    // The account hub is the compact layout's own; its sign-out card, after
    // the question, disconnects and puts the adapters back.
    router->go(QStringLiteral("/account"));
    ASSERT_TRUE(at("/account"));
    EXPECT_EQ(router->current().title, "AccountScreen");
    ASSERT_TRUE(test::spinUntil([&] { return loadedPage(window->contentItem(), "/account") != nullptr; }));
    ASSERT_TRUE(test::spinUntil([&] {
        auto* title = item("accountIdentityTitle");
        return title && !title->property("text").toString().isEmpty() &&
               title->property("text").toString() != QStringLiteral("اطلاعات حساب خوانده نشد");
    }));
    QQuickItem* hub = loadedPage(window->contentItem(), "/account");
    ASSERT_TRUE(test::spinUntil([&] { return findItem(hub, "signOutButton") != nullptr; }));
    // The card sits at the end of the list: scrolled into view first.
    QQuickItem* list = findItem(hub, "listScroll");
    ASSERT_TRUE(list);
    test::spinFor(900ms); // the entrance has settled
    list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toDouble() - list->height()));
    test::spinFor(200ms);
    click(findItem(hub, "signOutButton"));
    ASSERT_TRUE(test::spinUntil([&] { return item("confirmButton") != nullptr; }));
    test::spinFor(300ms);
    click(item("confirmButton"));
    EXPECT_TRUE(test::spinUntil([&] { return router->location() == "/sign-in"; }, 30s))
        << router->location().toStdString();
    EXPECT_EQ(engine.state().phase, ConnectionPhase::off);
    EXPECT_EQ(host->table(), SimulatedHostTable::demo());
}

} // namespace
} // namespace quelbor
