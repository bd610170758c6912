#pragma once
// Placeholder of the system tray until the desktop shell brings the real one:
// it only remembers that it was started, so the root view's start-up order can
// be seen and tested. Replace the body, keep start() and windowsTrayProvider.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

namespace quelbor {

class WindowsTray : public QObject {
    Q_OBJECT
public:
    // Runs once; a second call does nothing.
    QCoro::Task<> start();
    bool started() const { return _started; }
    // The tray's one icon, made by start(); notices are posted through it.
    QSystemTrayIcon* icon() const { return _icon.get(); }

signals:
    void startedChanged();

private:
    bool _started = false;
    std::unique_ptr<QSystemTrayIcon> _icon;
};

inline const Provider<WindowsTray> windowsTrayProvider{
    "windowsTrayProvider", [](ProviderScope&) { return std::make_shared<WindowsTray>(); }};

} // namespace quelbor
