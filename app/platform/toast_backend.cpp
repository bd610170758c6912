#include "app/platform/toast_backend.h"

#include <stdexcept>

namespace quelbor {

TrayToastBackend::TrayToastBackend(std::function<QSystemTrayIcon*()> trayIcon, Balloon balloon)
    : _trayIcon(std::move(trayIcon))
    , _balloon(std::move(balloon)) {
    if (!_balloon.show)
        _balloon.show = [this](const QString& title, const QString& body) {
            if (_icon)
                _icon->showMessage(title, body, QSystemTrayIcon::Information);
        };
    if (!_balloon.clear)
        _balloon.clear = [this] {
#ifdef Q_OS_WIN
            // An empty text takes the icon's balloon away (Shell_NotifyIcon, NIF_INFO).
            if (_icon)
                _icon->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon);
#endif
        };
}
TrayToastBackend::~TrayToastBackend() = default;

bool TrayToastBackend::initialise(const QString&, const QString&, const QString&) {
    _icon = _trayIcon ? _trayIcon() : nullptr;
    return _icon && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void TrayToastBackend::post(int id, const QString& title, const QString& body) {
    if (!_icon)
        throw std::runtime_error("notifications are not initialised");
    if (_shown == id)
        _balloon.clear();
    _balloon.show(title, body);
    _shown = id;
}

void TrayToastBackend::withdraw(int id) {
    if (!_icon || _shown != id)
        return; // another id's balloon has taken its place
    _balloon.clear();
    _shown.reset();
}

} // namespace quelbor
