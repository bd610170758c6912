#include "app/features/shell/windows_tray.h"

#include <QDebug>

namespace quelbor {

QCoro::Task<> WindowsTray::start() {
    if (_started)
        co_return;
    _started = true;
    qDebug().noquote() << "tray: started (placeholder)";
    emit startedChanged();
}

} // namespace quelbor
