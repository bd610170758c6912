#pragma once
// How QML reaches the provider scope: the engine carries the scope, and a
// controller is offered to QML as a singleton read from it. The class declares
// itself (QML_NAMED_ELEMENT, QML_SINGLETON) with a static create() that reads
// its provider:
//
//   class Router : public QObject {
//       Q_OBJECT
//       QML_NAMED_ELEMENT(AppRouter)
//       QML_SINGLETON
//   public:
//       static Router* create(QQmlEngine* engine, QJSEngine*);   // router.cpp:
//   };                  // { return singletonFromScope(engine, routerProvider); }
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

#include <type_traits>

namespace quelbor {

void attachScope(QQmlEngine& engine, ProviderScope& scope);
ProviderScope* scopeOf(const QQmlEngine* engine);
// The scope of the engine that created `qmlObject`; null outside QML.
ProviderScope* scopeOf(const QObject* qmlObject);
// Keeps `hold` until the engine goes.
void keepForEngine(QQmlEngine& engine, ProviderSubscription hold);

// The value of `provider` in the engine's scope, held for the engine's life
// and owned by the scope, not by QML.
template <class T> T* providedForQml(QQmlEngine* engine, const Provider<T>& provider) {
    auto* scope = scopeOf(engine);
    if (!scope)
        qFatal("QML engine without a provider scope");
    keepForEngine(*engine, scope->hold(provider));
    auto value = scope->get(provider);
    QJSEngine::setObjectOwnership(value.get(), QJSEngine::CppOwnership);
    return value.get();
}

// The same, for the create() of a class that declares itself a singleton.
template <class T> T* singletonFromScope(QQmlEngine* engine, const Provider<T>& provider) {
    // QML makes its own instance of a default-constructible class and never
    // calls its create(): such a class takes a foreign declaration (QML_FOREIGN)
    // whose create() calls providedForQml.
    static_assert(!std::is_default_constructible_v<T>,
                  "a provided singleton must not be default-constructible");
    return providedForQml(engine, provider);
}

} // namespace quelbor
