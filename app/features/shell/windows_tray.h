#pragma once
// The tray icon that follows the connection, its menu, and the window's close
// rule: hide with close-to-tray set (and a tray icon to come back by), else
// quit properly: disconnect within a time limit, remove the icon, let the
// window close, end the process.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/shell/tray_view.h"
#include "app/platform/tray_icon.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class WindowHost;

struct WindowsTrayDeps {
    std::function<std::unique_ptr<TrayIcon>()> makeIcon;
    std::function<WindowHost*()> window; // null while there is none
    std::function<EngineState()> state;
    std::function<void()> toggle;
    std::function<QCoro::Task<>()> disconnect;
    // Windows still points at us (a restore declined, failed or still waiting
    // for its prompt); empty: only the phase tells.
    std::function<bool()> windowsStillOurs;
    std::function<bool()> closeToTray;
    std::function<void(const QString&)> openPath; // through the router's rules
    std::function<void(int)> exit;
    std::chrono::milliseconds disconnectLimit = std::chrono::seconds(8);
    std::chrono::milliseconds exitDelay = std::chrono::milliseconds(400);
};

class WindowsTray : public QObject {
    Q_OBJECT
public:
    explicit WindowsTray(WindowsTrayDeps deps, QObject* parent = nullptr);
    ~WindowsTray() override;

    // Runs once; a second call does nothing.
    QCoro::Task<> start();
    bool started() const { return _started; }
    bool quitting() const { return _quitting; }
    // The tray's one icon, made by start(); notices are posted through it.
    QSystemTrayIcon* icon() const { return _icon ? _icon->systemIcon() : nullptr; }

    // Every new engine state; renders only a changed view.
    void onEngineState(const EngineState& state);
    void onMenuItemClick(int id);
    // The window was asked to close while closing is prevented.
    void onWindowClose();
    // The one way the application ends on purpose.
    QCoro::Task<> quitProperly();
    QCoro::Task<> dispose();

    const std::optional<TrayView>& lastView() const { return _last; }

signals:
    void startedChanged();

private:
    QCoro::Task<> _render(EngineState state);
    QCoro::Task<> _showWindow();

    WindowsTrayDeps _deps;
    std::unique_ptr<TrayIcon> _icon;
    std::optional<TrayView> _last;
    QVector<TrayMenuItem> _menu;
    int _nextId = 1;
    bool _started = false;
    bool _quitting = false;
    // Once the icon was on screen the user has a way back to a hidden window.
    bool _everShown = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const Provider<WindowsTray> windowsTrayProvider;

} // namespace quelbor
