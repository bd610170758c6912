#pragma once
// How QML reaches the provider scope: the engine carries the scope, and
// controllers are offered to QML as singletons read from it.
//
//   registerProviderSingleton("Quelbor.Core", "AppRouter", routerProvider);
//   // QML: import Quelbor.Core   ...   AppRouter.go("/home")
//
// The scope must outlive the engine. A singleton is read once per engine and
// held for the engine's life (ProviderScope::hold): an invalidation that would
// dispose it is refused, so providers behind singletons follow changes inside
// their objects rather than being rebuilt.

#include "app/core/provider.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>

namespace quelbor {

void attachScope(QQmlEngine& engine, ProviderScope& scope);
ProviderScope* scopeOf(const QQmlEngine* engine);
// The scope of the engine that created `qmlObject`; null outside QML.
ProviderScope* scopeOf(const QObject* qmlObject);
// Keeps `hold` until the engine goes.
void keepForEngine(QQmlEngine& engine, ProviderSubscription hold);

template <class T>
void registerProviderSingleton(const char* uri, const char* name, const Provider<T>& provider) {
    qmlRegisterSingletonType<T>(uri, 1, 0, name, [&provider](QQmlEngine* engine, QJSEngine*) -> QObject* {
        auto* scope = scopeOf(engine);
        if (!scope)
            qFatal("QML engine without a provider scope");
        keepForEngine(*engine, scope->hold(provider));
        auto value = scope->get(provider);
        QJSEngine::setObjectOwnership(value.get(), QJSEngine::CppOwnership);
        return value.get();
    });
}

// Core types for QML, under "Quelbor.Core": AppRouter, AppPreferences.
void registerCoreQmlTypes();

} // namespace quelbor
