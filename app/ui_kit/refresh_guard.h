#pragma once
// The busy guard of QRefresh: one refresh at a time, whoever starts it (F5,
// Ctrl+R, the app-bar button or pull-to-refresh).

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class RefreshGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using QObject::QObject;
    bool busy() const { return _busy; }

    // Runs `refresh` (a function that may return a promise) unless one runs
    // already. Returns its promise chained so busy clears first (a failure is
    // passed on), or undefined when nothing started.
    Q_INVOKABLE QJSValue run(const QJSValue& refresh);
    // Called when the promise settles.
    Q_INVOKABLE void settle(int generation);

signals:
    void busyChanged();

private:
    bool _busy = false;
    int _generation = 0;
};

namespace detail {
// Outlives the guard: when the wrapper has gone by the time the refresh ends,
// nothing is touched.
class RefreshSettler : public QObject {
    Q_OBJECT
public:
    RefreshSettler(RefreshGuard* guard, int generation)
        : _guard(guard)
        , _generation(generation) {}
    Q_INVOKABLE void done();

private:
    QPointer<RefreshGuard> _guard;
    int _generation;
};
} // namespace detail

} // namespace quelbor::kit
