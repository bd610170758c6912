/*
 * Tracks the state of a load and turns its errors into text for the user. toLoading() and
 * toError() copy the value first, so data already there survives and view() can report it as
 * stale; toData() starts from a new value and so drops an old error. A service error keeps its own
 * message, while other failures get a general one.
 */
#include "app/ui_kit/async_value.h"

#include "app/net/api_exception.h"

#include <QJSValue>

namespace quelbor::kit {

AsyncError AsyncError::of(const ApiException& e) {
    return {true, e.message()};
}

AsyncError AsyncError::from(std::exception_ptr error) {
    try {
        // Rethrowing is the way to learn the type inside an exception_ptr. Rethrowing a null one
        // is undefined, so null skips this and ends in other().
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return of(e);
    } catch (...) {
    }
    return other();
}

QString AsyncError::genericText() {
    return QStringLiteral("مشکلی پیش آمد. لطفاً دوباره تلاش کنید.");
}

AsyncValue AsyncValue::withData(QVariant data) {
    AsyncValue v;
    v._state = State::data;
    v._data = std::move(data);
    return v;
}

AsyncValue AsyncValue::failed(AsyncError error) {
    AsyncValue v;
    v._state = State::error;
    v._error = std::move(error);
    return v;
}

AsyncValue AsyncValue::toLoading() const {
    AsyncValue v = *this;
    v._state = State::loading;
    return v;
}

AsyncValue AsyncValue::toData(const QVariant& data) const {
    return withData(data);
}

AsyncValue AsyncValue::toError(const AsyncError& error) const {
    AsyncValue v = *this;
    v._state = State::error;
    v._error = error;
    return v;
}

AsyncValue::View AsyncValue::view() const {
    // Data wins over the state: a reload with data still shows it, and an error beside it makes it
    // stale. Without data, an error shows even while the state is loading.
    if (hasData())
        return (_state == State::error || hasError()) ? View::stale : View::data;
    if (!hasError())
        return View::loading;
    return View::error;
}

QString AsyncValue::viewName() const {
    switch (view()) {
    case View::data:
        return QStringLiteral("data");
    case View::stale:
        return QStringLiteral("stale");
    case View::loading:
        return QStringLiteral("loading");
    case View::error:
        return QStringLiteral("error");
    }
    return {};
}

AsyncValue AsyncFactory::failure(const QString& serviceMessage) const {
    return AsyncValue::failed(serviceError(serviceMessage));
}

AsyncError AsyncFactory::serviceError(const QString& message) const {
    return {true, message};
}

QString AsyncFactory::errorText(const QVariant& error) const {
    // The exact type is compared too, because canConvert() also accepts types that have a
    // registered conversion.
    if (error.canConvert<AsyncError>() && error.metaType() == QMetaType::fromType<AsyncError>())
        return error.value<AsyncError>().userText();
    if (error.metaType() == QMetaType::fromType<QJSValue>()) {
        const QJSValue js = error.value<QJSValue>();
        // A plain script error has a message but not the flag, so it falls through to the general
        // text.
        if (js.isObject() && js.property(QStringLiteral("isApiException")).toBool() &&
            js.property(QStringLiteral("message")).isString())
            return js.property(QStringLiteral("message")).toString();
    }
    if (error.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap m = error.toMap();
        if (m.value(QStringLiteral("isApiException")).toBool())
            return m.value(QStringLiteral("message")).toString();
    }
    return AsyncError::genericText();
}

} // namespace quelbor::kit
