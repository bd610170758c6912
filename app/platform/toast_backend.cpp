#include "app/platform/toast_backend.h"

#include <stdexcept>

namespace quelbor {

TrayToastBackend::TrayToastBackend(std::function<QSystemTrayIcon*()> trayIcon)
    : _trayIcon(std::move(trayIcon)) {}
TrayToastBackend::~TrayToastBackend() = default;

bool TrayToastBackend::initialise(const QString&, const QString&, const QString&) {
    _icon = _trayIcon ? _trayIcon() : nullptr;
    return _icon && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void TrayToastBackend::post(int, const QString& title, const QString& body) {
    if (!_icon)
        throw std::runtime_error("notifications are not initialised");
    _icon->showMessage(title, body, QSystemTrayIcon::Information);
}

} // namespace quelbor
