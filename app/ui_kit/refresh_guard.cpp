/*
 * Lets one refresh run at a time and clears the busy flag whether the function returns a plain
 * value, throws, or returns a promise that settles later.
 */
#include "app/ui_kit/refresh_guard.h"

#include <QPointer>
#include <QQmlEngine>

namespace quelbor::kit {

QJSValue RefreshGuard::run(const QJSValue& refresh) {
    if (_busy || !refresh.isCallable())
        return QJSValue(QJSValue::UndefinedValue);
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue(QJSValue::UndefinedValue);
    const int generation = ++_generation;
    // Set before the call, so a refresh that calls run() again from inside gets undefined.
    _busy = true;
    emit busyChanged();

    const QJSValue result = QJSValue(refresh).call();
    if (result.isError()) {
        // Cleared before the error is thrown on, so a failed call does not block the next one.
        settle(generation);
        engine->throwError(result);
        return QJSValue(QJSValue::UndefinedValue);
    }
    if (!result.isObject() || !result.property(QStringLiteral("then")).isCallable()) {
        settle(generation);
        return result;
    }
    auto* settler = new detail::RefreshSettler(this, generation);
    QJSEngine::setObjectOwnership(settler, QJSEngine::JavaScriptOwnership);
    const QJSValue chain = engine->evaluate(
        QStringLiteral("(function (p, s) { return p.then(function (v) { s.done(); return v },"
                       " function (e) { s.done(); throw e }) })"));
    return chain.call({result, engine->newQObject(settler)});
}

void RefreshGuard::settle(int generation) {
    // A late done() from run 1 while run 2 is busy carries 1 against 2 and changes nothing.
    if (generation != _generation || !_busy)
        return;
    _busy = false;
    emit busyChanged();
}

} // namespace quelbor::kit

namespace quelbor::kit::detail {
void RefreshSettler::done() {
    if (_guard)
        _guard->settle(_generation);
}
} // namespace quelbor::kit::detail
