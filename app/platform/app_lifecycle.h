#pragma once
// The application's life cycle as features need it: the moment it comes back
// to the foreground. Tests emit resumed() themselves.

#include "app/core/provider.h"

#include <QObject>

#include <memory>

namespace quelbor {

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // Follows the application's state when `followApplication` (the product).
    explicit AppLifecycle(bool followApplication = false, QObject* parent = nullptr);

signals:
    void resumed();
};

inline const Provider<AppLifecycle> appLifecycleProvider{
    "appLifecycleProvider", [](ProviderScope&) { return std::make_shared<AppLifecycle>(true); }};

} // namespace quelbor
