#include "app/core/qml_scope.h"

#include "app/core/preferences.h"
#include "app/core/router.h"

#include <QQmlEngine>

namespace quelbor {
namespace {
constexpr char scopeProperty[] = "_quelborProviderScope";
}

void attachScope(QQmlEngine& engine, ProviderScope& scope) {
    engine.setProperty(scopeProperty, QVariant::fromValue(static_cast<void*>(&scope)));
}

ProviderScope* scopeOf(const QQmlEngine* engine) {
    if (!engine)
        return nullptr;
    return static_cast<ProviderScope*>(engine->property(scopeProperty).value<void*>());
}

ProviderScope* scopeOf(const QObject* qmlObject) {
    return scopeOf(qmlEngine(qmlObject));
}

void registerCoreQmlTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerProviderSingleton("Quelbor.Core", "AppRouter", routerProvider);
    registerProviderSingleton("Quelbor.Core", "AppPreferences", preferencesProvider);
}

} // namespace quelbor
