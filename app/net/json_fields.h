#pragma once
// The service's reading rules for answer fields: a value of the wrong type makes
// the whole answer unreadable (ApiException); absent and null take the default.

#include "app/net/api_exception.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <optional>
#include <vector>

namespace quelbor::json {

inline ApiException unreadable() {
    return ApiException(QStringLiteral("پاسخ سرور قابل خواندن نبود."));
}

inline bool absent(const QJsonValue& v) {
    return v.isNull() || v.isUndefined();
}

inline QString text(const QJsonValue& v, const QString& fallback = {}) {
    if (absent(v))
        return fallback;
    if (!v.isString())
        throw unreadable();
    return v.toString();
}

// A JSON number cut toward zero, or none when it is no number or lies outside
// the 64-bit range (casting such a double is undefined).
inline std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    // Integers parsed from JSON are held exactly; take them as they are.
    if (const QVariant exact = v.toVariant(); exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    const double d = std::trunc(v.toDouble());
    if (!(d >= -0x1p63 && d < 0x1p63)) // 2^63 is exact as a double; NaN fails both
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Any JSON number in range, cut toward zero.
inline qint64 number(const QJsonValue& v, qint64 fallback = 0) {
    if (absent(v))
        return fallback;
    const auto n = wholeNumber(v);
    if (!n)
        throw unreadable();
    return *n;
}

inline std::optional<qint64> optionalNumber(const QJsonValue& v) {
    if (absent(v))
        return std::nullopt;
    return number(v);
}

// True only for the JSON value true.
inline bool flag(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// Only a text holding an ISO 8601 date-time gives a time.
inline std::optional<QDateTime> time(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// Checks the type of a value that is then dropped.
inline void expectText(const QJsonValue& v) {
    (void)text(v);
}
inline void expectNumber(const QJsonValue& v) {
    (void)number(v);
}

// The objects of a list, in order; other items skipped, absent or null as empty.
template <class F> auto objects(const QJsonValue& v, F&& read) {
    std::vector<decltype(read(QJsonObject{}))> out;
    if (v.isArray())
        for (const auto& item : v.toArray())
            if (item.isObject())
                out.push_back(read(item.toObject()));
    return out;
}

} // namespace quelbor::json
