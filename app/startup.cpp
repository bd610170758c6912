#include "app/startup.h"

#include "app/core/app_env.h"
#include "app/core/detached.h"
#include "app/core/preferences.h"
#include "app/core/shell_setup.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/gate/app_route_inputs.h"
#include "app/net/api_retry.h"
#include "app/net/build_settings.h"
#include "app/net/session.h"
#include "app/net/token_store.h"
#include "app/platform/app_identity.h"
#include "app/platform/single_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QIcon>
#include <QTimer>
#include <functional>

namespace quelbor {

Startup::~Startup() {
    _root.reset(); // the view before the scope it reads
    _quit.reset();
    _scope.reset();
}

int runApplication(int argc, char** argv, const std::function<void(Startup&)>& configure) {
    // Before any window: the taskbar and the notifications name the application.
    setProcessAppUserModelId(appUserModelId);
    QuelborApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quelbor/kit/images/logo.png")));
    QApplication::setOrganizationName(QStringLiteral("Quelbor"));
    QApplication::setApplicationName(QStringLiteral("quelbor_dns"));
    QApplication::setQuitOnLastWindowClosed(true);
    // A second start shows the running one's window and ends.
    SingleInstance instance;
    switch (instance.claim(QApplication::arguments())) {
    case SingleInstance::Outcome::first:
        break;
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::unreachable:
        return 1;
    }
    Startup startup;
    startup.devAutoconnectAllowed = build::devSignIn;
    if (configure)
        configure(startup);
    QObject::connect(&instance, &SingleInstance::activated, &app,
                     [&startup](const QStringList& arguments) { startup.activate(arguments); });
    QTimer::singleShot(0, &app, [&] { startup.begin(QApplication::arguments()); });
    return app.exec();
}

void Startup::begin(QStringList arguments) {
    runDetached(
        [](Startup* self, QStringList args) -> QCoro::Task<> {
            try {
                co_await self->run(std::move(args));
                if (self->endsAfterRun())
                    QCoreApplication::exit(0);
            } catch (const std::exception& e) {
                qCritical().noquote() << "startup: failed -" << e.what();
                QCoreApplication::exit(1);
            }
        }(this, std::move(arguments)),
        "startup");
}

QCoro::Task<> Startup::run(QStringList arguments) {
    _signal = std::make_shared<SessionSignal>();
    // A named callback, not a lambda temporary in the co_await expression: g++ 12
    // destroys such temporaries twice, releasing the captured signal once too often.
    std::function<void()> onSessionLost = [signal = _signal] { signal->reportSessionLost(); };
    auto boot = co_await AppBootstrap::run(onSessionLost, preferences, secureStore, clientSettings);

    _crashLog = std::make_unique<CrashLog>(boot.preferences);
    _crashLog->install();
    // Not awaited: the report goes out while the start-up continues.
    runDetached(_crashLog->sendOnce(*boot.apiClient, releaseChannelName(AppEnv::channel()), boot.appVersion),
                "crash report");

    const Preferences prefs = PreferencesStore(boot.preferences).read();
    _hidden = startsHidden(arguments, prefs);

    auto& scope = *_scope;
    scope.overrideWithValue(bootstrapProvider, std::make_shared<AppBootstrap>(boot));
    scope.overrideWithValue(apiClientProvider, boot.apiClient);
    scope.overrideWithValue(tokenStoreProvider, boot.tokenStore);
    scope.overrideWithValue(sessionSignalProvider, _signal);
    // Providers whose load fails are retried after 0.5, 1 and 2 s.
    scope.setRetryRule(apiRetry);
    installAppRouteInputs(scope);
    // From here on every deliberate end disconnects first.
    _quit = std::make_unique<QuitSequence>(scope);
    _quit->install();
    if (arguments.contains(QStringLiteral("--restore-and-quit"))) {
        co_await restoreAndQuit();
        co_return;
    }

    _root = std::make_unique<QuelborApp>(scope);
    if (!_root->load())
        throw std::runtime_error("the root view did not load");
    _root->configureWindow(_hidden && !_showWhenReady);
    if (_showWhenReady)
        _root->showWindow();
    qDebug().noquote() << "startup: ready, version" << boot.appVersion;
    if (devAutoconnectAllowed && arguments.contains(QStringLiteral("--dev-autoconnect")))
        co_await devAutoconnect();
}

void Startup::activate(const QStringList& arguments) {
    qDebug().noquote() << "startup: another start asked for the window"
                       << arguments.mid(1).join(QLatin1Char(' '));
    // The uninstaller's start: the running instance ends itself, and its quit
    // puts back the user's DNS settings as every deliberate end does.
    if (arguments.contains(QStringLiteral("--restore-and-quit"))) {
        QCoreApplication::quit();
        return;
    }
    // A start at logon ("--minimised") changes nothing of a window on screen
    // and shows none; any other start shows the window.
    if (startsHidden(arguments, Preferences{}))
        return;
    if (_root)
        _root->showWindow();
    else
        _showWhenReady = true;
}

QCoro::Task<> Startup::restoreAndQuit() {
    _endsAfterRun = true;
    auto engine = _scope->get(dnsEngineProvider);
    // Bounded: the uninstaller waits for this program.
    if (!engine->adopted() &&
        !co_await qCoro(engine.get(), &DnsEngine::adoptionDone, std::chrono::seconds(30)))
        qDebug().noquote() << "startup: the saved DNS settings were not restored in time";
    co_await engine->shutdownForQuit();
    qDebug().noquote() << "startup: the restore ended, quitting";
}

QCoro::Task<> Startup::devAutoconnect() {
    auto& scope = *_scope;
    // A session kept from an earlier run of the service is refused at the first
    // request; then the demo user signs in once more and connects again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!scope.read(sessionProvider).signedIn()) {
            // The development service's demo user, through the real sign-in flow.
            auto& flow = scope.read(signInProvider);
            flow.restart();
            const QString demoPhone = QStringLiteral("09123456789"),
                          demoPassword = QStringLiteral("demo1234");
            co_await flow.submitPhone(demoPhone);
            if (flow.state().step == SignInStep::password)
                co_await flow.submitPassword(demoPassword);
            if (!scope.read(sessionProvider).signedIn()) {
                qDebug().noquote() << "startup: autoconnect could not sign in";
                co_return;
            }
        }
        auto engine = scope.get(dnsEngineProvider);
        if (!engine->adopted())
            co_await qCoro(engine.get(), &DnsEngine::adoptionDone);
        co_await engine->connect();
        // The loss of a refused session reaches the session after the connect's end.
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        if (engine->state().phase == ConnectionPhase::connected || scope.read(sessionProvider).signedIn() ||
            attempt > 0) {
            qDebug().noquote() << "startup: autoconnect ended in" << phaseName(engine->state().phase);
            co_return;
        }
        qDebug().noquote() << "startup: the kept session was refused; signing in again";
    }
}

} // namespace quelbor
