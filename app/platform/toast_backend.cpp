#include "app/platform/toast_backend.h"

#include <QSystemTrayIcon>

#include <stdexcept>

namespace quelbor {

TrayToastBackend::TrayToastBackend(QSystemTrayIcon* icon)
    : _icon(icon) {}
TrayToastBackend::~TrayToastBackend() = default;

bool TrayToastBackend::initialise(const QString& appName, const QString&, const QString&) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    if (!_icon) {
        _own = std::make_unique<QSystemTrayIcon>();
        _own->setToolTip(appName);
        _icon = _own.get();
    }
    return true;
}

void TrayToastBackend::post(int, const QString& title, const QString& body) {
    if (!_icon)
        throw std::runtime_error("notifications are not initialised");
    if (_own && !_own->isVisible())
        _own->show();
    _icon->showMessage(title, body, QSystemTrayIcon::Information);
}

} // namespace quelbor
