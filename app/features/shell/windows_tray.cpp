#include "app/features/shell/windows_tray.h"

#include "app/core/deadline.h"
#include "app/core/detached.h"
#include "app/core/preferences.h"
#include "app/core/router.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/shell/desk_actions.h"
#include "app/features/shell/desk_window.h"
#include "app/platform/window_host.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QIcon>

namespace quelbor {

namespace {
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The engine's own limit applies too; the tray's bounds the whole wait.
QCoro::Task<> disconnectForQuit(std::weak_ptr<DnsEngine> engine) {
    if (auto e = engine.lock())
        co_await e->shutdownForQuit();
}

QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}
} // namespace

WindowsTray::WindowsTray(WindowsTrayDeps deps, QObject* parent)
    : QObject(parent)
    , _deps(std::move(deps)) {}

WindowsTray::~WindowsTray() {
    *_alive = false;
}

QCoro::Task<> WindowsTray::start() {
    if (_started)
        co_return;
    _started = true;
    _icon = _deps.makeIcon();
    connect(_icon.get(), &TrayIcon::leftPressed, this, [this] { runDetached(_showWindow(), "tray show"); });
    connect(_icon.get(), &TrayIcon::rightPressed, this, [this] { _icon->popUpContextMenu(); });
    connect(_icon.get(), &TrayIcon::menuItemClicked, this, &WindowsTray::onMenuItemClick);
    if (auto* window = _deps.window()) {
        connect(window, &WindowHost::closeRequested, this, &WindowsTray::onWindowClose);
        window->setPreventClose(true);
    }
    emit startedChanged();
    co_await _render(_deps.state());
}

void WindowsTray::onEngineState(const EngineState& state) {
    if (_started && !_quitting)
        runDetached(_render(state), "tray render");
}

QCoro::Task<> WindowsTray::_render(EngineState state) {
    const TrayView view = TrayView::of(state);
    if (_last == view || !_icon)
        co_return;
    const bool first = !_last.has_value();
    _last = view;
    _menu = view.menu(_nextId);
    _nextId += static_cast<int>(_menu.size());
    QString failed;
    if (!_icon->setIcon(view.icon))
        failed = QStringLiteral("the icon was refused");
    else if (!_icon->setTooltip(view.tooltip))
        failed = QStringLiteral("the tooltip was refused");
    else if (!_icon->setContextMenu(_menu))
        failed = QStringLiteral("the menu was refused");
    if (!failed.isEmpty()) {
        qDebug().noquote() << "tray: could not update: " + failed;
        if (first)
            _last.reset();
        co_return;
    }
    _everShown = _everShown || _icon->shown();
}

QCoro::Task<> WindowsTray::_showWindow() {
    if (auto* window = _deps.window()) {
        window->show();
        window->restore();
        window->focus();
    }
    co_return;
}

void WindowsTray::onMenuItemClick(int id) {
    const auto item = std::find_if(_menu.begin(), _menu.end(), [id](const auto& i) { return i.id == id; });
    if (item == _menu.end() || item->separator || item->disabled)
        return;
    if (item->key == QLatin1String("toggle")) {
        _deps.toggle();
    } else if (item->key == QLatin1String("open")) {
        runDetached(_showWindow(), "tray show");
    } else if (item->key == QLatin1String("settings")) {
        runDetached(_showWindow(), "tray show");
        // The router's redirect decides where a signed-out user lands.
        _deps.openPath(settingsPath);
    } else if (item->key == QLatin1String("quit")) {
        runDetached(quitProperly(), "tray quit");
    }
}

void WindowsTray::onWindowClose() {
    // Hiding without an icon on screen would leave no way back to a window
    // whose application still holds the system's DNS.
    const bool trayShown = _icon && _everShown && _icon->shown();
    if (_deps.closeToTray() && trayShown && !_quitting) {
        if (auto* window = _deps.window())
            window->hide();
        return;
    }
    runDetached(quitProperly(), "window close");
}

QCoro::Task<> WindowsTray::dispose() {
    if (!_started || !_icon)
        co_return;
    _icon->disconnect(this);
    if (auto* window = _deps.window())
        window->disconnect(this);
    _icon->destroy();
}

QCoro::Task<> WindowsTray::quitProperly() {
    if (_quitting)
        co_return;
    _quitting = true;
    auto alive = _alive;
    if (auto* window = _deps.window())
        window->hide();
    try {
        co_await withDeadline(finished(_deps.disconnect()), _deps.disconnectLimit, "the disconnection");
    } catch (...) {
        qDebug().noquote() << "tray: disconnect on quit failed: " + describe(std::current_exception());
    }
    if (!*alive)
        co_return;
    // A restore that was declined or failed leaves Windows asking the
    // forwarder, which must go on answering: the process stays, and the
    // window (its notice says why) comes back.
    if (_deps.state().phase == ConnectionPhase::connected ||
        (_deps.windowsStillOurs && _deps.windowsStillOurs())) {
        qDebug().noquote() << "tray: the DNS settings are still ours; the application stays";
        _quitting = false;
        co_await _render(_deps.state());
        co_await _showWindow();
        co_return;
    }
    try {
        co_await dispose();
        if (auto* window = _deps.window()) {
            window->setPreventClose(false);
            window->destroy();
        }
    } catch (...) {
        qDebug().noquote() << "tray: could not tear the window down: " + describe(std::current_exception());
    }
    co_await QCoro::sleepFor(_deps.exitDelay);
    if (*alive)
        _deps.exit(0);
}

const Provider<WindowsTray> windowsTrayProvider{
    "windowsTrayProvider", [](ProviderScope& scope) {
        auto engine = scope.get(dnsEngineProvider);
        auto prefs = scope.get(preferencesProvider);
        auto router = scope.get(routerProvider);
        auto window = scope.get(deskWindowProvider);
        std::weak_ptr<DnsEngine> weakEngine = engine;
        WindowsTrayDeps deps{
            .makeIcon = [] { return makeSystemTrayIcon(); },
            .window = [window] { return window->host(); },
            .state = [engine] { return engine->state(); },
            .toggle = [engine] { runDetached(engine->toggle(), "tray toggle"); },
            .disconnect = [weakEngine] { return disconnectForQuit(weakEngine); },
            .windowsStillOurs =
                [weakEngine] {
                    auto e = weakEngine.lock();
                    return e && e->windowsStillOurs();
                },
            .closeToTray = [prefs] { return prefs->closeToTray(); },
            .openPath = [router](const QString& path) { router->push(path); },
            .exit = [](int code) { QCoreApplication::exit(code); },
        };
        auto tray = std::make_shared<WindowsTray>(std::move(deps));
        QObject::connect(engine.get(), &DnsEngine::stateChanged, tray.get(), &WindowsTray::onEngineState);
        return tray;
    }};

} // namespace quelbor
