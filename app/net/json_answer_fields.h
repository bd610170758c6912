#pragma once
// The answer rules: fields of a service answer where a value of the wrong type
// makes the whole answer unreadable (ApiException, the one message for all);
// absent and null take the default. The record rules, which name the key
// (ShapeError), are app/features/services/json_shape_fields.h.
// The rules are those of json_reader.h; only the error is this file's.

#include "app/net/api_exception.h"
#include "app/net/json_reader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <optional>
#include <vector>

namespace quelbor::json {

inline ApiException unreadable() {
    return ApiException(QStringLiteral("پاسخ سرور قابل خواندن نبود."));
}

// Any failure is the one unreadable answer; the key plays no part in it.
struct UnreadableAnswer {
    struct Key {};
    [[noreturn]] static void fail(const Key&, Expected, Fault) { throw unreadable(); }
};
using AnswerReader = Reader<UnreadableAnswer>;

inline QString text(const QJsonValue& v, const QString& fallback = {}) {
    return AnswerReader::optText(v, {}).value_or(fallback);
}

// Any JSON number in range, cut toward zero.
inline qint64 number(const QJsonValue& v, qint64 fallback = 0) {
    return AnswerReader::optNumber(v, {}).value_or(fallback);
}

inline std::optional<qint64> optionalNumber(const QJsonValue& v) {
    return AnswerReader::optNumber(v, {});
}

// True only for the JSON value true.
inline bool flag(const QJsonValue& v) {
    return trueOnly(v);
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
    return lenientObjects<std::vector<decltype(read(QJsonObject{}))>>(v, read);
}

} // namespace quelbor::json
