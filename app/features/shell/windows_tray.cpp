#include "app/features/shell/windows_tray.h"

#include <QDebug>
#include <QIcon>

namespace quelbor {

QCoro::Task<> WindowsTray::start() {
    if (_started)
        co_return;
    _started = true;
    _icon = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/quelbor/kit/images/logo.png")));
    _icon->setToolTip(QStringLiteral("Quelbor DNS"));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        _icon->show();
    qDebug().noquote() << "tray: started (placeholder)";
    emit startedChanged();
}

} // namespace quelbor
