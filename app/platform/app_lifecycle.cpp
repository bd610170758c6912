#include "app/platform/app_lifecycle.h"

#include <QGuiApplication>

namespace quelbor {

AppLifecycle::AppLifecycle(bool followApplication, QObject* parent)
    : QObject(parent) {
    if (!followApplication || !qGuiApp)
        return;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            emit resumed();
    });
}

} // namespace quelbor
