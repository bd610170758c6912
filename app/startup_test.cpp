// The whole start-up against the status and crash endpoints on loopback.
#include "app/startup.h"

#include "app/core/crash_log.h"
#include "app/core/preferences.h"
#include "app/core/router.h"
#include "app/features/account/unread_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/dns/dns_wiring.h"
#include "app/features/dns/notices.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/shell/windows_tray.h"
#include "app/net/secure_store.h"
#include "app/platform/color_scheme.h"
#include "app/platform/recording_toast_backend.h"
#include "app/platform/simulated_windows_host.h"
#include "app/ui_kit/app_theme.h"
#include "app/ui_kit/kit_context.h"
#include "app/ui_kit/snack.h"

#include "tests/support/qt_test.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

// The route handlers capture this, so the object must stay where it is while the server runs.
// Tests declare it before Started: locals are destroyed in reverse order, so the application goes
// first and the server is still there to answer it.
struct DevEndpoints {
    QHttpServer server;
    quint16 port = 0;
    // Read anew for each request, so a test sets it before start() for the first answer and may
    // change it later for the next one.
    QByteArray status = "{}";
    int statusHits = 0;
    // A body that is not a JSON object is added as an empty object, so the list still grows by one
    // for each report received.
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
        // Port 0 lets the system pick a free port, and listen() returns the one it chose.
        // settings() puts that number into the base URL, so parallel runs don't compete for a
        // fixed port.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    ApiClientSettings settings() const {
        ApiClientSettings s;
        s.baseUrl = QString("http://127.0.0.1:%1").arg(port);
        return s;
    }
};

// The preferences are held here as well as in the Startup, so that a test can seed them before
// start() and look at them after the run.
struct Started {
    std::unique_ptr<Startup> startup = std::make_unique<Startup>();
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
};

// Puts the test's stores and the loopback address in place before run(), which works with them.
// Seeded preferences, provider overrides and the endpoint's status therefore have to be set before
// this call. The first argument stands for the program's name, as in argv.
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
    // Waited for rather than read once, because the route can still change after start() has
    // returned.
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
    // Taken after start-up has made its own requests, so the checks below measure only what the
    // state changes add: one for active, none for inactive.
    const int before = dev.statusHits;
    s.startup->root()->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(test::spinUntil([&] { return router.location() == "/intro"; }));
    EXPECT_EQ(dev.statusHits, before + 1);
    s.startup->root()->onApplicationStateChanged(Qt::ApplicationInactive);
    // A request that should not happen can't be waited for, so the event loop runs for 50 ms to
    // give a stray one time to arrive before the count is compared.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(dev.statusHits, before + 1);
    CrashLog::uninstall();
}

TEST(Startup, MinimisedStartsHiddenButTheTrayStarts) {
    DevEndpoints dev;
    Started s;
    start(s, dev, {"quelbor_dns", "--minimised"});
    EXPECT_TRUE(s.startup->hidden());
    // Hidden still means that the root view and its window exist, unlike the restore run below,
    // where root() is null.
    EXPECT_FALSE(s.startup->root()->window()->isVisible());
    EXPECT_TRUE(s.startup->scope().read(windowsTrayProvider).started());
    CrashLog::uninstall();
}

// The uninstaller's stop: a run that pointed Windows' DNS at the application
// and never ended is put back, and the program ends without a window.
TEST(Startup, RestoreAndQuitPutsBackTheSavedServersWithoutAWindow) {
    DevEndpoints dev;
    Started s;
    s.prefs->setBool("v2_storage_initialised", true);
    // One object plays two parts: it holds the adapter table that the test reads, and it is the
    // command runner that start-up is given. Commands of the run therefore act on this table and
    // not on the real machine.
    auto host = std::make_shared<SimulatedWindowsHost>();
    const auto original = host->table();
    // Built over the same preferences that start-up gets, so the copy of the servers saved by
    // pointAt() is there for the run to find.
    SharedPreferencesDnsSettings settings(s.prefs);
    WindowsDnsSwitcher leftOver(*host, settings);
    ASSERT_EQ(test::await(leftOver.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    // Without this check the comparison at the end would also pass if pointAt() had changed
    // nothing.
    ASSERT_NE(host->table().adapters, original.adapters);
    s.startup->scope().overrideWithValue<CommandRunner>(powershellRunnerProvider, host);

    start(s, dev, {"quelbor_dns", "--restore-and-quit"});
    EXPECT_TRUE(s.startup->endsAfterRun());
    EXPECT_EQ(s.startup->root(), nullptr);
    EXPECT_EQ(host->table().adapters, original.adapters);
    // The saved copy has to go once it is used, or a later run would find it and restore again.
    EXPECT_FALSE(s.prefs->getString(WindowsDnsSwitcher::savedCopyKey).has_value());
    CrashLog::uninstall();
}

TEST(Startup, TheLastCrashIsSentWithTheVersionText) {
    DevEndpoints dev;
    Started s;
    s.prefs->setBool("v2_storage_initialised", true);
    // Stands for a report left by an earlier run, so it must be stored before start().
    s.prefs->setString(CrashLog::reportKey, "framework error at 2026-01-01T00:00:00.000\nboom\n");
    start(s, dev);
    // An assertion and not an expectation, because the next check indexes the first element, which
    // an empty list does not have.
    ASSERT_TRUE(test::spinUntil([&] { return !dev.crashes.isEmpty(); }));
    EXPECT_EQ(dev.crashes[0].value("version").toString(), s.startup->scope().read(appVersionProvider));
    CrashLog::uninstall();
}

// The title bar's text, a plain item of the real root view.
QQuickItem* titleText(Started& s) {
    // The text alone could match another item, so the item must also have a textStyle property;
    // property() gives an invalid variant for a name the object lacks. Callers check for null, the
    // result when nothing matches.
    for (auto* item : s.startup->root()->window()->findChildren<QQuickItem*>())
        if (item->property("text").toString() == "Quelbor" && item->property("textStyle").isValid())
            return item;
    return nullptr;
}

// A preference change reaches the one notifier, which is never rebuilt: nothing
// built on it (the unread count and the pages on it) goes with a change.
TEST(RootView, PreferenceChangesReachTheOneNotifierAndDisposeNothing) {
    DevEndpoints dev;
    Started s;
    auto toasts = std::make_shared<RecordingToastBackend>();
    s.startup->scope().overrideWithValue<ToastBackend>(toastBackendProvider, toasts);
    start(s, dev);
    auto& scope = s.startup->scope();
    auto& engine = scope.read(dnsEngineProvider);
    auto& prefs = scope.read(preferencesProvider);
    // Plays an engine state by emitting the engine's own signal, so no connection is made. The 20
    // ms of event loop let queued work, such as a notice, finish before the test looks at the
    // result.
    const auto phase = [&engine](ConnectionPhase p) {
        EngineState e;
        e.phase = p;
        emit engine.stateChanged(e);
        test::spinFor(std::chrono::milliseconds(20));
    };
    // Holding the pointer keeps the first notifier alive, so a rebuilt one could not get the same
    // address and pass the comparisons below by chance.
    const std::shared_ptr<Notifier> notifier = s.startup->root()->notifier();
    ASSERT_EQ(scope.get(notifierProvider), notifier);
    // A QPointer does not own the count and turns null when it is destroyed, which is how the test
    // notices a disposal.
    const QPointer<UnreadCount> unread = scope.get(unreadCountProvider).get();

    phase(ConnectionPhase::off); // the first state only records
    test::await(prefs.setNotifyConnection(false));
    // The same two phases are played again below with the notices switched on. None posted here
    // and exactly one there shows that the switch decides, and that the notifier reads its current
    // value.
    phase(ConnectionPhase::starting);
    phase(ConnectionPhase::failed);
    EXPECT_TRUE(toasts->posted.isEmpty()) << "connection notices are switched off";

    test::await(prefs.setNotifyConnection(true));
    test::await(prefs.setThemeMode(ThemeMode::dark));
    // Negating the present value makes this a real change whatever the default is.
    test::await(prefs.setCloseToTray(!prefs.state().closeToTray));
    EXPECT_EQ(s.startup->root()->notifier(), notifier);
    EXPECT_EQ(scope.get(notifierProvider), notifier);
    ASSERT_TRUE(unread) << "the count outlived the changes";
    EXPECT_EQ(scope.get(unreadCountProvider).get(), unread.data());
    phase(ConnectionPhase::starting);
    phase(ConnectionPhase::failed);
    ASSERT_EQ(toasts->posted.size(), 1);
    EXPECT_EQ(toasts->posted[0].id, Notifier::connectionNoticeId);

    // Even a new notice sink (a new tray) leaves the count alone.
    scope.invalidate(noticeSinkProvider);
    ASSERT_TRUE(unread);
    EXPECT_EQ(scope.get(unreadCountProvider).get(), unread.data());
}

TEST(RootView, NoticesGoThroughTheTraysOwnIcon) {
    DevEndpoints dev;
    Started s;
    start(s, dev);
    auto& scope = s.startup->scope();
    auto& tray = scope.read(windowsTrayProvider);
    ASSERT_TRUE(test::spinUntil([&] { return tray.started(); }));
    // The cast gives null if the provider holds another kind of backend. This test, unlike the one
    // above, leaves the provider without an override.
    auto* backend = dynamic_cast<TrayToastBackend*>(&scope.read(toastBackendProvider));
    ASSERT_TRUE(backend);
    backend->initialise("Quelbor DNS", "QuelborDNS.Client", "{}");
    // Checked first because two null icons would also compare equal.
    ASSERT_TRUE(tray.icon());
    EXPECT_EQ(backend->icon(), tray.icon()) << "no second tray icon";
}

TEST(RootView, ASystemTextScaleOfTwoDrawsTextAtTheClampedScale) {
    // Set before start() so that the run sees it, and removed right after so that later tests in
    // this process don't inherit it.
    qputenv("QUELBOR_TEXT_SCALE", "2.0");
    DevEndpoints dev;
    Started s;
    start(s, dev);
    qunsetenv("QUELBOR_TEXT_SCALE");
    QQuickItem* title = titleText(s);
    ASSERT_TRUE(title);
    const qreal base = kit::AppTheme::darkTheme().text.titleSmall.size;
    // The requested 2.0 is held at 1.35, and a font's pixel size is a whole number: a base of 16
    // would give 21.6 and so 22.
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), qRound(base * 1.35));
}

TEST(RootView, SnacksShowOverTheWholeWindow) {
    DevEndpoints dev;
    Started s;
    start(s, dev);
    QQuickItem* inner = titleText(s);
    ASSERT_TRUE(inner);
    // The title is only a starting point inside the tree; the text is then looked up from the
    // window, by object name.
    kit::QSnack::show(inner, QString::fromUtf8("ذخیره شد"), kit::QSnackTone::success);
    QObject* text = s.startup->root()->window()->findChild<QObject*>("snackText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), QString::fromUtf8("ذخیره شد"));
}

TEST(RootView, ThemeChangesBlendEveryColourAndFollowTheSystem) {
    DevEndpoints dev;
    Started s;
    start(s, dev);
    auto* kit = kit::KitContext::of(&s.startup->root()->engine());
    EXPECT_EQ(kit->themeTransition().duration(), 200);
    EXPECT_EQ(kit->themeTransition().easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(QLocale().name(), "fa_IR");
    EXPECT_EQ(s.startup->root()->engine().uiLanguage(), "fa_IR");

    // The preference is "system": the system's mode is followed while running.
    SettableColorScheme scheme(true);
    kit->setColorScheme(&scheme);
    EXPECT_TRUE(kit->theme().isDark);
    const auto settled = [kit] { return kit->themeTransition().state() != QAbstractAnimation::Running; };
    // The brightness flips at once while the colours take the length of the transition. They are
    // copied before the event loop runs again, so the copy can't be the final light palette.
    scheme.setPrefersDark(false);
    EXPECT_FALSE(kit->theme().isDark);
    ASSERT_FALSE(settled()) << "the change is animated";
    const auto blended = kit->theme().colors();
    ASSERT_TRUE(test::spinUntil(settled));
    const auto light = kit->theme().colors();
    EXPECT_NE(blended.text, light.text) << "the text colour is blended too";
    EXPECT_NE(blended.surface, light.surface);
    EXPECT_NE(blended.background, light.background);

    // The system scheme still prefers light at this point, so a dark theme shows that an explicit
    // preference wins over it.
    test::await(s.startup->scope().read(preferencesProvider).setThemeMode(ThemeMode::dark));
    EXPECT_TRUE(kit->theme().isDark);
    ASSERT_TRUE(test::spinUntil(settled));
    EXPECT_NE(kit->theme().colors(), light);
    // The scheme is a local that dies before the application held by `s`, so it is detached first;
    // otherwise the context would keep a dangling pointer.
    kit->setColorScheme(nullptr);
}

TEST(Startup, FailingProvidersAreRetriedAfterHalfASecondThenOneThenTwo) {
    DevEndpoints dev;
    Started s;
    start(s, dev);
    // The rule is called directly, so nothing waits. The count starts at 0 and the delay doubles,
    // 500, 1000, 2000 ms; no value at 3 means no further try.
    const auto rule = s.startup->scope().retryRule();
    const auto error = std::make_exception_ptr(std::runtime_error("not loaded"));
    EXPECT_EQ(rule(0, error), std::chrono::milliseconds(500));
    EXPECT_EQ(rule(1, error), std::chrono::milliseconds(1000));
    EXPECT_EQ(rule(2, error), std::chrono::milliseconds(2000));
    EXPECT_EQ(rule(3, error), std::nullopt);
}

TEST(RootView, TextScaleIsClamped) {
    // The range is 0.85 to 1.35, and a value inside it comes back unchanged.
    EXPECT_EQ(QuelborApp::clampTextScale(2.0), 1.35);
    EXPECT_EQ(QuelborApp::clampTextScale(0.5), 0.85);
    EXPECT_EQ(QuelborApp::clampTextScale(1.1), 1.1);
}

} // namespace
} // namespace quelbor
