#pragma once
// The three-state result every data screen shows (loading, data, error), where
// loading and error keep the previous data and loading and data may keep the
// error of an earlier attempt. AsyncView renders it.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace quelbor {
class ApiException;
}

namespace quelbor::kit {

// An error as screens may show it: a service error's user message, or nothing
// of any other error's detail.
class AsyncError {
    Q_GADGET
    QML_VALUE_TYPE(asyncError)
    Q_PROPERTY(bool isService MEMBER isService CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString userText READ userText CONSTANT)
public:
    bool isService = false; // an ApiException
    QString message;        // its message (only for service errors)

    static AsyncError of(const ApiException& e);
    static AsyncError other() { return {}; }
    // ApiException gives its message; anything else the fixed text.
    static AsyncError from(std::exception_ptr error);
    static QString genericText();
    QString userText() const { return isService ? message : genericText(); }

    friend bool operator==(const AsyncError&, const AsyncError&) = default;
};

class AsyncValue {
    Q_GADGET
    QML_VALUE_TYPE(asyncValue)
    Q_PROPERTY(bool isLoading READ isLoading CONSTANT)
    Q_PROPERTY(bool hasData READ hasData CONSTANT)
    Q_PROPERTY(bool hasError READ hasError CONSTANT)
    Q_PROPERTY(QVariant data READ data CONSTANT)
    Q_PROPERTY(quelbor::kit::AsyncError error READ error CONSTANT)
    // What AsyncView shows: "data", "stale" (banner above the data), "loading" or "error".
    Q_PROPERTY(QString view READ viewName CONSTANT)

public:
    enum class State { loading, data, error };
    enum class View { data, stale, loading, error };

    static AsyncValue loading() { return {}; }
    static AsyncValue withData(QVariant data);
    static AsyncValue failed(AsyncError error);

    // Loading again: keeps the data and the earlier error.
    Q_INVOKABLE quelbor::kit::AsyncValue toLoading() const;
    // Fresh data: no error any more.
    Q_INVOKABLE quelbor::kit::AsyncValue toData(const QVariant& data) const;
    // Failed: keeps the previous data.
    Q_INVOKABLE quelbor::kit::AsyncValue toError(const quelbor::kit::AsyncError& error) const;

    State state() const { return _state; }
    bool isLoading() const { return _state == State::loading; }
    bool hasData() const { return _data.has_value(); }
    bool hasError() const { return _error.has_value(); }
    QVariant data() const { return _data.value_or(QVariant()); }
    AsyncError error() const { return _error.value_or(AsyncError{}); }
    View view() const;
    QString viewName() const;

    friend bool operator==(const AsyncValue&, const AsyncValue&) = default;

private:
    State _state = State::loading;
    std::optional<QVariant> _data;
    std::optional<AsyncError> _error;
};

// Builds values from QML: Async.loading(), Async.data(v), Async.failure(message),
// Async.otherFailure(); Async.errorText(x) is ErrorView's message for any error.
class AsyncFactory : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Async)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE quelbor::kit::AsyncValue loading() const { return AsyncValue::loading(); }
    Q_INVOKABLE quelbor::kit::AsyncValue data(const QVariant& data) const {
        return AsyncValue::withData(data);
    }
    Q_INVOKABLE quelbor::kit::AsyncValue failure(const QString& serviceMessage) const;
    Q_INVOKABLE quelbor::kit::AsyncValue otherFailure() const {
        return AsyncValue::failed(AsyncError::other());
    }
    Q_INVOKABLE quelbor::kit::AsyncError serviceError(const QString& message) const;
    // An asyncError gives its user text; an object with isApiException and a
    // message gives the message; anything else the fixed text.
    Q_INVOKABLE QString errorText(const QVariant& error) const;
};

} // namespace quelbor::kit
