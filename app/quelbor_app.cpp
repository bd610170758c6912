#include "app/quelbor_app.h"

#include "app/core/crash_log.h"
#include "app/core/detached.h"
#include "app/core/preferences.h"
#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/core/shell_setup.h"
#include "app/features/account/sign_out.h"
#include "app/features/account/unread_controller.h"
#include "app/features/discord/presence_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/dns/dns_wiring.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/kestrivon/route_watch.h"
#include "app/features/shell/desk_shell.h"
#include "app/features/shell/desk_window.h"
#include "app/features/shell/telemetry.h"
#include "app/features/shell/windows_tray.h"
#include "app/platform/text_scale.h"
#include "app/platform/window_host.h"
#include "app/ui_kit/focus_reveal.h"
#include "app/ui_kit/kit_context.h"

#include <QCoro/QCoroQml>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(Quelbor_AppPlugin)

namespace quelbor {

double QuelborApp::clampTextScale(double scale) {
    return std::clamp(scale, 0.85, 1.35);
}

QuelborApp::QuelborApp(ProviderScope& scope, QObject* parent)
    : QObject(parent)
    , _scope(scope)
    , _textScale(clampTextScale(systemTextScale())) {}

QuelborApp::~QuelborApp() {
    _recorder.reset();
    _host.reset();
    _engine.reset(); // before the scope its singletons came from
}

void QuelborApp::registerQmlTypes() {
    // QCoro's task type, which QCoro registers itself; this tree's types are
    // declared in their modules (Quelbor.Core, Quelbor.Features, ...).
    static const bool done = (QCoro::Qml::registerTypes(), true);
    Q_UNUSED(done);
}

bool QuelborApp::dark() const {
    const auto mode = _scope.read(preferencesProvider).state().themeMode;
    if (mode == ThemeMode::dark)
        return true;
    if (mode == ThemeMode::light)
        return false;
    // "system": the system's light or dark mode, followed while running.
    return _engine ? kit::KitContext::of(_engine.get())->colorScheme()->prefersDark()
                   : createSystemColorScheme()->prefersDark();
}

void QuelborApp::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive)
        return;
    emit resumed();
    _scope.read(unreadCountProvider).resumed();
    // Not awaited: a second resume while one runs starts another.
    _scope.read(gateProvider).recheckDetached();
}

bool QuelborApp::load() {
    registerQmlTypes();
    _engine = std::make_unique<QQmlApplicationEngine>();
    attachScope(*_engine, _scope);
    CrashLog::watchQmlErrors(*_engine);
    kit::installKit(*_engine);
    auto* kit = kit::KitContext::of(_engine.get());
    // Every text style of the frame under the system's text scale.
    kit->setTextScale(_textScale);
    // A change of theme blends every colour of the palette.
    kit->setThemeTransition(themeTransition);
    kit->colorScheme(); // made now: its first read must not announce a change
    connect(kit, &kit::KitContext::colorSchemeChanged, this, &QuelborApp::darkChanged);
    // The one supported locale: Persian of Iran.
    QLocale::setDefault(locale());
    _engine->setUiLanguage(locale().name());
    _engine->setInitialProperties(
        {{QStringLiteral("rootView"), QVariant::fromValue(static_cast<QObject*>(this))}});

    // Built at start and kept for the whole run.
    _keepAlive.push_back(_scope.watch(gateProvider));
    _keepAlive.push_back(_scope.watch(routerProvider));
    _keepAlive.push_back(_scope.watch(unreadCountProvider));
    _keepAlive.push_back(_scope.watch(routeWatchProvider));
    // A session the service refuses ends the connection as a sign-out does.
    try {
        _keepAlive.push_back(_scope.watch(lostSessionEndProvider));
    } catch (const std::logic_error&) {
        // no session in this scope
    }
    // Rich presence follows the connection for the whole run.
    _keepAlive.push_back(_scope.watch(presenceProvider));
    connect(&_scope.read(preferencesProvider), &PreferencesController::changed, this,
            &QuelborApp::darkChanged);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &QuelborApp::onApplicationStateChanged);
    watchConnectionNotices();

    _engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Quelbor/App/QuelborApp.qml")));
    if (_engine->rootObjects().isEmpty())
        return false;
    _window = qobject_cast<QQuickWindow*>(_engine->rootObjects().constFirst());
    if (!_window)
        return false;
    _host = std::make_unique<QtWindowHost>(_window);
    _scope.read(deskWindowProvider).attach(_host.get());
    _scope.read(deskShellProvider).attachWindow(_window);
    _scope.read(deskTelemetryProvider).watchWindow(_window);
    kit::KitContext::of(_engine.get())->followWindow(_window);
    kit::revealFocusOnTab(_window);
    // Nothing shows the connection's counters while the window is unseen.
    auto* seenKit = kit::KitContext::of(_engine.get());
    auto* dns = &_scope.read(dnsEngineProvider);
    auto followSeen = [dns, seenKit] { dns->setWindowSeen(!seenKit->unseen()); };
    connect(seenKit, &kit::KitContext::unseenChanged, dns, followSeen);
    followSeen();
    return true;
}

void QuelborApp::watchConnectionNotices() {
    // The tasks hold the notifier: they may outlive the scope at quit.
    _notifier = _scope.get(notifierProvider);
    runDetached([](std::shared_ptr<Notifier> n) -> QCoro::Task<> { co_await n->prepare(); }(_notifier),
                "notifications prepare");
    connect(&_scope.read(dnsEngineProvider), &DnsEngine::stateChanged, this,
            [this](const EngineState& state) {
                runDetached(
                    [](std::shared_ptr<Notifier> n, EngineState s) -> QCoro::Task<> {
                        co_await n->onEngineState(std::move(s));
                    }(_notifier, state),
                    "connection notice");
            });
    // Only while resumed does a connection change stay silent.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { _notifier->foreground = state == Qt::ApplicationActive; });
}

void QuelborApp::configureWindow(bool hidden) {
    if (!_host)
        return;
    _recorder = configureShell(*_host, hidden, _scope.get(sharedPreferencesProvider), primaryWorkArea());
    // The root view has loaded: the tray starts now, also when the window
    // stays hidden and never draws a frame.
    runDetached(_scope.read(windowsTrayProvider).start(), "tray start");
}

void QuelborApp::showWindow() {
    if (!_host)
        return;
    _host->show();
    _host->restore();
    _host->focus();
}

bool QuelborApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        CrashLog::recordException(CrashLog::frameworkKind, std::current_exception());
        qDebug().noquote() << "crash log: an event handler failed:"
                           << CrashLog::describe(std::current_exception());
        return false;
    }
}

} // namespace quelbor
