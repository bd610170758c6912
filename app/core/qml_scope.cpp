#include "app/core/qml_scope.h"

#include <QQmlEngine>

#include <vector>

namespace quelbor {
namespace {
constexpr char scopeProperty[] = "_quelborProviderScope";

// The engine's holds on its singletons, released with the engine.
class EngineHolds : public QObject {
public:
    static constexpr char name[] = "_quelborEngineHolds";
    explicit EngineHolds(QObject* parent)
        : QObject(parent) {
        setObjectName(QLatin1String(name));
    }
    std::vector<ProviderSubscription> holds;
};
} // namespace

void keepForEngine(QQmlEngine& engine, ProviderSubscription hold) {
    // Not a Q_OBJECT: found by its name, never by its type.
    auto* holds = static_cast<EngineHolds*>(
        engine.findChild<QObject*>(QLatin1String(EngineHolds::name), Qt::FindDirectChildrenOnly));
    if (!holds)
        holds = new EngineHolds(&engine);
    holds->holds.push_back(std::move(hold));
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

} // namespace quelbor
