#pragma once
// The shared life of a billing screen's data: read on the first watch, kept
// while the application runs, refreshed with the old value still shown,
// invalidated after payments (read again at once while a screen watches,
// else on the next watch) and dropped when the user signs out, since it
// belongs to the account.

#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace quelbor {
class ApiException;
class ProviderScope;
} // namespace quelbor

namespace quelbor::billing {

class Loadable : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(quelbor::kit::AsyncValue state READ state NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
public:
    explicit Loadable(QObject* parent = nullptr);
    ~Loadable() override;

    // Drops the value when the scope's session signs out.
    void followSession(ProviderScope& scope);

    // A screen shows the data: read it when nothing is held or being read.
    Q_INVOKABLE void watch();
    Q_INVOKABLE void unwatch();
    Q_INVOKABLE void refreshDetached();
    QCoro::Task<> refresh();
    Q_INVOKABLE void invalidate();
    // Nothing held, nothing being read (sign-out).
    void reset();

    bool hasValue() const { return _hasValue; }
    std::exception_ptr error() const { return _error; }
    bool reading() const { return _reading; }
    kit::AsyncValue state() const;

signals:
    void changed();
    // What it holds is out of date (a purchase or payment changed it).
    void invalidated();

protected:
    // Reads the data and gives back what stores it; the store runs only when
    // the read is still the current one.
    virtual QCoro::Task<std::function<void()>> fetch() = 0;
    virtual void clearValue() = 0;
    virtual QVariant present() const = 0;
    // Liveness of this object for coroutines that outlive a call.
    std::shared_ptr<bool> alive() const { return _alive; }

private:
    QCoro::Task<> run();
    // A failure that asks for a wait (Retry-After, or a call held back for
    // it) is read again by itself once the wait is over, while watched; its
    // text counts the seconds down to then.
    void retryWhenAllowed(const std::exception_ptr& failure);
    void stopWaiting();
    // The next change of the whole seconds left.
    void scheduleTick();

    bool _hasValue = false;
    bool _reading = false;
    int _watchers = 0;
    int _generation = 0;
    std::exception_ptr _error;
    // While a read by itself is due: the failure that asked for the wait, and when.
    std::shared_ptr<const ApiException> _waiting;
    std::chrono::steady_clock::time_point _againAt;
    QTimer _retry;
    QTimer _tick;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quelbor::billing
