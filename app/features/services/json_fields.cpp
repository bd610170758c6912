#include "app/features/services/json_fields.h"

#include "app/net/json_fields.h"

namespace quelbor::json {

namespace {
QJsonValue at(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key));
}
// A number outside the 64-bit range is as unreadable as a wrong type.
std::int64_t truncated(const QJsonValue& v, const char* key) {
    const auto n = wholeNumber(v);
    if (!n)
        throw ShapeError(QLatin1String(key));
    return *n;
}
} // namespace

ShapeError::ShapeError(const QString& key)
    : std::invalid_argument(("unexpected JSON type at \"" + key + "\"").toStdString()) {}

bool flag(const QJsonObject& o, const char* key) {
    return at(o, key) == QJsonValue(true);
}

bool flagUnlessFalse(const QJsonObject& o, const char* key) {
    return at(o, key) != QJsonValue(false);
}

std::optional<std::int64_t> optionalInt(const QJsonObject& o, const char* key) {
    const QJsonValue v = at(o, key);
    if (absent(v))
        return std::nullopt;
    return truncated(v, key);
}

std::int64_t intOr(const QJsonObject& o, const char* key, std::int64_t fallback) {
    return optionalInt(o, key).value_or(fallback);
}

std::int64_t requiredInt(const QJsonObject& o, const char* key) {
    const QJsonValue v = at(o, key);
    return truncated(v, key);
}

std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
    const QJsonValue v = at(o, key);
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        throw ShapeError(QLatin1String(key));
    return v.toString();
}

QString textOr(const QJsonObject& o, const char* key, const QString& fallback) {
    return optionalText(o, key).value_or(fallback);
}

std::optional<QString> trimmed(const QJsonObject& o, const char* key) {
    const QJsonValue v = at(o, key);
    if (!v.isString())
        return std::nullopt;
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QList<QJsonObject> objectsOf(const QJsonObject& o, const char* key) {
    QList<QJsonObject> out;
    const QJsonValue v = at(o, key);
    if (!v.isArray())
        return out;
    for (const auto& e : v.toArray())
        if (e.isObject())
            out.push_back(e.toObject());
    return out;
}

QList<QJsonObject> strictObjectsOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = at(o, key);
    if (!absent(v) && !v.isArray())
        throw ShapeError(QLatin1String(key));
    return objectsOf(o, key);
}

QStringList strictTextsOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = at(o, key);
    QStringList out;
    if (absent(v))
        return out;
    if (!v.isArray())
        throw ShapeError(QLatin1String(key));
    for (const auto& e : v.toArray())
        if (e.isString())
            out.push_back(e.toString());
    return out;
}

void expectNumber(const QJsonObject& o, const char* key) {
    optionalInt(o, key);
}

void expectText(const QJsonObject& o, const char* key) {
    optionalText(o, key);
}

} // namespace quelbor::json
